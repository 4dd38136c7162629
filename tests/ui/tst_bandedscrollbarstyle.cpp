/*
 * Draws one scroll bar option into two images, through BandedScrollBarStyle and through that
 * style's own baseStyle(), and compares them pixel by pixel. The data-driven test takes a fresh
 * style for each row and varies range, state and orientation. The other test leads a single style
 * through a list of changes, so that what it keeps from one drawing is put to use in the next.
 * Both rely on drawn(), which fills the image with a given colour before the style paints.
 */
#include "ui/bandedscrollbarstyle.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>

// A scroll bar drawn in bands looks exactly as its base style draws it in
// one go, on the window's background, band edges and all.
class tst_BandedScrollBarStyle : public QObject
{
    Q_OBJECT

private slots:
    void drawsWhatItsBaseStyleDraws_data();
    void drawsWhatItsBaseStyleDraws();
    void keptBandsFollowEachChange();
};

namespace {

// The bar fills the image exactly, because option.rect starts at 0, 0 in both tests. Whatever the
// style leaves unpainted keeps the colour `under`.
QImage drawn(const QStyle &style, const QStyleOptionSlider &option, const QWidget &widget,
             const QColor &under)
{
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(under);
    QPainter p(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &widget);
    return image;
}

} // namespace

// The test sets minimum to 0 and pageStep to 24, so a maximum of 40 stands for 64 steps of content
// with 24 in view, and a maximum of 0 for content that fits on one page.
void tst_BandedScrollBarStyle::drawsWhatItsBaseStyleDraws_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStyle::State>("state");
    QTest::addColumn<QStyle::SubControls>("active");
    QTest::addColumn<Qt::Orientation>("orientation");

    const QStyle::State normal = QStyle::State_Enabled | QStyle::State_Active;
    const QStyle::SubControls none = QStyle::SC_None;
    QTest::newRow("top") << 40 << 0 << normal << none << Qt::Vertical;
    QTest::newRow("middle") << 40 << 20 << normal << none << Qt::Vertical;
    QTest::newRow("end") << 40 << 40 << normal << none << Qt::Vertical;
    QTest::newRow("one page") << 0 << 0 << normal << none << Qt::Vertical;
    // A page of 24 in 100024 steps would be less than a tenth of a pixel on a bar 323 long, so the
    // handle's length comes from the style's minimum and not from the proportion.
    QTest::newRow("tiny slider") << 100000 << 50000 << normal << none << Qt::Vertical;
    // The parentheses are needed: << binds tighter than |, so without them the flag would not be
    // joined to the state.
    QTest::newRow("slider hovered")
        << 40 << 20 << (normal | QStyle::State_MouseOver)
        << QStyle::SubControls(QStyle::SC_ScrollBarSlider) << Qt::Vertical;
    QTest::newRow("down arrow pressed")
        << 40 << 30 << (normal | QStyle::State_Sunken)
        << QStyle::SubControls(QStyle::SC_ScrollBarAddLine) << Qt::Vertical;
    // A lone flag is wrapped in QStyle::State because the value's type has to match the column's
    // type.
    QTest::newRow("inactive window")
        << 40 << 30 << QStyle::State(QStyle::State_Enabled) << none << Qt::Vertical;
    QTest::newRow("disabled") << 40 << 30 << QStyle::State(QStyle::State_None) << none
                              << Qt::Vertical;
    QTest::newRow("horizontal") << 40 << 10 << (normal | QStyle::State_Horizontal) << none
                                << Qt::Horizontal;
}

void tst_BandedScrollBarStyle::drawsWhatItsBaseStyleDraws()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QStyle::State, state);
    QFETCH(QStyle::SubControls, active);
    QFETCH(Qt::Orientation, orientation);

    BandedScrollBarStyle style;
    QScrollBar bar(orientation);
    bar.setAttribute(Qt::WA_OpaquePaintEvent);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = orientation;
    // Taller than several bands, with one ending inside the slider.
    option.rect = orientation == Qt::Vertical ? QRect(0, 0, 14, 323) : QRect(0, 0, 323, 14);
    option.minimum = 0;
    option.maximum = maximum;
    option.pageStep = 24;
    option.singleStep = 1;
    option.sliderPosition = option.sliderValue = value;
    option.state = state;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = active;
    // The state is set by hand, so the colour group has to follow it by hand: no flags give
    // Disabled, State_Enabled alone gives Inactive, and both flags give Active. This comes before
    // the window colour is read below, since that is looked up in the current group.
    option.palette.setCurrentColorGroup(!(state & QStyle::State_Enabled)      ? QPalette::Disabled
                                            : !(state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Active);
    // What shows through where the base style draws nothing is the window.
    const QImage expected = drawn(*style.baseStyle(), option, bar, option.palette.window().color());
    // Red stands out from the window colour, so a gap between two bands fails the comparison.
    const QImage actual = drawn(style, option, bar, Qt::red);
    QCOMPARE(actual, expected);
}

// One style draws the bar again and again, as a view's frames do: the bands
// it keeps from earlier drawings never show a stale handle, arrow, state,
// size or colour.
void tst_BandedScrollBarStyle::keptBandsFollowEachChange()
{
    // Made once, outside the loop: a new style for each step would have nothing kept that could go
    // stale.
    BandedScrollBarStyle style;
    QScrollBar bar(Qt::Vertical);
    bar.setAttribute(Qt::WA_OpaquePaintEvent);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.pageStep = 24;
    option.singleStep = 1;
    option.subControls = QStyle::SC_All;
    const QStyle::State normal = QStyle::State_Enabled | QStyle::State_Active;
    const QPalette palette = option.palette;
    // setColor() without a group changes the role in every group, so the option's current group
    // does not matter.
    QPalette dark = palette;
    dark.setColor(QPalette::Window, Qt::darkBlue);
    dark.setColor(QPalette::Button, Qt::darkGreen);

    // A step names only what departs from the defaults, but in order: { 80, 80, false, 323, true }
    // has to repeat the height to reach `dark`.
    struct Step
    {
        int maximum;
        int value;
        bool hovered = false;
        int height = 323;
        bool dark = false;
    };
    // Small moves, jumps across bands, both ends, a growing range, a clear,
    // handles of a length drawn before, a resize, another palette.
    const Step steps[] = { { 40, 0 },
                           { 40, 1 },
                           { 40, 3 },
                           { 40, 40 },
                           { 40, 39 },
                           { 80, 80 },
                           { 200, 200 },
                           { 0, 0 },
                           { 40, 40 },
                           { 40, 20, true },
                           { 40, 22, true },
                           { 40, 22 },
                           { 1000, 0 },
                           { 1000, 500 },
                           { 1000, 1000 },
                           { 80, 80 },
                           { 0, 0 },
                           { 200, 200 },
                           { 80, 80, false, 200 },
                           { 80, 80 },
                           { 80, 80, false, 323, true },
                           { 40, 40, false, 323, true },
                           { 40, 40 } };
    // Every field that varies is set anew in each step, so nothing carries over in the option
    // itself. From { 40, 22, true } to { 40, 22 }, for instance, only the hover goes away.
    for (const Step &s : steps) {
        option.rect = QRect(0, 0, 14, s.height);
        option.palette = s.dark ? dark : palette;
        option.maximum = s.maximum;
        option.sliderPosition = option.sliderValue = s.value;
        option.state = s.hovered ? normal | QStyle::State_MouseOver : normal;
        option.activeSubControls = s.hovered ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
        const QImage expected =
            drawn(*style.baseStyle(), option, bar, option.palette.window().color());
        // A mismatch leaves the function at once, so the steps after it are not run.
        QCOMPARE(drawn(style, option, bar, Qt::red), expected);
    }
}

QTEST_MAIN(tst_BandedScrollBarStyle)
#include "tst_bandedscrollbarstyle.moc"
