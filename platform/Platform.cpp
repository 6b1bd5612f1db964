#include "platform/Platform.h"

#include "model/number_text.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <exception>
#include <optional>

namespace vardel::platform {

namespace {

ErrorBoxHook &errorBoxHook()
{
    static ErrorBoxHook hook;
    return hook;
}

std::optional<QFont> &errorBoxFont()
{
    static std::optional<QFont> font;
    return font;
}

ShellOpenHook &shellOpenHook()
{
    static ShellOpenHook hook;
    return hook;
}

QUrl targetUrl(const QString &target)
{
    // "mailto:a@b", "https://..." carry a scheme; anything else is a file path.
    // One letter before the colon would be a drive, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(target).hasMatch())
        return QUrl(target);
    return QUrl::fromLocalFile(target);
}

} // namespace

void ShowErrorBox(const QString &caption, const QString &text)
{
    if (const auto &hook = errorBoxHook()) {
        hook(caption, text);
        return;
    }
    const QPointer<QWidget> previous = QApplication::activeWindow();
    const QPointer<QWidget> previousFocus = QApplication::focusWidget();
    {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, previous);
        box.setWindowModality(Qt::ApplicationModal);
        if (errorBoxFont())
            box.setFont(*errorBoxFont());
        // Some desktop styles put a small stock picture on OK, scaled and
        // soft; the box's own stop icon says enough.
        box.button(QMessageBox::Ok)->setIcon(QIcon());
        box.exec();
    }
    if (previous)
        ActivateWindow(previous, previousFocus);
}

void SetErrorBoxFont(const QFont &font)
{
    errorBoxFont() = font;
}

void ActivateWindow(QWidget *window, QWidget *focus)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    // The window manager's answer, if any, comes later as an event; without
    // one, Qt would keep a window it does not know as active from every focus
    // change.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

void ShellOpen(const QString &target)
{
    if (const auto &hook = shellOpenHook()) {
        hook(target);
        return;
    }
    if (target.isEmpty())
        return;
    QDesktopServices::openUrl(targetUrl(target));
}

void SetErrorBoxHook(ErrorBoxHook hook)
{
    errorBoxHook() = std::move(hook);
}
void SetShellOpenHook(ShellOpenHook hook)
{
    shellOpenHook() = std::move(hook);
}

QString WithClosingPeriod(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

static QString &applicationTitle()
{
    static QString title;
    return title;
}

QString ApplicationTitle()
{
    return applicationTitle();
}
void SetApplicationTitle(const QString &title)
{
    applicationTitle() = title;
}

void ReportError(const QString &message)
{
    ShowErrorBox(ApplicationTitle(), WithClosingPeriod(message));
}

void ReportCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::exception &error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
}

char LocaleDecimalSymbol()
{
    const QString symbol = QLocale::system().decimalPoint();
    if (symbol.size() != 1 || symbol.front().unicode() > 0xFF)
        return '.';
    return char(symbol.front().unicode());
}

void ApplyLocaleDecimalSymbol()
{
    SetDecimalSymbol(LocaleDecimalSymbol());
}

QByteArray TempDirectory()
{
    for (const char *name : { "TEMP", "TMPDIR" }) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value;
    }
    return QByteArrayLiteral("/tmp");
}

QString LocalFileTarget(const QByteArray &path)
{
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) == path)
        return text;
    return QString::fromLatin1(QByteArrayLiteral("file://") + path.toPercentEncoding("/"));
}

TGuardedApplication::TGuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
    }
    return true;
}

bool TGuardedApplication::event(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        ApplyLocaleDecimalSymbol();
    return QApplication::event(event);
}

} // namespace vardel::platform
