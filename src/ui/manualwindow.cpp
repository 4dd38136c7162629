/*
 * Fills a text browser, the window's only content, once in the constructor from an HTML page built
 * in as a Qt resource.
 */
#include "manualwindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A free function at global scope, because Q_INIT_RESOURCE declares an external function and can't
// be used inside a namespace.
static void initManualResource()
{
    Q_INIT_RESOURCE(manual);
}

ManualWindow::ManualWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    // The resource lives in a static library: it must be registered by hand.
    initManualResource();
    setObjectName(u"ManualWindow"_s);
    setWindowTitle(u"Kervalo 使用说明"_s);
    auto *browser = new QTextBrowser(this);
    browser->setObjectName(u"ManualText"_s);
    browser->setOpenExternalLinks(true);
    QFile file(u":/kervalo/manual.zh.html"_s);
    if (file.open(QIODevice::ReadOnly))
        browser->setHtml(QString::fromUtf8(file.readAll()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    resize(640, 560);
}
