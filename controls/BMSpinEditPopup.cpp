/*
 * Supplies the parts of the spin edit's track-bar popup: glyph images for its button, conversions
 * between values and track positions, a slider that only displays, the floating window that holds
 * it, and a button that passes raw mouse events to its owner. A value reaches the slider through
 * TrackPosition, and a pointer position comes back through TrackPointerValue, with thumb centres
 * taken from ThumbRect. SetSize, SetOrientation and resizes each lay the popup out again, so the
 * thumb can be measured before the popup is shown.
 */
#include "controls/BMSpinEditPopup.h"

#include "controls/BMSpinEditGauge.h"
#include "controls/Glyph.h"
#include "platform/Platform.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

// Resolution of the track: positions run 0..1000 in both the slider's range and TrackPosition.
constexpr int kTrackSteps = 1000;
constexpr int kPanelInset = 5; // the panel's raised 1-pixel bevel and its 4-pixel border

// The glyphs, row by row: '#' black, '.' the olive background.
constexpr const char *kDropDown[] = {
    ".........",
    ".#######.",
    "..#####..",
    "...###...",
    "....#....",
    ".........",
    ".#######.",
    ".........",
};
constexpr const char *kDropLeft[] = {
    ".........",
    ".#....#..",
    ".##...#..",
    ".###..#..",
    ".####.#..",
    ".###..#..",
    ".##...#..",
    ".#....#..",
    ".........",
};

// Builds an RGB32 image from character rows, taking the width from the first row, so every row
// must be as long as that one.
template <std::size_t Rows> QImage GlyphImage(const char *const (&rows)[Rows])
{
    const int width = int(std::char_traits<char>::length(rows[0]));
    QImage image(width, int(Rows), QImage::Format_RGB32);
    const QRgb olive = qRgb(128, 128, 0);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < int(Rows); ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? black : olive);
    return image;
}

} // namespace

QImage PopupGlyph(TTrackBarOrientation orientation)
{
    return orientation == trVertical ? GlyphImage(kDropLeft) : GlyphImage(kDropDown);
}

int TrackPosition(double value, double minValue, double maxValue)
{
    double span = maxValue - minValue;
    // The negated test also catches a NaN span; min 10, max 10 gives span 100, so value 60 maps to
    // 500.
    if (!(span > 0))
        span = 100;
    // Computed in long double and rounded with nearbyint: min 0, max 3, value 1 gives 333.33, so
    // 333.
    long double position = std::nearbyint(((long double)value - minValue) * kTrackSteps / span);
    // No lower limit of its own: the track bar keeps itself within 0..1000.
    position = std::clamp<long double>(position, -1, kTrackSteps);
    // Clamping before the cast keeps a very large value from overflowing int.
    return int(position);
}

std::optional<double> TrackPointerValue(
    int pointer, int low, int high, double minValue, double maxValue, double grid)
{
    // The absolute span allows high to lie below low, as on a vertical track whose end is at the
    // top.
    const int range = std::abs(high - low);
    if (range == 0)
        return std::nullopt; // the channel is no longer than the thumb
    // along counts pixels from the start towards the end: low 108, high 8, pointer 30 gives 78 of
    // 100; with min 0 and max 10 that is 7.8, and grid 0.5 turns it into 0.5 * round(15.6) = 8.
    int along = high > low ? pointer - low : low - pointer;
    along = std::clamp(along, 0, range);
    long double value = minValue + ((long double)maxValue - minValue) * along / range;
    if (grid > 0)
        value = grid * std::nearbyint(value / grid);
    return RoundToDouble(value);
}

// ---- TBMTrackBar ----

TBMTrackBar::TBMTrackBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, kTrackSteps);
    setTickInterval(50);
    setTickPosition(QSlider::TicksAbove); // left on a vertical track
    setFocusPolicy(Qt::NoFocus);
    // Never operated directly: the spin edit moves the thumb.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Measures the handle for any position through a style option, without moving the slider.
QRect TBMTrackBar::ThumbRect(int position) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = position;
    option.sliderValue = position;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

// ---- TPopupForm ----

TPopupForm::TPopupForm(QWidget *owner)
    : QWidget(owner,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint)
{
    // Floats above the windows without taking activation from them.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);

    FPanel = new QFrame(this);
    FPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    FPanel->setLineWidth(1);
    FPanel->setAutoFillBackground(true);
    FPanel->setBackgroundRole(QPalette::Button);

    FTrackBar = new TBMTrackBar(FPanel);
    FTrackBar->setObjectName(QStringLiteral("FTrackBar"));
}

void TPopupForm::SetOrientation(Qt::Orientation orientation)
{
    if (orientation == FTrackBar->orientation())
        return;
    FTrackBar->setOrientation(orientation);
    Arrange();
}

void TPopupForm::SetSize(int width, int height)
{
    // Arranging here matters because Qt holds back the resize event of a hidden widget until it is
    // shown.
    resize(width, height);
    Arrange();
}

QRect TPopupForm::ThumbRect(int position) const
{
    return FTrackBar->ThumbRect(position).translated(FTrackBar->mapTo(this, QPoint(0, 0)));
}

void TPopupForm::resizeEvent(QResizeEvent *event)
{
    Arrange();
    QWidget::resizeEvent(event);
}

void TPopupForm::Arrange()
{
    FPanel->setGeometry(rect());
    const QRect inside = FPanel->rect().adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset);
    // Keeps the size non-negative: a popup 8 pixels wide leaves an inside width of -2, which
    // becomes 0.
    FTrackBar->setGeometry(QRect(inside.topLeft(), inside.size().expandedTo(QSize(0, 0))));
}

// ---- TBMPopupButton ----

TBMPopupButton::TBMPopupButton(TBMSpinEdit *owner, QWidget *parent)
    : QToolButton(parent)
    , FOwner(owner)
{
    setFocusPolicy(Qt::NoFocus);
}

void TBMPopupButton::SetGlyph(const QImage &glyph)
{
    setIcon(QIcon(QPixmap::fromImage(TransparentGlyph(glyph))));
    setIconSize(glyph.size());
}

void TBMPopupButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->globalPosition().toPoint();
    // Global coordinates are passed because, after the press, Qt keeps delivering moves and the
    // release to this button even while the pointer is over the popup.
    platform::Guarded([&] { FOwner->PopupButtonMouseDown(event->button(), at); });
}

void TBMPopupButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->globalPosition().toPoint();
    platform::Guarded([&] { FOwner->PopupButtonMouseMove(at); });
}

void TBMPopupButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    platform::Guarded([&] { FOwner->PopupButtonMouseUp(event->button()); });
}

} // namespace vardel
