// TBMSpinEdit: a one-line edit box that holds one floating-point number as
// its text, with an up/down arrow pair at its right edge, a button beside
// them that opens a track-bar popup while it is held, and a thin coloured
// gauge strip along its bottom edge.
//
// The text is the value: every read of Value() parses the current text and
// every write replaces it. Reading repairs text that cannot be read (empty
// text becomes the formatted 0, unreadable text the formatted MinValue), and
// that repair is a text change like any other, with its own notification.
//
// OnChange is raised twice by a write that changes text and value (first from
// the text change, inside the write, then from the write itself), once by a
// write that only re-formats the text or only changes the requested value,
// and never while the owning window applies its stored properties
// (BeginLoading/EndLoading). Handlers may read and write this or another
// spin edit; the nested notifications run to completion before the outer
// write goes on. Connect OnChange directly, never queued.
//
// Typing is never filtered; cut and paste are refused unless EditorEnabled.
// A typed value outside [MinValue, MaxValue] reads unchanged until the box
// loses the focus, when it is clamped to the nearer bound.
#pragma once

#include "controls/Color.h"

#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QString>

class QToolButton;
class QWidget;

namespace vardel {

class TBMAGauge;
class TPopupForm;
class TBMTrackBar;
class TBMPopupButton;

enum TTrackBarOrientation { trHorizontal, trVertical };

enum class TStepDirection { Up, Down };

// Where the children lie for a box of width W and height H, in the edit's
// client coordinates (inside its 2-pixel border). For the program's 65 x 28
// boxes with GuageHeight 5: panel (32, 0) 29 x 19, arrows (1, 1) 13 x 17 and
// popup button (15, 1) 13 x 17 inside the panel, gauge (0, 18) 61 x 7.
struct TSpinLayout
{
    QRect ButtonPanel;
    QRect Arrows; // in the panel
    QRect PopupButton; // in the panel; empty when the track bar is disabled
    QRect Gauge;
};
TSpinLayout SpinLayout(int width, int height, int gaugeHeight, bool trackBarEnabled);

// The least height that leaves room for the text and the gauge strip:
// fontHeight + min(systemFontHeight, fontHeight) div 4 + 4 border pixels +
// gaugeHeight + 3. Font height 13, system font 16, gauge 5 -> 28.
int SpinMinimumHeight(int fontHeight, int systemFontHeight, int gaugeHeight);

class TBMSpinEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TBMSpinEdit(QWidget *parent = nullptr);
    ~TBMSpinEdit() override;

    // Properties, in the order a window applies its stored values.
    QString ValueUnit() const { return FValueUnit; }
    void SetValueUnit(const QString &unit);
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);
    double IncrementGauge() const;
    void SetIncrementGauge(double increment);
    double GaugeAroundCenter() const;
    void SetGaugeAroundCenter(double centre);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    double GaugeMaxValue() const { return FGaugeMaxValue; }
    void SetGaugeMaxValue(double value);
    double GaugeMinValue() const { return FGaugeMinValue; }
    void SetGaugeMinValue(double value);
    double Value(); // may repair the text, which notifies
    void SetValue(double value);
    TColor GuageBeginColor() const;
    void SetGuageBeginColor(TColor colour);
    TColor GuageEndColor() const;
    void SetGuageEndColor(TColor colour);
    int TrackBarWidth() const { return FTrackBarWidth; }
    void SetTrackBarWidth(int width); // clamped to [50, 300]
    int Precision() const { return FPrecision; }
    void SetPrecision(int precision); // clamped to [-1, 6]; -1 is 4 significant digits
    TTrackBarOrientation TrackBarOrientation() const { return FTrackBarOrientation; }
    void SetTrackBarOrientation(TTrackBarOrientation orientation);
    bool TrackBarEnabled() const { return FTrackBarEnabled; }
    void SetTrackBarEnabled(bool enabled);
    int GuageHeight() const { return FGuageHeight; }
    void SetGuageHeight(int height);
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool enabled) { FEditorEnabled = enabled; }

    // Inherited from the edit control in spirit: the background colour
    // (shown as the palette's Base colour and behind the gauge bar) and
    // whether gaining the focus selects the whole text.
    TColor Color() const { return FColor; }
    void SetColor(TColor colour);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool on) { FAutoSelect = on; }

    // Bracket the application of a window's stored properties: no OnChange
    // is raised in between. Nests.
    void BeginLoading() { ++FLoading; }
    void EndLoading() { --FLoading; }
    bool Loading() const { return FLoading > 0; }

    // The number as text: fixed decimals, or 4 significant digits for
    // Precision -1, followed by " unit" when a unit is set.
    // Precision 1: 5 -> "5.0", -0.1 -> "-0.1"; Precision 2: 0 -> "0.00".
    QString FormatValue(double value) const;
    // The text without its unit ("5.0 cm" -> "5.0" for unit "cm").
    QString StripUnit(const QString &text) const;
    // Reads a text the forgiving way: blanks dropped, other stray characters
    // read as the decimal symbol ("5,5" -> 5.5, "1e3" -> 1.3, "-" -> 0).
    // False for text that stays unreadable ("1.2.3", "5-").
    bool ParseText(const QString &text, long double &value) const;
    // Into [MinValue, MaxValue]; unchanged when MinValue = MaxValue.
    double ClampValue(double value) const;

    // One step of the arrows or the Up/Down keys. Up snaps to MaxValue after
    // stepping when within one increment of it; Down snaps to MinValue
    // instead of stepping when within one increment of it.
    void StepClick(TStepDirection direction);

    int MinimumHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The track-bar popup, driven by the popup button's mouse handlers
    // (positions in screen coordinates).
    void PopupButtonMouseDown(Qt::MouseButton button, QPoint globalPos);
    void PopupButtonMouseMove(QPoint globalPos);
    void PopupButtonMouseUp(Qt::MouseButton button);
    void ShowPopup();

    // The parts, for the window's layout code and for tests.
    QWidget *ButtonPanel() const { return FButtonPanel; }
    QToolButton *UpButton() const { return FUpButton; }
    QToolButton *DownButton() const { return FDownButton; }
    QToolButton *PopupButton() const;
    TBMAGauge *Gauge() const { return FGauge; }
    TPopupForm *Popup() const { return FPopup; }
    TBMTrackBar *TrackBar() const;

    // The gauge's range: GaugeMinValue..GaugeMaxValue, or MinValue..MaxValue
    // while both gauge bounds are 0.
    double GaugeLow() const;
    double GaugeHigh() const;

    // True while the left mouse button is held on the edit itself (not on
    // its arrows, popup button or gauge): a click into the text then places
    // the caret instead of selecting everything.
    bool LeftButtonHeld() const { return FLeftDown; }

signals:
    void OnChange(vardel::TBMSpinEdit *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TBMAGauge;
    friend class TBMPopupButton;

    bool PasteAllowed() const { return FEditorEnabled && !isReadOnly(); }
    void WriteText(const QString &text);
    void Change();
    void RaiseOnChange(); // OnChange, unless loading; bounded nesting
    void ArrangeChildren();
    void ApplyColor();
    void ApplyOrientation();
    void PopupShown();
    void ArrowPressed(QToolButton *button, TStepDirection direction);
    void UpdateMinimumHeight();
    int ClientOrigin() const;

    QWidget *FButtonPanel = nullptr;
    QWidget *FUpDown = nullptr;
    QToolButton *FUpButton = nullptr;
    QToolButton *FDownButton = nullptr;
    TBMPopupButton *FPopupButton = nullptr;
    TBMAGauge *FGauge = nullptr;
    TPopupForm *FPopup = nullptr;

    QString FValueUnit;
    double FIncrement = 1.0;
    double FMaxValue = 100.0;
    double FMinValue = 0.0;
    double FGaugeMaxValue = 0.0;
    double FGaugeMinValue = 0.0;
    int FTrackBarWidth = 150;
    int FPrecision = 2;
    TTrackBarOrientation FTrackBarOrientation = trHorizontal;
    bool FTrackBarEnabled = true;
    int FGuageHeight = 5;
    bool FEditorEnabled = false;
    bool FAutoSelect = true;
    TColor FColor = clWindow;

    int FLoading = 0;
    int FNotifyDepth = 0; // OnChange runs of this box now on the stack
    static constexpr int kMaxNestedNotifications = 64;
    bool FCreating = true; // the constructor's own writes are no text change
    bool FWritingText = false;
    bool FLeftDown = false; // left button pressed on the edit and not yet released
    int FPopupThickness = 35;
    QPoint FDownPoint;
};

} // namespace vardel
