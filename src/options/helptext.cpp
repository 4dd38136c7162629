/*
 * Builds the text that --help prints, leaving the layout of the option list to Qt's parser. make()
 * fills a parser of its own with copies of the caller's options, swaps in Chinese descriptions on
 * request, then rewrites the usage line and the heading in the finished text. chineseLocale()
 * reads only the environment; make() takes the language as an argument.
 */
#include "helptext.h"

#include "core/comports.h"
#include "receive/linemarks.h"

#include <QCommandLineParser>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace HelpText {

bool chineseLocale()
{
    // The first of these that is set decides, as for the C library.
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QByteArray value = qgetenv(name);
        // An empty variable counts as unset: LC_ALL empty with LANG=zh_CN.UTF-8 gives true, while
        // LC_ALL=C gives false whatever LANG holds.
        if (!value.isEmpty())
            return value.startsWith("zh");
    }
    return false;
}

namespace {

// Keyed by the last of an option's names, as make() looks them up. An option without an entry here
// keeps its English description in the Chinese help.
QHash<QString, QString> chineseDescriptions()
{
    return {
        { u"help"_s, u"显示本帮助并退出。"_s },
        { u"version"_s, u"显示版本并退出。"_s },
        { u"port"_s,
          u"把设备 PATH 作为 COM<N>(N 为 1 到 %1),与环境变量 KERVALO_COM<N> 相同,"
          "并优先于它。可重复给出多个串口。"_s.arg(ComPorts::kMaxPort) },
        { u"capture"_s, u"把收到的每个字节写入文件 FILE。"_s },
        { u"capture-timestamps"_s, u"把收到的每个字节写入文件 FILE,每行开头加上时间。"_s },
        { u"demo"_s,
          u"以本次运行专用的回环线路作为 COM1 启动:发出的每个字节都会收回。"
          "无需串口适配器即可试用。"_s },
        { u"com"_s, u"启动时打开 COM<N>,而不是 COM1。"_s },
        { u"baud"_s, u"以波特率 RATE 打开串口,而不是 9600;须是波特率框中的值(110 到 4000000)。"_s },
        { u"settings"_s,
          u"以这些参数打开串口,而不是 9600,N,8,1:校验位 N、O、E、M 或 S,"
          "数据位 5 到 8,停止位 1 或 2。-b/--baud 优先于其中的波特率。"_s },
        { u"timestamps"_s, u"接收区每行开头显示收到的时间。"_s },
        { u"frame-gap"_s,
          u"线路静默 MS 毫秒后接收区另起一行(%1 到 %2)。"_s.arg(LineMarks::kMinFrameGap.count())
              .arg(LineMarks::kMaxFrameGap.count()) },
        { u"dtr"_s, u"每次打开串口时 DTR 保持为 on 或 off(默认 on)。"_s },
        { u"rts"_s, u"每次打开串口时 RTS 保持为 on 或 off(默认 on)。"_s },
        { u"profile"_s,
          u"以保存的设置 NAME 启动($XDG_CONFIG_HOME/kervalo/profiles/NAME.ini);"
          "同时给出的其他选项优先。"_s },
    };
}

} // namespace

QString make(const QString &program, const QString &description,
             const QList<QCommandLineOption> &options, bool chinese)
{
    QCommandLineParser parser;
    const QHash<QString, QString> zh = chinese ? chineseDescriptions() : QHash<QString, QString>();
    parser.setApplicationDescription(chinese ? u"串口调试终端:查看串口收到的字节并发送字节。"_s
                                             : description);
    for (const QCommandLineOption &option : options) {
        QCommandLineOption shown(option.names(),
                                 zh.value(option.names().last(), option.description()),
                                 option.valueName());
        parser.addOption(shown);
    }
    // The parser cannot know the program's name before QApplication exists.
    QString text = parser.helpText();
    // The line break itself stays, so only the usage line changes.
    text.replace(0, text.indexOf(u'\n'),
                 (chinese ? u"用法: %1 [选项]"_s : u"Usage: %1 [options]"_s).arg(program));
    // The line breaks around the word limit the match to the heading, not the same word inside a
    // description.
    if (chinese)
        text.replace(u"\nOptions:\n"_s, u"\n选项:\n"_s);
    return text;
}

} // namespace HelpText
