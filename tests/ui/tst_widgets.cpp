/*
 * Exercises the custom widgets in real windows: what a panel leaves on screen after a caption
 * change, and whether Shift+F10 opens a context menu. The panel case compares pixels read from the
 * screen with a fresh rendering. The menu case runs once per data row and inspects the popup from
 * a timer queued before the key press.
 */
#include "ui/frameclock.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// What a panel shows on screen: a new caption repaints only the inside, and
// the bevel stays.
class tst_Widgets : public QObject
{
    Q_OBJECT

private slots:
    void aNewCaptionKeepsTheBevel();
    void shiftF10OpensTheContextMenu_data();
    void shiftF10OpensTheContextMenu();
};

namespace {

QImage onScreen(const QWidget &w)
{
    // The window's pixels as they stand, not painted anew as grab() would.
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage paintedAnew(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A raised bevel: light at the top left, dark at the bottom right.
bool hasBevel(const QImage &image, const QPalette &palette)
{
    // Only the two extreme corners are sampled; for a 77 by 17 image the last pixel is (76, 16).
    const QPoint last(image.width() - 1, image.height() - 1);
    return image.pixel(0, 0) == palette.color(QPalette::Light).rgb()
        && image.pixel(last) == palette.color(QPalette::Dark).rgb();
}

} // namespace

void tst_Widgets::aNewCaptionKeepsTheBevel()
{
    Panel panel;
    panel.resize(77, 17);
    panel.setCaption(u"RX:1"_s);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Exposure does not promise that the first paint has reached the screen, so the comparison is
    // retried.
    QTRY_COMPARE(onScreen(panel), paintedAnew(panel));
    const QImage before = onScreen(panel);
    QVERIFY(hasBevel(before, panel.palette()));

    panel.setCaption(u"RX:22"_s);
    // Allows two full kLatest periods, in milliseconds, for the repaint to appear.
    QTest::qWait(int(2 * FrameClock::kLatest.count()));
    const QImage after = onScreen(panel);
    // Without this, a panel that never repainted would pass the bevel check below.
    QVERIFY(after != before);
    QVERIFY(hasBevel(after, panel.palette()));
    QCOMPARE(after, paintedAnew(panel));
}

void tst_Widgets::shiftF10OpensTheContextMenu_data()
{
    QTest::addColumn<bool>("textBox");
    QTest::newRow("send area: our items below Qt's") << true;
    QTest::newRow("button with actions") << false;
}

void tst_Widgets::shiftF10OpensTheContextMenu()
{
    QFETCH(bool, textBox);
    ShiftF10Menus shiftF10;
    qApp->installEventFilter(&shiftF10);
    QAction ours(u"Ours(&O)"_s);
    // Declared after the filter and the action, so the widget is destroyed before either of them.
    std::unique_ptr<QWidget> widget;
    if (textBox) {
        auto *box = new SendBox;
        box->setMenuActions({ &ours });
        widget.reset(box);
    } else {
        widget = std::make_unique<PushButton>();
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addAction(&ours);
    }
    widget->show();
    widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(widget.get()));
    widget->setFocus();

    QStringList shown;
    // Queued before the key press because a menu may run its own event loop, in which case
    // keyClick returns only once this closes the popup. With no popup, the list stays empty and
    // the check below fails.
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            for (const QAction *action : popup->actions())
                shown << action->text();
            popup->close();
        }
    });
    QTest::keyClick(widget.get(), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY2(shown.contains(ours.text()), qPrintable(shown.join(u'|')));
    if (textBox) {
        QVERIFY(shown.size() > 2); // Qt's own items come first
        QCOMPARE(shown.last(), ours.text());
    }
}

QTEST_MAIN(tst_Widgets)
#include "tst_widgets.moc"
