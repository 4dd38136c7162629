/*
 * Holds the main form and the about window to exact geometry, texts, tooltips, colours, tab order,
 * list items and menu letters. One TForm1, given a fake serial port, is built before the first
 * test and shared by those that follow, so a test that changes it has to put it back. The rows of
 * the data-driven tests are named after widgets, and the test function finds its widget by that
 * name. Positions are relative to the parent, and only direct children of the form are moved down
 * by the menu bar's height.
 */
#include "fakeserialport.h"
#include "scripteddesktop.h"
#include "serial/linechoices.h"
#include "ui/menubar.h"
#include "ui/tform1.h"
#include "ui/tform2.h"
#include "ui/widgets.h"
#include "ui_tform1.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The classes are tried in turn and the first match decides, so check boxes and radio buttons are
// covered by QAbstractButton. A QPlainTextEdit matches none of them and gives an empty string,
// which is why DISPLAY and Send_Box have no text in their rows.
QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *p = qobject_cast<const Panel *>(w))
        return p->caption();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return {};
}

const QColor kSky(166, 202, 240);
const QColor kTeal(0, 128, 128);

} // namespace

class tst_Layout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void colours_data();
    void colours();
    void tabOrderWithinEachParent();
    void comboBoxItems();
    void textBoxes();
    void theMenuBarIsAboveTheClientArea();
    void maximisingGivesTheRoomToTheTextAreas();
    void aboutWindow();
    void fileDialogs();

private:
    // Both objects are owned by the test class and live from initTestCase() to cleanupTestCase().
    ScriptedDesktop *m_desktop = nullptr;
    TForm1 *m_form = nullptr;
};

void tst_Layout::initTestCase()
{
    // Made before the form and deleted after it, so that the scripted desktop is there for the
    // form's whole life, its destructor included.
    m_desktop = new ScriptedDesktop;
    m_form = new TForm1(new FakeSerialPort);
    m_form->show();
    // The checks of isVisible() need a form that is really on screen. If it does not appear in
    // time, the tests do not run.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void tst_Layout::cleanupTestCase()
{
    delete m_form;
    delete m_desktop;
}

void tst_Layout::controls_data()
{
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    // The name serves as the row's tag and so as the key for the lookup. A row without a hint
    // still checks something: that the widget has no tooltip.
    auto row = [](const char *name, const char *parent, const char *kind, QRect r, QString text,
                  QString hint = {}) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QString::fromLatin1(kind) << r << text
                            << hint;
    };
    // The three panels tile a client area of 687 by 429: 129 + 558 across, 325 + 104 down.
    row("Panel1", "TForm1", "Panel", { 0, 0, 129, 325 }, {});
    row("DISPLAY", "TForm1", "QPlainTextEdit", { 129, 0, 558, 325 }, {});
    row("Panel2", "TForm1", "Panel", { 0, 325, 687, 104 }, {});

    row("Label1", "Panel1", "QLabel", { 16, 16, 27, 13 }, u"串口:"_s);
    row("Label2", "Panel1", "QLabel", { 8, 40, 39, 13 }, u"波特率:"_s);
    row("Label3", "Panel1", "QLabel", { 8, 64, 39, 13 }, u"校验位:"_s);
    row("Label4", "Panel1", "QLabel", { 8, 88, 39, 13 }, u"数据位:"_s);
    row("Label5", "Panel1", "QLabel", { 8, 112, 39, 13 }, u"停止位:"_s);
    row("U_Port", "Panel1", "CompletingComboBox", { 48, 8, 73, 21 }, u"COM1"_s);
    row("U_Bond", "Panel1", "CompletingComboBox", { 48, 32, 73, 21 }, u"9600"_s);
    row("U_Check", "Panel1", "CompletingComboBox", { 48, 56, 73, 21 }, u"NONE"_s);
    row("U_Data", "Panel1", "CompletingComboBox", { 48, 80, 73, 21 }, u"8"_s);
    row("U_Stop", "Panel1", "CompletingComboBox", { 48, 104, 73, 21 }, u"1"_s);
    row("U_Status", "Panel1", "Lamp", { 14, 140, 25, 17 }, {});
    row("U_OPEN", "Panel1", "QPushButton", { 48, 136, 73, 25 }, u"关闭串口"_s);
    // Panel3 keeps one pixel free at the edges of Panel1: 1 + 127 = 128 of 129 across, and 164 +
    // 160 = 324 of 325 down.
    row("Panel3", "Panel1", "Panel", { 1, 164, 127, 160 }, {});

    row("T_Clear", "Panel3", "QPushButton", { 8, 8, 65, 25 }, u"清空接收区"_s);
    // Some controls reach past their parent: Panel4 ends at 80 + 49 = 129 in a Panel3 that is 127
    // wide. Qt clips what is painted but leaves the geometry as set, so the full numbers are
    // expected.
    row("Panel4", "Panel3", "Panel", { 80, 3, 49, 25 }, {});
    row("Label6", "Panel4", "QLabel", { 8, 8, 39, 13 }, u"接收区:"_s);
    row("T_Stop", "Panel3", "QPushButton", { 8, 36, 65, 25 }, u"停止显示"_s);
    row("T_AutoClear", "Panel3", "QCheckBox", { 12, 64, 73, 17 }, u"自动清空"_s,
        u"当文件长度超过62行时自动清空"_s);
    row("T_Save", "Panel3", "QPushButton", { 8, 132, 49, 25 }, u"保存"_s);
    row("Panel5", "Panel3", "Panel", { 0, 88, 129, 41 }, {});
    row("T_TypeSet", "Panel5", "QCheckBox", { 12, 3, 73, 17 }, u"格式显示"_s,
        u"选中将以规范的格式显示,否则将按国标码显示"_s);
    row("T_Type_Hex", "Panel5", "QRadioButton", { 11, 21, 44, 17 }, u"HEX"_s,
        u"接收区以十六进制规范格式显示,如收到12,将显示为0C"_s);
    row("T_Type_Dec", "Panel5", "QRadioButton", { 75, 21, 113, 17 }, u"DEC"_s,
        u"接收区以十进制规范格式显示,如收到12,将显示为012"_s);
    row("T_SaveAs", "Panel3", "QPushButton", { 67, 132, 54, 25 }, u"另存为"_s);

    // The inside of Panel2 is tiled as well, within an edge of one pixel: Panel6 and Send_Box
    // share the upper 75 pixels, and PANEL7 follows at 1 + 75 = 76.
    row("PANEL7", "Panel2", "Panel", { 1, 76, 685, 27 }, {});
    row("Panel6", "Panel2", "Panel", { 1, 1, 168, 75 }, {});
    // No tooltip while every option of its menu is at its default.
    row("Send_Box", "Panel2", "QPlainTextEdit", { 169, 1, 517, 75 }, {});

    row("Panel8", "Panel6", "Panel", { 120, 4, 49, 25 }, {});
    row("Label7", "Panel8", "QLabel", { 2, 7, 39, 13 }, u"发送区:"_s);
    row("S_Clear", "Panel6", "QPushButton", { 8, 5, 73, 25 }, u"清空发送区"_s);
    row("Auto_Send", "Panel6", "QCheckBox", { 8, 33, 81, 17 }, u"AUTO"_s, u"自动发送数据"_s);
    row("Dec_Send", "Panel6", "QCheckBox", { 64, 32, 49, 17 }, u"DEC"_s,
        u"发送4bytes以内的数据,先发低位"_s);
    row("Send_Button", "Panel6", "QPushButton", { 117, 32, 49, 41 }, u"发送"_s);
    // Trailing spaces belong to the expected text, since the comparison is exact.
    row("Label8", "Panel6", "QLabel", { 6, 57, 54, 13 }, u"周期:         "_s);
    row("AutoSend_Time", "Panel6", "QLineEdit", { 35, 52, 46, 21 }, u"1000"_s);
    row("Label9", "Panel6", "QLabel", { 84, 57, 33, 13 }, u"毫秒   "_s);

    row("FrontShow", "PANEL7", "Panel", { 5, 7, 25, 17 }, u"TOP"_s, u"选择是否总在最前"_s);
    row("RXCount", "PANEL7", "Panel", { 36, 6, 77, 17 }, u"RX:0"_s);
    row("TXCount", "PANEL7", "Panel", { 114, 6, 79, 17 }, u"TX:0"_s);
    row("ClearTXRX", "PANEL7", "QPushButton", { 198, 5, 72, 20 }, u"计数器清零"_s);
    row("Open_Filse", "PANEL7", "QPushButton", { 276, 5, 60, 20 }, u"打开文件"_s);
    row("Send_Files", "PANEL7", "QPushButton", { 342, 5, 60, 20 }, u"发送文件"_s);
    row("Label12", "PANEL7", "ClickLabel", { 407, 8, 39, 13 }, u"联系我 "_s, u"点击获取联系方式"_s);
    row("Label11", "PANEL7", "ClickLabel", { 454, 8, 51, 13 }, u"软件升级 "_s,
        u"点击进入升级网址"_s);
    row("Label10", "PANEL7", "QLabel", { 512, 8, 109, 13 }, u"Quenmark制作V1.5        "_s);
    row("Close_Uart", "PANEL7", "QPushButton", { 622, 5, 60, 20 }, u"关闭程序"_s);
}

void tst_Layout::controls()
{
    QFETCH(QString, parentName);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);

    // The search goes through the whole tree and is case-sensitive, so object names have to be
    // unique within the form and "PANEL7" is not "Panel7".
    const auto *w = m_form->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    // inherits() also accepts a subclass of the kind named in the row. On failure the message
    // gives the actual class.
    QVERIFY2(w->inherits(kind.toLatin1().constData()), w->metaObject()->className());
    // The client area lies below the menu bar.
    const int top = parentName == u"TForm1"_s ? m_form->menuBarHeight() : 0;
    // With a menu bar 20 pixels high, Panel1 would be expected at y = 20, while Label1 inside it
    // stays at 16.
    QCOMPARE(w->geometry(), geometry.translated(0, top));
    QCOMPARE(textOf(w), text);
    QCOMPARE(w->toolTip(), hint);
    // True only if each ancestor is visible too.
    QVERIFY(w->isVisible());
}

void tst_Layout::colours_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground"); // invalid: not checked
    for (const char *name :
         { "Panel1", "Panel2", "Panel3", "Panel5", "Panel6", "PANEL7", "RXCount", "TXCount" })
        QTest::newRow(name) << kSky << QColor();
    QTest::newRow("Panel4") << kTeal << QColor();
    QTest::newRow("Panel8") << kTeal << QColor();
    QTest::newRow("Label11") << QColor(255, 255, 0) << QColor();
    QTest::newRow("Label12") << QColor(0, 255, 255) << QColor();
    // Here the foreground is valid, so the text colour is compared as well.
    QTest::newRow("FrontShow") << QColor(128, 255, 255) << QColor(255, 0, 255);
}

void tst_Layout::colours()
{
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    const auto *w = m_form->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // A child widget does not paint its palette's window colour by itself, so the right colour
    // below would mean little without this flag.
    QVERIFY(w->autoFillBackground());
    QCOMPARE(w->palette().color(QPalette::Window), background);
    if (foreground.isValid())
        QCOMPARE(w->palette().color(QPalette::WindowText), foreground);
}

void tst_Layout::tabOrderWithinEachParent()
{
    // The focus chain, read from the first control, keeps each container's order.
    const QStringList expected {
        u"U_Port"_s,    u"U_Bond"_s,     u"U_Check"_s,     u"U_Data"_s,        u"U_Stop"_s,
        u"U_OPEN"_s,    u"T_Clear"_s,    u"T_Stop"_s,      u"T_AutoClear"_s,   u"T_Save"_s,
        u"T_TypeSet"_s, u"T_Type_Hex"_s, u"T_Type_Dec"_s,  u"T_SaveAs"_s,      u"DISPLAY"_s,
        u"S_Clear"_s,   u"Auto_Send"_s,  u"Send_Button"_s, u"AutoSend_Time"_s, u"Dec_Send"_s,
        u"ClearTXRX"_s, u"Send_Files"_s, u"Close_Uart"_s,  u"Open_Filse"_s,    u"Send_Box"_s
    };
    QStringList chain;
    // The chain is a ring, so the walk needs a fixed start: the first name in the list.
    QWidget *w = m_form->ui().U_Port;
    for (int i = 0; i < expected.size(); ++i) {
        chain << w->objectName();
        // Labels, panels and the inner parts of combo boxes and text boxes sit in the chain too
        // and are passed over. The body steps before it tests, so the current control is not taken
        // twice, and the loop ends because U_Port, itself in the list, comes round again.
        do {
            w = w->nextInFocusChain();
        } while (w->objectName().isEmpty() || !expected.contains(w->objectName()));
    }
    QCOMPARE(chain, expected);
}

void tst_Layout::comboBoxItems()
{
    auto items = [](const QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports << u"COM%1"_s.arg(i);
    const Ui::TForm1 &ui = m_form->ui();
    QCOMPARE(items(ui.U_Port), ports);
    QCOMPARE(items(ui.U_Bond),
             QStringList({ u"110"_s,     u"300"_s,     u"600"_s,     u"1200"_s,    u"2400"_s,
                           u"4800"_s,    u"9600"_s,    u"14400"_s,   u"19200"_s,   u"38400"_s,
                           u"56000"_s,   u"57600"_s,   u"115200"_s,  u"230400"_s,  u"460800"_s,
                           u"500000"_s,  u"576000"_s,  u"921600"_s,  u"1000000"_s, u"1152000"_s,
                           u"1500000"_s, u"2000000"_s, u"2500000"_s, u"3000000"_s, u"3500000"_s,
                           u"4000000"_s }));
    // The command line takes the same rates.
    QStringList rates;
    for (const int rate : LineChoices::kBaudRates)
        rates << QString::number(rate);
    // Order counts as well as content. A new rate therefore has to go into the combo box, into
    // kBaudRates and into the list written out above.
    QCOMPARE(items(ui.U_Bond), rates);
    QCOMPARE(items(ui.U_Check),
             QStringList({ u"NONE"_s, u"ODD"_s, u"EVEN"_s, u"SPACE"_s, u"MARK"_s }));
    QCOMPARE(items(ui.U_Data), QStringList({ u"5"_s, u"6"_s, u"7"_s, u"8"_s }));
    QCOMPARE(items(ui.U_Stop), QStringList({ u"1"_s, u"2"_s }));
    for (const QComboBox *box : { ui.U_Port, ui.U_Bond, ui.U_Check, ui.U_Data, ui.U_Stop }) {
        QVERIFY(box->isEditable());
        QCOMPARE(box->maxVisibleItems(), 8);
    }
}

void tst_Layout::textBoxes()
{
    const Ui::TForm1 &ui = m_form->ui();
    // Naming the list's type turns both pointers into const QPlainTextEdit *, whatever subclass
    // each of them has.
    for (const QPlainTextEdit *box :
         std::initializer_list<const QPlainTextEdit *> { ui.DISPLAY, ui.Send_Box }) {
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Lines wrap at the width of the box, which goes with the horizontal scroll bar being off.
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!box->isReadOnly());
    }
    QVERIFY(!ui.DISPLAY->tabChangesFocus()); // Tab types a tab character
    QVERIFY(ui.Send_Box->tabChangesFocus()); // Tab moves on
    QCOMPARE(ui.FrontShow->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(ui.Label11->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(ui.Label12->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(m_form->font().pixelSize(), 11);
    // Holds only while the form has its first size, which is why the test that enlarges it shrinks
    // it again.
    QCOMPARE(m_form->size(), QSize(687, 429 + m_form->menuBarHeight()));
}

void tst_Layout::theMenuBarIsAboveTheClientArea()
{
    const MenuBar *bar = m_form->menuBar();
    QVERIFY(bar && bar->isVisible());
    QVERIFY(m_form->menuBarHeight() > 0);
    QCOMPARE(bar->geometry(), QRect(0, 0, 687, m_form->menuBarHeight()));
    QStringList titles;
    for (const QAction *menu : bar->actions())
        titles << menu->text();
    QCOMPARE(titles,
             (QStringList { u"文件(&F)"_s, u"串口(&P)"_s, u"接收(&R)"_s, u"发送(&S)"_s,
                            u"帮助(&H)"_s }));
    // Every item can be reached by a letter of its own within its menu.
    for (const QAction *menuAction : bar->actions()) {
        // A new set for each menu: two menus may use the same letter, but two items of one menu
        // may not.
        QSet<QChar> letters;
        for (const QAction *item : menuAction->menu()->actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            const qsizetype amp = item->text().indexOf(u'&');
            // An item is let off only if it is disabled, cannot be checked and has no ampersand. A
            // disabled item with an ampersand still has to have a letter of its own.
            const bool shownOnly = !item->isEnabled() && !item->isCheckable() && amp < 0;
            if (shownOnly) // the modem inputs: shown, never chosen
                continue;
            QVERIFY2(amp >= 0, qPrintable(item->text()));
            // The letter is the character after the ampersand, as F in "(&F)". Upper case makes
            // "&s" and "&S" clash, since shortcuts do not tell them apart.
            const QChar letter = item->text().at(amp + 1).toUpper();
            QVERIFY2(!letters.contains(letter), qPrintable(item->text()));
            letters.insert(letter);
        }
    }
}

void tst_Layout::maximisingGivesTheRoomToTheTextAreas()
{
    const int bar = m_form->menuBarHeight();
    m_form->resize(1200, 800 + bar);
    // A window system may carry out a resize later, so the size is waited for and not read at
    // once.
    QTRY_COMPARE(m_form->size(), QSize(1200, 800 + bar));
    const Ui::TForm1 &ui = m_form->ui();
    // The form grows by 1200 - 687 = 513 across and 800 - 429 = 371 down. DISPLAY takes both (558
    // + 513 = 1071, 325 + 371 = 696) and Send_Box only the width (517 + 513 = 1030). Panel3 keeps
    // its size and moves down with the bottom edge, 164 + 371 = 535.
    QCOMPARE(ui.Panel1->geometry(), QRect(0, bar, 129, 696));
    QCOMPARE(ui.DISPLAY->geometry(), QRect(129, bar, 1071, 696));
    QCOMPARE(ui.Panel2->geometry(), QRect(0, 696 + bar, 1200, 104));
    QCOMPARE(ui.Panel3->geometry(), QRect(1, 535, 127, 160));
    QCOMPARE(ui.Panel6->geometry(), QRect(1, 1, 168, 75));
    QCOMPARE(ui.Send_Box->geometry(), QRect(169, 1, 1030, 75));
    QCOMPARE(ui.PANEL7->geometry(), QRect(1, 76, 1198, 27));
    // The buttons stay where they were, although their panels have grown.
    QCOMPARE(ui.Close_Uart->geometry(), QRect(622, 5, 60, 20));
    QCOMPARE(ui.U_OPEN->geometry(), QRect(48, 136, 73, 25));
    // The form is shared, so its first size is restored, and the wait makes sure that the layout
    // has followed.
    m_form->resize(687, 429 + bar);
    QTRY_COMPARE(ui.DISPLAY->geometry(), QRect(129, bar, 558, 325));
}

void tst_Layout::aboutWindow()
{
    TForm2 about;
    // A failed check inside the lambda returns from the lambda only. The failure is recorded, and
    // the test goes on with the next control.
    const auto check = [&](const char *name, QRect r, const QString &text) {
        const auto *w = about.findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY(w);
        QCOMPARE(w->geometry(), r);
        QCOMPARE(textOf(w), text);
    };
    QCOMPARE(about.windowTitle(), u"Kervalo"_s);
    QCOMPARE(about.size(), QSize(241, 114));
    QCOMPARE(about.palette().color(QPalette::Window), kSky);
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    check("Label1", { 48, 8, 161, 20 }, u"KervaloV1.2        "_s);
    check("Label2", { 76, 32, 84, 13 }, u"Quenmark制作    "_s);
    check("Button1", { 96, 88, 49, 21 }, u"确定"_s);
    QCOMPARE(about.findChild<QLabel *>(u"Label1"_s)->font().pixelSize(), 16);
    // The window is checked without being shown, and building it must not show it either.
    QVERIFY(!about.isVisible());
}

void tst_Layout::fileDialogs()
{
    // The settings are read from the form's dialog objects, so no dialog has to open.
    const Desktop::FileDialogSettings &save = m_form->SaveDialog1.settings();
    QCOMPARE(save.filter, u"Text File(*.txt)|*.txt"_s);
    QCOMPARE(save.defaultSuffix, u"txt"_s);
    QCOMPARE(save.fileName, u"RXData"_s);
    QCOMPARE(m_form->OpenDialog1.settings().filter, u"Text Files(*.txt)|*.txt"_s);
    // The part before the bar already names its pattern in brackets, so it is taken as it stands
    // and the pattern is not added again.
    QCOMPARE(Desktop::nameFilter(save.filter), u"Text File(*.txt)"_s);
    // Without brackets the patterns are added: "A" with "*.a;*.b" becomes "A (*.a *.b)", with
    // spaces for the semicolons. The pairs are then joined by ";;", the separator Qt expects
    // between filters.
    QCOMPARE(Desktop::nameFilter(u"A|*.a;*.b|B|*.c"_s), u"A (*.a *.b);;B (*.c)"_s);
}

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
