#include "ui/Forms.h"

#include "platform/Platform.h"
#include "ui/BitBtn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QVariant>
#include <stdexcept>

namespace vardel {

namespace {

const char *const kShowHintProperty = "vardelShowHint";

QPointer<TForm> &mainForm()
{
    static QPointer<TForm> form;
    return form;
}

bool &terminated()
{
    static bool flag = false;
    return flag;
}

TerminationHandler &terminationHandler()
{
    static TerminationHandler handler;
    return handler;
}

bool canTakeFocus(const TForm *form, const QWidget *control)
{
    return control->isVisibleTo(form) && control->isEnabled();
}

bool isPlainKey(const QKeyEvent *event)
{
    return (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
}

TForm::~TForm()
{
    if (FModalLoop)
        FModalLoop->exit();
}

void TForm::SetModalResult(int result)
{
    FModalResult = result;
    if (FModalLoop && result != mrNone)
        FModalLoop->exit();
}

TBitBtn *TForm::DefaultButton() const
{
    for (TBitBtn *button : findChildren<TBitBtn *>())
        if (button->Default() && canTakeFocus(this, button))
            return button;
    return nullptr;
}

TBitBtn *TForm::CancelButton() const
{
    for (TBitBtn *button : findChildren<TBitBtn *>())
        if (button->Cancel() && canTakeFocus(this, button))
            return button;
    return nullptr;
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (!isPlainKey(event) || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)) {
        QWidget::keyPressEvent(event);
        return;
    }
    QAbstractButton *target = nullptr;
    if (key == Qt::Key_Escape) {
        target = CancelButton();
    } else if (auto *focused = qobject_cast<QPushButton *>(focusWidget())) {
        target = focused;
    } else {
        target = DefaultButton();
    }
    if (!target) {
        event->ignore();
        return;
    }
    event->accept();
    platform::Guarded([&] { target->click(); });
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (FModalLoop) {
        // The modal loop hides the window once it sees the result.
        event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    if (this == MainForm()) {
        // The window stays up until the loop reaches the request; exit
        // processing then hides everything.
        event->ignore();
        RequestTermination();
        return;
    }
    event->accept();
}

void TForm::hideEvent(QHideEvent *event)
{
    // Hidden from outside while modal (not minimised): treat it as a close.
    if (FModalLoop && !event->spontaneous() && FModalResult == mrNone)
        SetModalResult(mrCancel);
    QWidget::hideEvent(event);
}

TForm *ContainingForm(const QWidget *control)
{
    for (QWidget *widget = const_cast<QWidget *>(control); widget; widget = widget->parentWidget())
        if (auto *form = qobject_cast<TForm *>(widget))
            return form;
    return nullptr;
}

int ShowWindowModally(TForm *window)
{
    if (window->isVisible())
        throw std::runtime_error("Cannot make a visible window modal");
    if (Terminated()) {
        // No new window while the program ends.
        window->FModalResult = mrCancel;
        return mrCancel;
    }
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QPointer<QWidget> previous = QApplication::activeWindow();
    QPointer<QWidget> previousFocus = QApplication::focusWidget();
    // Without a window manager the window that opened this one need not be
    // active (keys reach it through the pointer); the keyboard then goes back
    // to the main window rather than to no window at all.
    if (!previous && MainForm() != window)
        previous = MainForm();

    // A handler may delete the window inside its loop (its destructor ends
    // the loop): from then on only the guarded pointer is read, as
    // QDialog::exec() does.
    QPointer<TForm> guarded = window;
    int result = mrCancel;
    QEventLoop loop;
    {
        // Leaves the window hidden and non-modal however the loop ends.
        const auto leaveModal = qScopeGuard([&guarded] {
            if (!guarded)
                return;
            guarded->FModalLoop = nullptr;
            guarded->hide();
            guarded->setWindowModality(Qt::NonModal);
        });
        window->FModalResult = mrNone;
        window->FModalLoop = &loop;
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        platform::ActivateWindow(window, window->focusWidget());
        if (!Terminated() && window->FModalResult == mrNone)
            loop.exec(QEventLoop::DialogExec);
        if (guarded) {
            if (guarded->FModalResult == mrNone || Terminated())
                guarded->FModalResult = mrCancel;
            result = guarded->FModalResult;
        }
    }
    if (previous)
        platform::ActivateWindow(previous, previousFocus);
    return result;
}

void CentreOnDesktop(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(
            screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

TForm *MainForm()
{
    return mainForm();
}

void SetMainForm(TForm *form)
{
    mainForm() = form;
    terminated() = false;
}

void SetTerminationHandler(TerminationHandler handler)
{
    terminationHandler() = std::move(handler);
}

void RequestTermination()
{
    terminated() = true;
    if (const auto &handler = terminationHandler())
        handler();
}

bool Terminated()
{
    return terminated();
}

void SetShowHint(QWidget *control, bool on)
{
    control->setProperty(kShowHintProperty, on);
}

bool ShowHint(const QWidget *control)
{
    const QVariant value = control->property(kShowHintProperty);
    return !value.isValid() || value.toBool();
}

} // namespace vardel
