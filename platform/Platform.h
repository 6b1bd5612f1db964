// The program's only door to the desktop: the error box, the shell's "open",
// the locale's decimal symbol, the temporary directory and the error sink that
// keeps exceptions out of Qt's event loop. Tests replace the desktop with the
// hooks, so no real message box or viewer ever appears under test.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <exception>
#include <functional>

namespace vardel::platform {

// A modal message box with a stop icon and an OK button. Once it closes, the
// window that was active before it is active again, with the keyboard focus
// where it was (ActivateWindow).
void ShowErrorBox(const QString &caption, const QString &text);

// The font of the error box; the program sets its windows' font here, so the
// box reads like the rest of it. Unset, the box keeps the desktop's font.
void SetErrorBoxFont(const QFont &font);

// Raises a shown window and makes it the active one on any desktop: where no
// window manager answers the request (kiosk set-ups, a bare X server, some
// tiling desktops), the application makes it active on its own side, so that
// focus changes (Tab, a box's check on leaving) still happen. `focus`, when
// given, still in that window and able to take it, gets the keyboard focus.
void ActivateWindow(QWidget *window, QWidget *focus = nullptr);

// Asks the desktop to open a file path or a URL ("mailto:...", "https://...").
// The desktop's answer is not examined; an empty target opens nothing.
void ShellOpen(const QString &target);

using ErrorBoxHook = std::function<void(const QString &caption, const QString &text)>;
using ShellOpenHook = std::function<void(const QString &target)>;
void SetErrorBoxHook(ErrorBoxHook hook); // an empty hook restores the real desktop
void SetShellOpenHook(ShellOpenHook hook);

// The text an error box shows for an error message: "." is appended when the
// last character sorts after "." ("Floating point overflow" -> "Floating point
// overflow.", "Stream write error." and "(x)" stay as they are).
QString WithClosingPeriod(const QString &message);

// The application's title: the caption of every error box. Kept here rather
// than as Qt's application display name, which X11 would append to the
// caption of every other window ("About... — Vardel Davuzi 2004").
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Shows an error that escaped a handler: the application's title as caption,
// the message with its closing period. The program goes on.
void ReportError(const QString &message);

// Called inside a catch block: reports the exception being handled, its
// what() for a std::exception, "Unknown error" for anything else.
void ReportCurrentException() noexcept;

// Runs one handler at a place where Qt's widget code calls into ours (a slot
// connected to a widget's signal, an event handler override). An error that
// escapes the handler ends there, in ReportError: Qt's widget library is not
// built for exceptions passing through it. Our own frames in between unwind
// as usual, so the failed handler's remaining steps are lost, nested ones too.
template <class Handler> void Guarded(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        ReportCurrentException();
    }
}

// The locale's decimal symbol: its one character, or '.' when the locale's
// symbol is longer than one character or not 8-bit.
char LocaleDecimalSymbol();

// Reads the locale's decimal symbol and hands it to the number text routines.
void ApplyLocaleDecimalSymbol();

// The directory for temporary files as the bytes the environment holds: TEMP
// when set and not empty, otherwise TMPDIR when set and not empty, otherwise
// /tmp. The bytes are not decoded, so a name that is not valid UTF-8 still
// reaches the file system unchanged ("/tmp/lat\xe9in" stays 0xE9).
QByteArray TempDirectory();

// The ShellOpen target for a local file given as the bytes the file system
// uses: the path itself when it reads as text and back unchanged, otherwise a
// percent-encoded file URL that keeps every byte.
//   "/tmp/4711Doc1.pdf"          -> "/tmp/4711Doc1.pdf"
//   "/tmp/lat\xe9in/4711Doc1.pdf" -> "file:///tmp/lat%E9in/4711Doc1.pdf"
QString LocalFileTarget(const QByteArray &path);

// The application object of the program and of the widget tests: every
// exception that escapes an event handler ends in ReportError, never in Qt's
// event loop, and a locale change re-reads the decimal symbol.
class TGuardedApplication : public QApplication
{
    Q_OBJECT
public:
    TGuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool event(QEvent *event) override;
};

} // namespace vardel::platform
