// The spin edit's gauge strip and track-bar popup: the strip's geometry and
// colour rule as pure functions, the pixels it paints, the pointer on the
// strip, the popup button's glyphs, and the popup driven by a held button.
#include "controls/BMSpinEdit.h"
#include "controls/BMSpinEditGauge.h"
#include "controls/BMSpinEditPopup.h"
#include "controls/thickness_box.h"
#include "model/number_text.h"
#include "platform/Platform.h"
#include "recorders.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

// Lets GoogleTest print a QString in a failure message as quoted text rather than as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Prints a colour by QColor::name(), the #rrggbb form, so a mismatch shows both colours readably.
inline void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name().toStdString();
}

using namespace vardel;

namespace {

// ---- the strip's picture ----

TEST(GaugePictureTest, BarAndColourStep)
{
    // One strip state: the value, range and centre passed to GaugePicture, and the bar, centre
    // column and colour step it must return.
    struct Case
    {
        const char *name;
        double value, lo, hi, centre;
        // Braced as QRect(x, y, width, height), so { 31, 0, 29, h } covers columns 31 to 59; an
        // empty QRect means no bar at all.
        QRect bar; // columns [left, right), full height
        // -1 when no centre line is drawn.
        int centreColumn;
        // Expected step is 1 + 256 * (value - lo) / span, so 50 over 0..100 gives 129 and 100
        // gives 257, while -10 gives 1 - 25.6, which comes out as -25. Centred strips measure from
        // the centre, so 25 and -25 over -50..50 both give 129.
        long double step;
    };
    // Strip height; every bar spans it fully.
    const int h = 7;
    // The rows show the rounding and range rules. 12.5 gives 12.5 * 0.6 + 1 = 8.5, rounded to the
    // even 8. lo equal to hi, or hi below lo, falls back to a span of 100 and draws no centre
    // line, and a centre equal to lo draws none either. In the centred rows the bar runs between
    // the value's column and the centre column 31, so -25 at column 16 gives 15 columns.
    const Case cases[] = {
        // W 61, N 60: pos = min(60, round(v * 0.6 + 1)) over 0..100
        { "at lo: one column, under the frame", 0, 0, 100, 0, { 0, 0, 1, h }, -1, 1 },
        { "half way", 50, 0, 100, 0, { 0, 0, 31, h }, -1, 129 },
        { "at hi: the whole inside", 100, 0, 100, 0, { 0, 0, 60, h }, -1, 257 },
        { "past hi: cut at the width", 150, 0, 100, 0, { 0, 0, 60, h }, -1, 385 },
        { "below lo: no bar", -10, 0, 100, 0, {}, -1, -25 },
        { "half way, ties to even", 12.5, 0, 100, -1, { 0, 0, 8, h }, -1, 33 },
        { "empty range: span 100", 5, 5, 5, 0, { 0, 0, 1, h }, -1, 1 },
        { "inverted range: span 100", 10, 10, 0, 5, { 0, 0, 1, h }, -1, 1 },
        // centred: d = round(50 * 0.6 + 1) = 31 over -50..50
        { "at the centre: only the line", 0, -50, 50, 0, {}, 31, 1 },
        { "centre to hi", 50, -50, 50, 0, { 31, 0, 29, h }, 31, 257 },
        { "lo to centre", -50, -50, 50, 0, { 1, 0, 30, h }, 31, 257 },
        { "quarter above", 25, -50, 50, 0, { 31, 0, 15, h }, 31, 129 },
        { "quarter below", -25, -50, 50, 0, { 16, 0, 15, h }, 31, 129 },
        { "centre at lo is not centred", 25, 0, 100, 0, { 0, 0, 16, h }, -1, 65 },
    };
    for (const Case &c : cases) {
        // Every case is drawn on the same 61-column strip, so only the value, range and centre
        // vary.
        const TGaugePicture picture = GaugePicture(61, h, c.value, c.lo, c.hi, c.centre);
        EXPECT_EQ(picture.Bar, c.bar) << c.name;
        EXPECT_EQ(picture.CentreColumn, c.centreColumn) << c.name;
        EXPECT_EQ(picture.ColourStep, c.step) << c.name;
    }
}

// A value of 1e300 must still come out as the full 60-column bar with a finite colour step, and
// -1e300 as no bar. The step must still give a valid colour, so nothing overflows on the way to
// pixels.
TEST(GaugePictureTest, HugeValuesStayDrawable)
{
    const TGaugePicture above = GaugePicture(61, 7, 1e300, 0, 100, 0);
    EXPECT_EQ(above.Bar, QRect(0, 0, 60, 7));
    EXPECT_TRUE(std::isfinite(double(above.ColourStep)));
    EXPECT_TRUE(GaugePicture(61, 7, -1e300, 0, 100, 0).Bar.isEmpty());
    const QColor colour = GaugeBarColour(QColor(10, 200, 30), QColor(250, 20, 30), above.ColourStep);
    EXPECT_TRUE(colour.isValid());
}

TEST(GaugeColourTest, StepsFromBeginToEndAndWraps)
{
    const QColor begin(10, 200, 30);
    const QColor end(250, 20, 30);
    struct Case
    {
        long double step;
        QColor colour;
    };
    // Each channel is begin + trunc((end - begin) * step / 256), wrapped into 0..255. Step 1 gives
    // 10 + trunc(0.94) = 10, so the bar starts at begin exactly, and step 257 gives 10 +
    // trunc(240.94) = 250. Blue stays 30 because both ends share it.
    const Case cases[] = {
        { 1, begin }, // the start of the scale
        { 257, end }, // its end
        { 129, QColor(130, 110, 30) }, // 10 + trunc(240 * 129 / 256), 200 + trunc(-180 * 129 / 256)
        { 385, QColor(114, 186, 30) }, // past the end: 370 and -70 wrap modulo 256
        { -25, QColor(243, 217, 30) }, // below the start: -13 wraps, 200 + 17
    };
    for (const Case &c : cases)
        EXPECT_EQ(GaugeBarColour(begin, end, c.step), c.colour) << double(c.step);
}

TEST(GaugePointerTest, ColumnToValue)
{
    struct Case
    {
        int x, width;
        double lo, hi, grid;
        std::optional<double> value;
    };
    // Column 0 and anything left of it give lo exactly. Other columns give lo + (hi - lo) * (x +
    // 1) / (width - 2) with no cap at the right, so column 1 of a 3-wide strip reaches 200. Column
    // 29 of 61 over 0..100 is 50.85, which a 0.5 grid moves to 51 and a 10 grid to 50. Unlike
    // GaugePicture, an empty or inverted range gives no value, as does any width where width - 2
    // is not positive.
    const Case cases[] = {
        { 0, 61, 0.1, 50, 0, 0.1 }, // at or left of column 0: lo exactly
        { -7, 61, 0.1, 50, 0, 0.1 }, { 58, 61, 0, 100, 0, 100 }, // lo + s * 59 / 59
        { 29, 61, 0, 100, 0, 100.0L * 30 / 59 }, { 29, 61, 0, 100, 0.5, 51 }, // on the grid
        { 29, 61, 0, 100, 10, 50 }, { 10, 61, 5, 5, 0, std::nullopt }, // empty range: ignored
        { 10, 61, 10, 0, 0, std::nullopt }, // inverted range
        { 1, 2, 0, 100, 0, std::nullopt }, // strip under 3 pixels: ignored
        { 0, 2, 0, 100, 0, std::nullopt }, { 1, 3, 0, 100, 0, 200 }, // the narrowest strip that maps
    };
    for (const Case &c : cases)
        EXPECT_EQ(GaugePointerValue(c.x, c.width, c.lo, c.hi, c.grid), c.value) << c.x << " of " << c.width;
}

// ---- the popup's pure parts ----

TEST(TrackTest, PositionOfAValue)
{
    struct Case
    {
        double value, min, max;
        int position;
    };
    // The track runs 0..1000 over min..max and is capped at 1000: 5 over 0.1..50 is 1000 * 4.9 /
    // 49.9 = 98.2, giving 98. An empty range takes a span of 100, so 60 over 0..0 is 600 and 150
    // over 5..5 caps at 1000. Both values below min give -1 rather than a proportional position.
    const Case cases[] = {
        { 25, 0, 50, 500 }, { 50, 0, 50, 1000 }, { 0, 0, 50, 0 }, { 80, 0, 50, 1000 }, { 5, 0.1, 50, 98 },
        { 60, 0, 0, 600 }, { 150, 5, 5, 1000 }, // empty range: span 100
        { -20, 0, 50, -1 }, { 1, 5, 5, -1 }, // below: left for the track bar to clamp
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrackPosition(c.value, c.min, c.max), c.position) << c.value;
}

TEST(TrackTest, PointerToValue)
{
    struct Case
    {
        int pointer, low, high;
        double min, max, grid;
        std::optional<double> value;
    };
    // low and high are the pointer coordinates of the thumb centre at min and at max. The value is
    // min + (max - min) * (pointer - low) / (high - low), kept inside min..max: 37 over 10..110 is
    // 27% of 50, so 13.5. When high is the smaller coordinate, as on a vertical track, max sits at
    // the top, and 70 over 120..20 is half way, which is 0 over -50..50. The inverted row follows
    // the same formula, 10 - 10 * 0.7 = 3.
    const Case cases[] = {
        { 10, 10, 110, 0, 50, 0, 0 }, // thumb centre at the start
        { 110, 10, 110, 0, 50, 0, 50 }, // at the end
        { 60, 10, 110, 0, 50, 0, 25 }, { -40, 10, 110, 0, 50, 0, 0 }, // beyond the ends: clamped
        { 300, 10, 110, 0, 50, 0, 50 }, { 37, 10, 110, 0, 50, 0.5, 13.5 }, // 13.5 exactly on the grid
        { 38, 10, 110, 0, 50, 0.5, 14 }, // 14 on the grid
        { 20, 120, 20, 0.1, 50, 0, 50 }, // vertical: the end (max) at the top
        { 120, 120, 20, 0.1, 50, 0, 0.1 }, { 70, 120, 20, -50, 50, 0, 0 },
        { 70, 50, 50, 0, 50, 0, std::nullopt }, // channel no longer than the thumb
        { 70, 0, 100, 10, 0, 0, 3 }, // inverted range: left to the setter
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrackPointerValue(c.pointer, c.low, c.high, c.min, c.max, c.grid), c.value) << c.pointer;
}

TEST(GlyphTest, PixelForPixel)
{
    using Pixels = std::set<std::pair<int, int>>; // (column, row)
    // Adds the pixels of one row from 'from' to 'to', both included.
    const auto span = [](Pixels &p, int row, int from, int to) {
        for (int x = from; x <= to; ++x)
            p.insert({ x, row });
    };
    // The horizontal glyph is a downward triangle whose rows are 7, 5, 3 and 1 pixels wide,
    // centred on column 4, with a bar in row 6 beneath it.
    Pixels dropDown;
    span(dropDown, 1, 1, 7);
    span(dropDown, 2, 2, 6);
    span(dropDown, 3, 3, 5);
    span(dropDown, 4, 4, 4);
    span(dropDown, 6, 1, 7);
    // The vertical glyph has a bar in column 6 and, left of it, a triangle whose rows start at
    // column 1 and reach furthest, to column 4, at row 4.
    Pixels dropLeft;
    for (int y = 1; y <= 7; ++y)
        dropLeft.insert({ 6, y });
    const int rowEnds[] = { 1, 2, 3, 4, 3, 2, 1 }; // rows 1..7: columns 1..end
    for (int y = 1; y <= 7; ++y)
        span(dropLeft, y, 1, rowEnds[y - 1]);

    struct Case
    {
        TTrackBarOrientation orientation;
        QSize size;
        // Refers to the sets above, which outlive the loop over the braced list.
        const Pixels &black;
    };
    for (const Case &c :
        { Case { trHorizontal, { 9, 8 }, dropDown }, Case { trVertical, { 9, 9 }, dropLeft } }) {
        const QImage glyph = PopupGlyph(c.orientation);
        ASSERT_EQ(glyph.size(), c.size);
        // Every pixel is checked: the listed ones must be pure black and all others exactly
        // qRgb(128, 128, 0), so one stray pixel fails the test.
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                EXPECT_EQ(glyph.pixel(x, y), c.black.count({ x, y }) ? qRgb(0, 0, 0) : qRgb(128, 128, 0))
                    << "orientation " << c.orientation << " at " << x << "," << y;
    }
}

// ---- the strip and the popup on a live spin edit ----

void SendMouse(QWidget *to, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global)
{
    // Maps the global point into the receiver's coordinates for the local position. button is the
    // one that changed and held is the buttons down after the event, following Qt's convention.
    QMouseEvent event(
        type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the handler has run before the next expectation reads
    // the value.
    QApplication::sendEvent(to, &event);
}

// Each test gets a shown, active window holding a spin edit and a line edit, with the spin edit's
// OnChange calls counted in changes.
class GaugeWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        spin = new TBMSpinEdit(&window);
        // A 65 by 28 spin edit gives a 61 by 7 strip, which the first widget test asserts and
        // which the pure cases above assume.
        spin->setGeometry(40, 64, 65, 28);
        other = new QLineEdit(&window);
        other->setGeometry(200, 10, 80, 24);
        QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [this] { ++changes; });
        window.show();
        // The window must be active for the focus checks, and for the check that the popup leaves
        // activation with it.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts on the other edit, so a test can see the strip or the popup move focus to
        // the spin edit.
        other->setFocus(Qt::TabFocusReason);
    }

    void TearDown() override
    {
        // Fails the test if any error box was raised during it, and lists their texts.
        EXPECT_TRUE(errorBoxes.Texts.isEmpty()) << errorBoxes.Texts.join("; ").toStdString();
    }

    // After this, the tests rely on a range of 0.1..50, a value of 5 and texts with one decimal.
    void LoadAsThickness() { test::LoadAsThickness(spin); }

    // Renders the gauge alone, so pixel coordinates are the strip's own.
    QImage Strip() const { return spin->Gauge()->grab().toImage(); }

    QColor Pixel(const QImage &image, int x, int y) const { return QColor(image.pixel(x, y)); }

    // Row 3 is the middle of the 7-pixel strip; the point is made global for SendMouse.
    QPoint GaugePoint(int x) const { return spin->Gauge()->mapToGlobal(QPoint(x, 3)); }

    QWidget window;
    TBMSpinEdit *spin = nullptr;
    QLineEdit *other = nullptr;
    int changes = 0;
    test::TErrorBoxRecorder errorBoxes;
    const test::TDecimalSymbolPin point = test::PinDecimalSymbol('.'); // whatever the locale says
};

TEST_F(GaugeWidgetTest, StripPaintsBarColourBackgroundFrameAndCentreLine)
{
    const QColor begin(10, 200, 30);
    const QColor end(250, 20, 30);
    spin->SetGuageBeginColor(TColor::FromRgb(10, 200, 30));
    spin->SetGuageEndColor(TColor::FromRgb(250, 20, 30));
    spin->SetColor(clYellow);
    spin->SetValue(50); // 0..100
    ASSERT_EQ(spin->Gauge()->size(), QSize(61, 7));
    const QColor face = spin->palette().color(QPalette::Button);
    const QColor yellow(255, 255, 0);

    // At 50 the bar covers columns 0..30 with colour step 129 and column 31 shows the spin edit's
    // colour. The frame, in the button colour, covers the border, including row 0 above the bar.
    QImage strip = Strip();
    EXPECT_EQ(Pixel(strip, 15, 3), GaugeBarColour(begin, end, 129));
    EXPECT_EQ(Pixel(strip, 30, 3), GaugeBarColour(begin, end, 129)) << "last bar column";
    EXPECT_EQ(Pixel(strip, 31, 3), yellow) << "background in the spin edit's colour";
    EXPECT_EQ(Pixel(strip, 0, 3), face);
    EXPECT_EQ(Pixel(strip, 60, 6), face);
    EXPECT_EQ(Pixel(strip, 15, 0), face) << "frame over the bar's edge";

    // At 100 the bar reaches column 59, just inside the frame's right edge, in the end colour of
    // step 257.
    spin->SetValue(100);
    strip = Strip();
    EXPECT_EQ(Pixel(strip, 1, 3), end);
    EXPECT_EQ(Pixel(strip, 59, 3), end) << "the bar fills the inside of the frame";

    // At 0 the one-column bar lies under the frame, so the whole inside shows background.
    spin->SetValue(0);
    strip = Strip();
    for (int x = 1; x < 60; ++x)
        ASSERT_EQ(Pixel(strip, x, 3), yellow) << "no bar visible at lo, column " << x;

    // With the centre at 0 over -50..50, a line in the text colour marks column 31; the value is
    // still 0 here.
    spin->SetMinValue(-50);
    spin->SetMaxValue(50);
    spin->SetGaugeAroundCenter(0);
    strip = Strip();
    const QColor line = spin->palette().color(QPalette::WindowText);
    EXPECT_EQ(Pixel(strip, 31, 3), line) << "centre line";
    EXPECT_EQ(Pixel(strip, 20, 3), yellow) << "value at the centre: only the line";
    // At -50 the bar fills columns 1..30 in the end colour and stops at the line.
    spin->SetValue(-50);
    strip = Strip();
    EXPECT_EQ(Pixel(strip, 1, 3), end);
    EXPECT_EQ(Pixel(strip, 30, 3), end);
    EXPECT_EQ(Pixel(strip, 31, 3), line);
    EXPECT_EQ(Pixel(strip, 40, 3), yellow);
}

TEST_F(GaugeWidgetTest, DraggingTheStripSetsTheValue)
{
    LoadAsThickness();
    QWidget *gauge = spin->Gauge();
    // Pressing moves focus to the spin edit without selecting its text; the value follows the
    // pointer only while the left button is held.
    SendMouse(gauge, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, GaugePoint(0));
    EXPECT_EQ(spin->text(), "0.1") << "column 0 gives lo";
    EXPECT_TRUE(spin->hasFocus());
    EXPECT_EQ(spin->selectedText(), "");
    SendMouse(gauge, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, GaugePoint(29));
    EXPECT_EQ(spin->text(), "25.5"); // 0.1 + 49.9 * 30 / 59 = 25.47
    SendMouse(gauge, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, GaugePoint(200));
    EXPECT_EQ(spin->text(), "50.0") << "past the end: clamped by the value setter";
    // Releasing at column 58 gives 0.1 + 49.9 * 59 / 59 = 50.0 again.
    SendMouse(gauge, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, GaugePoint(58));
    EXPECT_EQ(spin->text(), "50.0");
    EXPECT_EQ(spin->selectedText(), "50.0") << "release selects the text";

    const int before = changes;
    SendMouse(gauge, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, GaugePoint(10));
    EXPECT_EQ(changes, before) << "moves after the release change nothing";
    SendMouse(gauge, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, GaugePoint(10));
    EXPECT_EQ(changes, before) << "the right button changes nothing";
}

TEST_F(GaugeWidgetTest, StripUsesGaugeRangeAndGrid)
{
    spin->SetGaugeMaxValue(10); // 0..10 on the strip, 0..100 for the value
    spin->SetIncrementGauge(0.5);
    QWidget *gauge = spin->Gauge();
    // Column 58 reaches the strip's maximum of 10, not the value's 100, so the strip maps through
    // its own range.
    SendMouse(gauge, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, GaugePoint(58));
    EXPECT_EQ(spin->Value(), 10);
    SendMouse(gauge, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, GaugePoint(20));
    EXPECT_EQ(spin->Value(), 3.5); // 10 * 21 / 59 = 3.56 on the grid
    SendMouse(gauge, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, GaugePoint(20));
}

TEST_F(GaugeWidgetTest, VerticalPopupOpensBesideTheButtonWithTheThumbUnderThePointer)
{
    LoadAsThickness();
    QToolButton *button = spin->PopupButton();
    TPopupForm *popup = spin->Popup();
    // The press point; the popup must open with its thumb under it.
    const QPoint press = button->mapToGlobal(QPoint(6, 8));
    const QPoint buttonTopLeft = button->mapToGlobal(QPoint(0, 0));

    SendMouse(button, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, press);
    EXPECT_FALSE(popup->isVisible()) << "the right button opens nothing";

    // The left press opens a 35 by 150 popup right of the button, with the track at
    // TrackPosition(5, 0.1, 50) = 98.
    SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, press);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(35, 150));
    EXPECT_EQ(popup->x(), buttonTopLeft.x() + button->width()) << "to the right of the button";
    EXPECT_EQ(spin->TrackBar()->value(), TrackPosition(5, 0.1, 50));
    // Adding the popup's position puts its thumb rectangle in the same global coordinates as
    // press.
    const QRect thumb = popup->ThumbRect(spin->TrackBar()->value()).translated(popup->pos());
    EXPECT_LE(std::abs(thumb.center().y() - press.y()), 1) << "thumb under the press point";
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(QApplication::activeWindow(), &window) << "the popup takes no activation";
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    const int firstChanges = changes;
    // A move to the same point must keep the value near 5: because the thumb sits under the press,
    // the pointer-to-value mapping starts where the value already is.
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press);
    EXPECT_NEAR(spin->Value(), 5, 0.5) << "no jump when the pointer has not moved";
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press - QPoint(0, 30));
    const double higher = spin->Value();
    EXPECT_GT(higher, 5.5) << "up is towards MaxValue";
    EXPECT_GT(changes, firstChanges);
    EXPECT_TRUE(spin->hasFocus());
    // 400 pixels beyond either end clamps the value to 50.0 or 0.1 and moves the track to 1000 or
    // 0.
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press - QPoint(0, 400));
    EXPECT_EQ(spin->text(), "50.0");
    EXPECT_EQ(spin->TrackBar()->value(), 1000) << "the thumb follows";
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press + QPoint(0, 400));
    EXPECT_EQ(spin->text(), "0.1");
    EXPECT_EQ(spin->TrackBar()->value(), 0);
    // The popup's position at opening is the opening thumb's global corner less its corner at
    // position 98, and it must be unchanged after the thumb has moved.
    EXPECT_EQ(popup->pos(), thumb.topLeft() - popup->ThumbRect(TrackPosition(5, 0.1, 50)).topLeft())
        << "the popup stays put during the drag";

    // Release closes the popup, lets the button up and selects the text, as on the strip.
    SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, press);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(spin->selectedText(), "0.1");

    const int closedChanges = changes;
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, press - QPoint(0, 30));
    EXPECT_EQ(changes, closedChanges) << "no popup, no drag";
}

TEST_F(GaugeWidgetTest, HorizontalPopupOpensBelowTheButtonOnTheGrid)
{
    spin->SetMaxValue(50);
    spin->SetValue(20);
    spin->SetIncrementGauge(0.5);
    // The track bar width sets the horizontal popup's length, 200 here.
    spin->SetTrackBarWidth(200);
    QToolButton *button = spin->PopupButton();
    TPopupForm *popup = spin->Popup();
    const QPoint press = button->mapToGlobal(QPoint(5, 5));

    // The popup opens 200 by 35 below the button, with the thumb centre within a pixel of the
    // press horizontally.
    SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, press);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(200, 35));
    EXPECT_EQ(popup->y(), button->mapToGlobal(QPoint(0, button->height())).y()) << "below the button";
    const QRect thumb = popup->ThumbRect(spin->TrackBar()->value()).translated(popup->pos());
    EXPECT_LE(std::abs(thumb.center().x() - press.x()), 1);

    // Offsets left and right of the press must each give a multiple of 0.5 from the grid.
    for (int dx : { -13, 7, 29, 61 }) {
        SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press + QPoint(dx, 0));
        const double value = spin->Value();
        EXPECT_EQ(value * 2, std::round(value * 2)) << "on the 0.5 grid at " << dx;
    }
    SendMouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, press + QPoint(400, 0));
    // This spin edit, left at its defaults, shows two decimals, unlike the thickness setup.
    EXPECT_EQ(spin->text(), "50.00") << "right end is MaxValue";
    SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, press);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(GaugeWidgetTest, ValueWrittenWhileThePopupIsOpenMovesTheThumb)
{
    QToolButton *button = spin->PopupButton();
    const QPoint press = button->mapToGlobal(QPoint(5, 5));
    SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, press);
    // With the popup open, SetValue(75) over the default 0..100 moves the track to 750.
    spin->SetValue(75);
    EXPECT_EQ(spin->TrackBar()->value(), 750);
    SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, press);
    spin->SetValue(25);
    EXPECT_EQ(spin->TrackBar()->value(), 750) << "a hidden popup is left alone";
}

} // namespace
