#include "controls/BMSpinEdit.h"

#include <stdexcept>

#include "controls/BMSpinEditGauge.h"
#include "controls/BMSpinEditPopup.h"
#include "controls/NumberText.h"
#include "model/number_text.h"
#include "platform/Platform.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

constexpr int kArrowWidth = 13; // U, the arrow pair
constexpr int kPopupButtonWidth = 13; // B, the popup button
constexpr int kBorder = 2; // the edit's sunken border: its client area starts here

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks and control characters, as trimmed around a number before its unit.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

QRect NonNegative(const QRect &r)
{
    return QRect(r.topLeft(), QSize(std::max(0, r.width()), std::max(0, r.height())));
}

} // namespace

TSpinLayout SpinLayout(int width, int height, int gaugeHeight, bool trackBarEnabled)
{
    const int b = trackBarEnabled ? kPopupButtonWidth : 0;
    const int u = kArrowWidth;
    TSpinLayout layout;
    layout.ButtonPanel = QRect(width - u - b - 7, 0, u + b + 3, height - gaugeHeight - 4);
    const int inner = layout.ButtonPanel.height() - 2;
    layout.Arrows = QRect(1, 1, u, inner);
    if (trackBarEnabled)
        layout.PopupButton = QRect(u + 2, 1, b, inner);
    layout.Gauge = QRect(0, height - gaugeHeight - 5, width - 4, gaugeHeight + 2);
    return layout;
}

int SpinMinimumHeight(int fontHeight, int systemFontHeight, int gaugeHeight)
{
    // 4 border pixels: the edit's two-pixel border above and below.
    return fontHeight + std::min(systemFontHeight, fontHeight) / 4 + 4 + gaugeHeight + 3;
}

TBMSpinEdit::TBMSpinEdit(QWidget *parent)
    : QLineEdit(parent)
{
    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName(QStringLiteral("FButtonPanel"));
    FButtonPanel->setAutoFillBackground(true);
    FButtonPanel->setBackgroundRole(QPalette::Button);

    FGauge = new TBMAGauge(this);
    FGauge->setObjectName(QStringLiteral("FGauge"));

    // The arrow pair is two buttons without a range of their own, so an up
    // click can never turn into a down click at the end of a range.
    FUpDown = new QWidget(FButtonPanel);
    FUpDown->setObjectName(QStringLiteral("FUpDown"));
    FUpButton = new QToolButton(FUpDown);
    FDownButton = new QToolButton(FUpDown);
    for (QToolButton *button : { FUpButton, FDownButton }) {
        button->setArrowType(button == FUpButton ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->setIconSize(QSize(5, 3));
    }
    FUpButton->setObjectName(QStringLiteral("FUpButton"));
    FDownButton->setObjectName(QStringLiteral("FDownButton"));
    // pressed, not clicked: the step comes with the press and with every
    // auto-repeat while the arrow is held, as with the platform's arrows.
    connect(FUpButton, &QToolButton::pressed, this, [this] { ArrowPressed(FUpButton, TStepDirection::Up); });
    connect(FDownButton, &QToolButton::pressed, this,
        [this] { ArrowPressed(FDownButton, TStepDirection::Down); });

    FPopupButton = new TBMPopupButton(this, FButtonPanel);
    FPopupButton->setObjectName(QStringLiteral("FPopupButton"));

    FPopup = new TPopupForm(this);
    FPopup->setObjectName(QStringLiteral("FPopup"));

    ApplyOrientation();
    setCursor(Qt::ArrowCursor);
    ApplyColor();

    connect(this, &QLineEdit::textChanged, this, [this] {
        // Our own writes run the handling themselves, from their own frame.
        if (FWritingText)
            return;
        platform::Guarded([this] { Change(); });
    });

    SetValue(0);
    FIncrement = 1.0;
    UpdateMinimumHeight();
    ArrangeChildren();
    FCreating = false;
}

TBMSpinEdit::~TBMSpinEdit()
{
    FWritingText = true; // no text handling while the parts go
    delete FPopup; // the track bar with it
    delete FPopupButton;
    delete FUpDown;
    delete FGauge;
    delete FButtonPanel;
}

QToolButton *TBMSpinEdit::PopupButton() const
{
    return FPopupButton;
}

TBMTrackBar *TBMSpinEdit::TrackBar() const
{
    return FPopup->TrackBar();
}

// ---- properties ----

void TBMSpinEdit::SetValueUnit(const QString &unit)
{
    if (unit == FValueUnit)
        return;
    // Read the number while the text still carries the old unit: read with
    // the new one, "5.0 cm" would be unreadable once the unit is removed.
    const double value = Value();
    FValueUnit = unit;
    WriteText(FormatValue(ClampValue(value)));
}

void TBMSpinEdit::SetIncrement(double increment)
{
    FIncrement = increment;
}

double TBMSpinEdit::IncrementGauge() const
{
    return FGauge->GaugeIncrement();
}

void TBMSpinEdit::SetIncrementGauge(double increment)
{
    FGauge->SetGaugeIncrement(increment);
}

double TBMSpinEdit::GaugeAroundCenter() const
{
    return FGauge->Centre();
}

void TBMSpinEdit::SetGaugeAroundCenter(double centre)
{
    FGauge->SetCentre(centre);
}

void TBMSpinEdit::SetMaxValue(double value)
{
    if (value == FMaxValue)
        return;
    FMaxValue = value;
    SetValue(std::min(FMaxValue, Value()));
    FGauge->Repaint();
}

void TBMSpinEdit::SetMinValue(double value)
{
    if (value == FMinValue)
        return;
    FMinValue = value;
    SetValue(std::max(FMinValue, Value()));
    FGauge->Repaint();
}

void TBMSpinEdit::SetGaugeMaxValue(double value)
{
    if (value == FGaugeMaxValue)
        return;
    FGaugeMaxValue = value;
    FGauge->Repaint();
}

void TBMSpinEdit::SetGaugeMinValue(double value)
{
    if (value == FGaugeMinValue)
        return;
    FGaugeMinValue = value;
    FGauge->Repaint();
}

TColor TBMSpinEdit::GuageBeginColor() const
{
    return FGauge->BeginColor();
}

void TBMSpinEdit::SetGuageBeginColor(TColor colour)
{
    FGauge->SetBeginColor(colour);
}

TColor TBMSpinEdit::GuageEndColor() const
{
    return FGauge->EndColor();
}

void TBMSpinEdit::SetGuageEndColor(TColor colour)
{
    FGauge->SetEndColor(colour);
}

void TBMSpinEdit::SetTrackBarWidth(int width)
{
    FTrackBarWidth = std::clamp(width, 50, 300);
}

void TBMSpinEdit::SetPrecision(int precision)
{
    precision = std::clamp(precision, -1, 6);
    if (precision == FPrecision)
        return;
    FPrecision = precision;
    SetValue(Value());
}

void TBMSpinEdit::SetTrackBarOrientation(TTrackBarOrientation orientation)
{
    if (orientation == FTrackBarOrientation)
        return;
    FTrackBarOrientation = orientation;
    ApplyOrientation();
}

void TBMSpinEdit::SetTrackBarEnabled(bool enabled)
{
    if (enabled == FTrackBarEnabled)
        return;
    FTrackBarEnabled = enabled;
    FPopupButton->setVisible(enabled);
    ArrangeChildren();
    FPopupButton->update();
    update();
}

void TBMSpinEdit::SetGuageHeight(int height)
{
    if (height == FGuageHeight)
        return;
    FGuageHeight = height;
    UpdateMinimumHeight();
    ArrangeChildren();
}

void TBMSpinEdit::SetColor(TColor colour)
{
    if (colour == FColor)
        return;
    FColor = colour;
    ApplyColor();
}

void TBMSpinEdit::ApplyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, FColor.ToQColor(QApplication::palette(this)));
    setPalette(palette);
    FGauge->update();
}

double TBMSpinEdit::GaugeLow() const
{
    return FGaugeMinValue == 0 && FGaugeMaxValue == 0 ? FMinValue : FGaugeMinValue;
}

double TBMSpinEdit::GaugeHigh() const
{
    return FGaugeMinValue == 0 && FGaugeMaxValue == 0 ? FMaxValue : FGaugeMaxValue;
}

// ---- the value as text ----

QString TBMSpinEdit::FormatValue(double value) const
{
    const std::string digits
        = FPrecision >= 0 ? ExtendedToFixedText(value, 15, FPrecision) : ExtendedToText(value, 4, 4);
    QString text = NumberTextToQString(digits);
    if (!FValueUnit.isEmpty()) {
        text += u' ';
        text += FValueUnit;
    }
    return text;
}

QString TBMSpinEdit::StripUnit(const QString &text) const
{
    if (FValueUnit.isEmpty())
        return text;
    // A number needs at least two characters before its unit ("5 cm");
    // otherwise the text up to its first blank, if that leaves one.
    const qsizetype unitAt = text.indexOf(FValueUnit);
    if (unitAt >= 2) {
        qsizetype first = 0;
        qsizetype last = unitAt;
        while (first < last && IsBlankOrControl(text[first]))
            ++first;
        while (last > first && IsBlankOrControl(text[last - 1]))
            --last;
        return text.mid(first, last - first);
    }
    const qsizetype blankAt = text.indexOf(u' ');
    if (blankAt >= 1)
        return text.left(blankAt);
    return text;
}

bool TBMSpinEdit::ParseText(const QString &text, long double &value) const
{
    const QString number = StripUnit(text);
    if (number.isEmpty() || number == u"-") {
        value = 0;
        return true;
    }
    // Blanks go; any character that is neither a digit, "-" nor the decimal
    // symbol reads as the decimal symbol ("5,5" -> "5.5", "1e3" -> "1.3").
    const char symbol = DecimalSymbol();
    std::string cleaned;
    cleaned.reserve(std::size_t(number.size()) + 2);
    for (const QChar c : number) {
        if (c == u' ')
            continue;
        if (IsDigit(c) || c == u'-')
            cleaned += char(c.unicode());
        else
            cleaned += symbol;
    }
    if (cleaned.empty())
        return false;
    if (cleaned.front() == symbol)
        cleaned.insert(cleaned.begin(), '0');
    if (cleaned.back() == symbol)
        cleaned += '0';
    return TextToExtended(cleaned, value);
}

double TBMSpinEdit::ClampValue(double value) const
{
    if (FMinValue == FMaxValue)
        return value;
    return std::min(FMaxValue, std::max(FMinValue, value));
}

double TBMSpinEdit::Value()
{
    if (text().isEmpty()) {
        WriteText(FormatValue(0));
        return 0;
    }
    long double parsed = 0;
    // A number beyond the range of a double (400 typed digits) is as
    // unreadable as a letter: kept, it would make every repaint fail.
    if (!ParseText(text(), parsed) || !std::isfinite(RoundToDouble(parsed))) {
        const double minValue = FMinValue;
        WriteText(FormatValue(minValue));
        return minValue;
    }
    return double(parsed);
}

void TBMSpinEdit::SetValue(double value)
{
    const double old = Value();
    WriteText(FormatValue(ClampValue(value)));
    if (value != old) {
        FGauge->Repaint();
        if (FPopup->isVisible())
            ShowPopup();
        RaiseOnChange();
    }
}

void TBMSpinEdit::WriteText(const QString &text)
{
    if (text == this->text())
        return;
    {
        // QLineEdit's own textChanged must not run the handling: it runs
        // here, so that an error unwinds through our frames only.
        const QScopedValueRollback writing(FWritingText, true);
        setText(text);
    }
    if (!FCreating)
        Change();
}

void TBMSpinEdit::Change()
{
    if (!FValueUnit.isEmpty()) {
        const QString number = StripUnit(text());
        if (!number.isEmpty() && IsDigit(number.back())) {
            // Put the unit back after typing, without moving the caret.
            const int caret = cursorPosition();
            SetValue(Value());
            setCursorPosition(caret);
        }
    }
    FGauge->Repaint();
    RaiseOnChange();
}

void TBMSpinEdit::RaiseOnChange()
{
    if (Loading())
        return;
    // A handler may write this box from inside its own notification. A rule
    // it can never satisfy (the neutral line held at or below a typed
    // negative thickness, under its lower bound of 0) would nest until the
    // stack ran out; well past any depth a real rule needs, the run ends as
    // an error that the error box reports, and the program goes on.
    if (FNotifyDepth >= kMaxNestedNotifications)
        throw std::runtime_error("Stack overflow");
    const QScopedValueRollback depth(FNotifyDepth, FNotifyDepth + 1);
    emit OnChange(this);
}

// ---- stepping ----

void TBMSpinEdit::StepClick(TStepDirection direction)
{
    setFocus(Qt::OtherFocusReason);
    // Sums and bounds in extended precision, each read parsing the text
    // afresh, so rounding never accumulates beyond the shown digits.
    const long double increment = FIncrement;
    if (direction == TStepDirection::Up) {
        SetValue(RoundToDouble(Value() + increment));
        if (!(Value() < FMaxValue - increment))
            SetValue(FMaxValue);
    } else {
        if (Value() <= FMinValue + increment)
            SetValue(FMinValue);
        else
            SetValue(RoundToDouble(Value() - increment));
    }
    if (FAutoSelect && !LeftButtonHeld())
        selectAll();
    FGauge->Repaint();
}

void TBMSpinEdit::ArrowPressed(QToolButton *button, TStepDirection direction)
{
    platform::Guarded([&] {
        try {
            StepClick(direction);
        } catch (...) {
            // Stop the auto-repeat before the error box opens its own loop,
            // or the held arrow would keep stepping into further errors.
            button->setDown(false);
            throw;
        }
    });
}

// ---- layout ----

int TBMSpinEdit::ClientOrigin() const
{
    return hasFrame() ? kBorder : 0;
}

int TBMSpinEdit::MinimumHeight() const
{
    return SpinMinimumHeight(
        QFontMetrics(font()).height(), QFontMetrics(QApplication::font()).height(), FGuageHeight);
}

void TBMSpinEdit::UpdateMinimumHeight()
{
    setMinimumHeight(MinimumHeight());
}

QSize TBMSpinEdit::sizeHint() const
{
    return QSize(QLineEdit::sizeHint().width(), MinimumHeight());
}

QSize TBMSpinEdit::minimumSizeHint() const
{
    return QSize(QLineEdit::minimumSizeHint().width(), MinimumHeight());
}

void TBMSpinEdit::ArrangeChildren()
{
    const int origin = ClientOrigin();
    const TSpinLayout layout = SpinLayout(width(), height(), FGuageHeight, FTrackBarEnabled);
    FButtonPanel->setGeometry(NonNegative(layout.ButtonPanel.translated(origin, origin)));
    FUpDown->setGeometry(NonNegative(layout.Arrows));
    const int upHeight = std::max(0, layout.Arrows.height() / 2);
    FUpButton->setGeometry(0, 0, layout.Arrows.width(), upHeight);
    FDownButton->setGeometry(
        0, upHeight, layout.Arrows.width(), std::max(0, layout.Arrows.height() - upHeight));
    if (FTrackBarEnabled)
        FPopupButton->setGeometry(NonNegative(layout.PopupButton));
    FGauge->setGeometry(NonNegative(layout.Gauge.translated(origin, origin)));

    // The text runs under the panel, as wide as the box, so a long number
    // keeps its leading digits in view; it only stays clear of the strip.
    const int clientHeight = height() - 2 * origin;
    setTextMargins(0, 0, 0, std::max(0, clientHeight - layout.Gauge.top()));
}

void TBMSpinEdit::resizeEvent(QResizeEvent *event)
{
    ArrangeChildren();
    QLineEdit::resizeEvent(event);
}

void TBMSpinEdit::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        UpdateMinimumHeight();
        break;
    case QEvent::ReadOnlyChange:
        setCursor(Qt::ArrowCursor); // QLineEdit puts its I-beam back
        break;
    default:
        break;
    }
    QLineEdit::changeEvent(event);
}

// ---- keyboard, focus, clipboard ----

void TBMSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->accept(); // consumed: nothing after us sees the key
        const TStepDirection direction
            = event->key() == Qt::Key_Up ? TStepDirection::Up : TStepDirection::Down;
        platform::Guarded([&] { StepClick(direction); });
        return;
    }
    if ((event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) && !PasteAllowed()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TBMSpinEdit::focusInEvent(QFocusEvent *event)
{
    // Entering the box selects its text, unless a click into the text is
    // placing the caret. Window activation and a closing context menu give
    // the focus back without entering the box anew.
    const Qt::FocusReason reason = event->reason();
    if (FAutoSelect && !LeftButtonHeld() && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::ActiveWindowFocusReason)
        selectAll();
    QLineEdit::focusInEvent(event);
}

void TBMSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the box brings a typed value back into range; a context menu
    // or another window taking over for a while is not leaving it.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        platform::Guarded([this] {
            const double value = Value();
            const double clamped = ClampValue(value);
            if (clamped != value)
                SetValue(clamped);
        });
    }
    QLineEdit::focusOutEvent(event);
}

void TBMSpinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // QLineEdit names its entries by their (translated) captions only, each
    // followed by a tab and its shortcut.
    const QString cutCaption = QLineEdit::tr("Cu&t");
    const QString pasteCaption = QLineEdit::tr("&Paste");
    for (QAction *action : menu->actions()) {
        const QString caption = action->text().section(u'\t', 0, 0);
        if (caption != cutCaption && caption != pasteCaption)
            continue;
        action->setObjectName(
            caption == cutCaption ? QStringLiteral("edit-cut") : QStringLiteral("edit-paste"));
        if (!PasteAllowed()) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TBMSpinEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FLeftDown = true;
    QLineEdit::mousePressEvent(event);
}

void TBMSpinEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FLeftDown = false;
    // The middle button pastes the selection on X11: a paste like any other.
    if (event->button() == Qt::MiddleButton && !PasteAllowed()) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TBMSpinEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!PasteAllowed()) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TBMSpinEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!PasteAllowed()) {
        event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void TBMSpinEdit::dropEvent(QDropEvent *event)
{
    if (!PasteAllowed()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

// ---- the track-bar popup ----

void TBMSpinEdit::ApplyOrientation()
{
    const bool vertical = FTrackBarOrientation == trVertical;
    FPopupButton->SetGlyph(PopupGlyph(FTrackBarOrientation));
    FPopup->SetOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    if (vertical)
        FPopup->SetSize(FPopupThickness, FTrackBarWidth);
    else
        FPopup->SetSize(FTrackBarWidth, FPopupThickness);
}

void TBMSpinEdit::PopupButtonMouseDown(Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton)
        return;
    FDownPoint = globalPos;
    // Below the button: to its right for a vertical track, under it for a
    // horizontal one. PopupShown then slides it along the track axis.
    const QPoint buttonTopLeft = FPopupButton->mapToGlobal(QPoint(0, 0));
    const int top = buttonTopLeft.y() + FPopupButton->height();
    const int left
        = FTrackBarOrientation == trVertical ? buttonTopLeft.x() + FPopupButton->width() : buttonTopLeft.x();
    FPopup->move(left, top);
    ShowPopup();
}

void TBMSpinEdit::ShowPopup()
{
    TBMTrackBar *trackBar = FPopup->TrackBar();
    // The track bar's own vertical orientation already has its maximum at
    // the top, so one position serves both orientations.
    trackBar->setValue(TrackPosition(Value(), FMinValue, FMaxValue));
    if (FTrackBarOrientation == trVertical)
        FPopup->SetSize(FPopup->width(), FTrackBarWidth);
    else
        FPopup->SetSize(FTrackBarWidth, FPopup->height());
    setFocus(Qt::OtherFocusReason);
    deselect();
    if (!FPopup->isVisible())
        PopupShown();
}

void TBMSpinEdit::PopupShown()
{
    // The thumb's centre goes under the press point along the track axis.
    const QRect thumb = FPopup->ThumbRect(FPopup->TrackBar()->value());
    QPoint at = FPopup->pos();
    if (FTrackBarOrientation == trVertical)
        at.setY(FDownPoint.y() - thumb.top() - thumb.height() / 2);
    else
        at.setX(FDownPoint.x() - thumb.left() - thumb.width() / 2);
    FPopup->move(at);
    FPopup->show();
    FPopupButton->setDown(true); // stays down while the popup is open
}

void TBMSpinEdit::PopupButtonMouseMove(QPoint globalPos)
{
    if (!FPopup->isVisible())
        return;
    TBMTrackBar *trackBar = FPopup->TrackBar();
    const QPoint origin = trackBar->mapToGlobal(QPoint(0, 0));
    const QPoint low = trackBar->ThumbRect(trackBar->minimum()).center();
    const QPoint high = trackBar->ThumbRect(trackBar->maximum()).center();
    const std::optional<double> value = FTrackBarOrientation == trVertical
        ? TrackPointerValue(
            globalPos.y() - origin.y(), low.y(), high.y(), FMinValue, FMaxValue, FGauge->GaugeIncrement())
        : TrackPointerValue(
            globalPos.x() - origin.x(), low.x(), high.x(), FMinValue, FMaxValue, FGauge->GaugeIncrement());
    if (value)
        SetValue(*value);
}

void TBMSpinEdit::PopupButtonMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    FPopup->hide();
    FPopupButton->setDown(false);
    FPopupButton->update();
    if (FAutoSelect && !LeftButtonHeld())
        selectAll();
}

} // namespace vardel
