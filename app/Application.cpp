#include "app/Application.h"

#include "model/fpu.h"
#include "ui/Artwork.h"
#include "ui/SurveyOpener.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QEvent>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace vardel {

namespace {

QString className(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

// Runs `action` once, queued, after `window`'s first paint: the rest of
// that paint pass completes first.
class TAfterFirstPaint : public QObject
{
public:
    TAfterFirstPaint(QWidget *window, std::function<void()> action)
        : FAction(std::move(action))
    {
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && FAction) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(FAction, {}));
        }
        return false;
    }

private:
    std::function<void()> FAction;
};

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : TGuardedApplication(argc, argv)
{
    // The main window's drawing decodes on another core while the fonts load.
    PrefetchPicture(QStringLiteral("Image1"));
    setQuitOnLastWindowClosed(false); // the main window's close ends the program
    SetTitle(QString::fromLatin1(kApplicationTitle));
    setDesktopFileName(QStringLiteral("metodo_vardel")); // app/metodo_vardel.desktop
    InstallEmbeddedFonts();
    // The error box in the windows' own face and size.
    platform::SetErrorBoxFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, false));
    setWindowIcon(ApplicationIcon());
    installEventFilter(&FHints);
    FHints.SetEnabled(true);
}

TApplication::~TApplication()
{
    removeEventFilter(&FHints);
}

QString TApplication::Title() const
{
    return platform::ApplicationTitle();
}

void TApplication::SetTitle(const QString &title)
{
    platform::SetApplicationTitle(title);
}

int RunMessageLoop()
{
    TForm *main = MainForm();
    if (!main)
        return 0;
    SetTerminationHandler([] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const bool exitAfterFirstPaint
        = qEnvironmentVariable("VARDEL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1");
    const TAfterFirstPaint firstPaint(exitAfterFirstPaint ? main : nullptr, [] { RequestTermination(); });
    main->show();
    // A window manager gives the first window the keyboard; without one
    // (kiosk set-ups, a bare X server) nothing would, and keys would reach
    // the window only while the pointer is over it.
    platform::ActivateWindow(main);
    const int code = Terminated() ? 0 : QCoreApplication::exec();
    SetTerminationHandler({});
    return code;
}

QString StartupErrorText(const std::exception &error, const QString &module)
{
    const QString message = QString::fromLocal8Bit(error.what());
    const QString period
        = !message.isEmpty() && !message.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString();
    // The faulting address is not known portably; the offset stays zero.
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5\n")
        .arg(className(error), module, QStringLiteral("00000000"), message, period);
}

int StartApplication(int argc, char **argv)
{
    InitFloatingPoint();
    platform::ApplyLocaleDecimalSymbol();
    TApplication application(argc, argv);
    // A start that fails before the main window took its drawing leaves the
    // decoding to finish before the application object goes.
    const auto dropPicture = qScopeGuard([] { DropPrefetchedPicture(); });

    // The windows go before the application object does, and the main
    // window setting with them.
    std::unique_ptr<TForm1> mainWindow;
    std::unique_ptr<TForm2> aboutWindow;
    const auto forgetMainForm = qScopeGuard([] { SetMainForm(nullptr); });
    const auto startupError = [](const std::exception &error) {
        platform::ShowErrorBox(QStringLiteral("Application Error"),
            StartupErrorText(error, QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    };
    try {
        TForm1 *createdMain = nullptr;
        CreateWindowObject(createdMain);
        mainWindow.reset(createdMain);
    } catch (const std::exception &error) {
        startupError(error);
        return 1;
    }
    // The About window comes second, right after the main window's first
    // paint, which does not need it: the main window shows sooner, and the
    // About window is there before anything can ask for it. A program that
    // is already ending creates none; a failure ends the program as one
    // before the loop does.
    const TAfterFirstPaint createAbout(mainWindow.get(), [&] {
        if (Terminated())
            return;
        try {
            TForm2 *createdAbout = nullptr;
            CreateWindowObject(createdAbout);
            aboutWindow.reset(createdAbout);
            mainWindow->SetAboutWindow(aboutWindow.get());
        } catch (const std::exception &error) {
            startupError(error);
            QCoreApplication::exit(1);
        }
    });

    // Survey files: Ctrl+O and drops on the main window, and the files named
    // on the command line, opened once the loop runs.
    TSurveyOpener surveys(mainWindow.get());
    const QStringList files = QCoreApplication::arguments().mid(1);
    // For tests of the whole program: with VARDEL_OPEN_AND_EXIT=1 the files
    // are opened in the application's loop without the main window, error
    // boxes go to standard error, and the exit code says whether the survey
    // window opened them.
    if (qEnvironmentVariable("VARDEL_OPEN_AND_EXIT") == QLatin1String("1")) {
        platform::SetErrorBoxHook([](const QString &caption, const QString &text) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        });
        QTimer::singleShot(0, &surveys, [&surveys, files] {
            surveys.Open(files, [](bool opened) { QCoreApplication::exit(opened ? 0 : 1); });
        });
        const int code = QCoreApplication::exec();
        surveys.HideSurveyWindow();
        return code;
    }
    if (!files.isEmpty())
        QTimer::singleShot(0, &surveys, [&surveys, files] { surveys.Open(files); });

    const int code = RunMessageLoop();

    // Exit processing: hide the windows and switch hints off; the windows
    // and then the application object go as the scopes end.
    surveys.HideSurveyWindow();
    if (aboutWindow)
        aboutWindow->hide();
    mainWindow->hide();
    application.Hints().SetEnabled(false);
    return code;
}

} // namespace vardel
