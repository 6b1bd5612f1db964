// The program's windows: the base class of the main window and the About
// window, modal showing, the main window that ends the program, and each
// control's own hint switch.
//
// Keys: Enter (no Shift, Ctrl or Alt) clicks the focused push button, or the
// window's Default TBitBtn when the focus is on anything else; Escape clicks the
// first Cancel TBitBtn (creation order, depth first) that can take the focus.
// Keys reach the window only when the focused control ignores them, so a text
// box that uses Escape itself keeps it.
//
// Closing: a window shown modally gets the modal result mrCancel and hides;
// closing the main window (SetMainForm) ends the program; any other window
// just hides.
#pragma once

#include <QWidget>
#include <functional>

class QEventLoop;

namespace vardel {

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

class TBitBtn;

class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // A non-zero modal result set while the window is shown modally ends its
    // modal loop once the current event (a click and its handler) is done.
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);
    bool IsShownModally() const { return FModalLoop != nullptr; }

    // True between BeginLoading() and EndLoading(), while a window applies its
    // stored layout: no handler runs and buttons keep their stored captions.
    bool Loading() const { return FLoading > 0; }
    void BeginLoading() { ++FLoading; }
    void EndLoading() { --FLoading; }

    // The button Enter clicks when the focus is not on a push button, and the
    // one Escape clicks; nullptr when none can take the focus.
    TBitBtn *DefaultButton() const;
    TBitBtn *CancelButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend int ShowWindowModally(TForm *window);

    int FModalResult = mrNone;
    int FLoading = 0;
    QEventLoop *FModalLoop = nullptr;
};

// The TForm that contains a control, or nullptr.
TForm *ContainingForm(const QWidget *control);

// Shows a hidden window with every other window of the program blocked and
// returns its modal result once it closes. The window that was active
// before it, or the main window when none was, is then active again with the
// keyboard focus where it was. Throws
// std::runtime_error("Cannot make a visible window modal") when the window is
// already visible. When the program ends meanwhile, or a handler deletes the
// window inside its loop, the result is mrCancel.
int ShowWindowModally(TForm *window);

// Moves a window so that its centre is the centre of the desktop: the area
// of the primary screen that windows may use (without panels and docks).
// Both windows use this one rule; the whole virtual desktop would put a window
// across the seam between two monitors, and on one monitor it differs only
// by the panels.
void CentreOnDesktop(QWidget *window);

// The window whose closing ends the program; the shell sets it to the first
// window it creates. Setting it clears Terminated().
TForm *MainForm();
void SetMainForm(TForm *form);

// Marks the program as terminating and runs the termination handler, which
// the shell sets to post the end of its message loop (so the current handler
// finishes first). Without a handler (tests) only the mark is set.
using TerminationHandler = std::function<void()>;
void SetTerminationHandler(TerminationHandler handler);
void RequestTermination();
bool Terminated();

// Each control's own hint switch, on by default. The hint text is the
// control's toolTip(); the application's hint machinery shows it only while
// the switch is on for the control and for every control that contains it.
void SetShowHint(QWidget *control, bool on);
bool ShowHint(const QWidget *control);

} // namespace vardel
