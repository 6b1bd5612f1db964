// The program's hints: Qt's own tool tips are switched off and replaced by
// this controller, installed as an application-wide event filter.
//
// When the pointer comes onto a control that has a hint (its toolTip(), or
// that of the nearest control containing it) and whose hint switch is on
// (vardel::ShowHint, for it and every control containing it), the hint shows
// after HintPause ms, or after HintShortPause ms when a hint is already
// showing; it hides again HintHidePause ms later. Moving to another control
// starts over; leaving all hinted controls, a click or a key cancels it. The
// hint window's background is clInfoBk.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QLabel;
class QWidget;

namespace vardel {

class THintController : public QObject
{
    Q_OBJECT
public:
    static constexpr int HintPause = 500;
    static constexpr int HintShortPause = 0;
    static constexpr int HintHidePause = 2500;

    explicit THintController(QObject *parent = nullptr);
    ~THintController() override;

    // The process-wide switch; off hides a showing hint.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);

    // The top-left corner of a hint of `size` for the pointer at `pointer`,
    // inside `available` (the usable area of the screen under the pointer):
    // below the pointer's arrow, pushed left at the right edge, above the
    // pointer at the bottom edge, and never past the left or top edge.
    //   pointer (100, 100), 80 x 20, screen 0,0 1280 x 1024 -> (100, 120)
    //   pointer (1250, 100), 80 x 20, same screen           -> (1200, 120)
    //   pointer (100, 1010), 80 x 20, same screen           -> (100, 990)
    static QPoint HintPosition(QPoint pointer, QSize size, const QRect &available);

    // The control whose hint the pointer over `widget` shows, or nullptr.
    static QWidget *HintControl(QWidget *widget);

    // The pointer has come to `widget` at global position `pointer`.
    void PointerOver(QWidget *widget, const QPoint &pointer);
    void Cancel();

    QWidget *CurrentControl() const { return FControl; }
    bool ShowTimerActive() const { return FShowTimer.isActive(); }
    int ShowTimerInterval() const { return FShowTimer.interval(); }
    bool HintShowing() const;
    QString ShownText() const;
    QWidget *HintWindow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowHintNow();
    // Stops both timers and hides the hint; the current control stays.
    void StopAndHide();

    bool FEnabled = true;
    QPointer<QWidget> FControl;
    QPoint FPointer;
    QTimer FShowTimer;
    QTimer FHideTimer;
    QLabel *FWindow = nullptr;
    quint64 FEnters = 0; // Enter events seen, to tell a bare-container move
};

} // namespace vardel
