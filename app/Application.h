// The process around the windows: start-up order, the application object,
// window creation, the message loop and the end of the program.
//
// Start-up: floating-point set-up, the locale's decimal symbol, the
// application object (title "Vardel Davuzi 2004", icon, hints), the main
// window TForm1, the message loop, and the About window TForm2 right after the
// main window's first paint (which does not need it). An error that escapes
// an event handler goes to the error box and the program goes on; an error
// while the windows are being created shows the "Application Error" box and
// ends the process with exit code 1. Closing the main window ends it with 0.
#pragma once

#include "app/Hints.h"
#include "platform/Platform.h"
#include "ui/Forms.h"

#include <QString>
#include <exception>

namespace vardel {

class TForm1;
class TForm2;

inline constexpr const char *kApplicationTitle = "Vardel Davuzi 2004";

class TApplication : public platform::TGuardedApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    QString Title() const;
    void SetTitle(const QString &title);

    THintController &Hints() { return FHints; }

private:
    THintController FHints;
};

// Creates one window object, stores it in `variable` and makes it the main
// window when there is none yet, creating its platform window at once. When
// creation fails the variable is left empty and the error passes on.
template <class Window> void CreateWindowObject(Window *&variable);

// Shows the main window and runs the loop until the main window closes.
// With VARDEL_EXIT_AFTER_FIRST_PAINT=1 in the environment the loop ends right
// after the main window's first paint (for the start-up benchmark).
int RunMessageLoop();

// The text of the "Application Error" box for an error during start-up:
// "Exception <class> in module <module> at <address>.\n<message>[.]\n".
QString StartupErrorText(const std::exception &error, const QString &module);

// The whole program; returns the process exit code.
int StartApplication(int argc, char **argv);

template <class Window> void CreateWindowObject(Window *&variable)
{
    variable = nullptr;
    auto *window = new Window();
    variable = window;
    if (!MainForm()) {
        SetMainForm(window);
        window->winId();
    }
}

} // namespace vardel
