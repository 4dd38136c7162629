#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

// The text of --help, in Chinese when the locale is (LC_ALL, else
// LC_MESSAGES, else LANG), in English otherwise.
namespace HelpText {

bool chineseLocale();
// options: every option with its English description, in the help's order.
QString make(const QString &program, const QString &description,
             const QList<QCommandLineOption> &options, bool chinese);

} // namespace HelpText
