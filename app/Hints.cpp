#include "app/Hints.h"

#include "controls/Color.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace vardel {

namespace {

// How far below the pointer the hint starts: the visible height of the arrow
// cursor's image on the desktops we know.
constexpr int kCursorHeight = 20;

} // namespace

THintController::THintController(QObject *parent)
    : QObject(parent)
{
    FShowTimer.setSingleShot(true);
    FHideTimer.setSingleShot(true);
    FHideTimer.setInterval(HintHidePause);
    connect(&FShowTimer, &QTimer::timeout, this, &THintController::ShowHintNow);
    connect(&FHideTimer, &QTimer::timeout, this, [this] {
        if (FWindow)
            FWindow->hide();
    });
}

THintController::~THintController()
{
    delete FWindow;
}

void THintController::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    FEnabled = on;
    if (!on)
        Cancel();
}

QPoint THintController::HintPosition(QPoint pointer, QSize size, const QRect &available)
{
    QPoint at = pointer + QPoint(0, kCursorHeight);
    if (at.x() + size.width() > available.x() + available.width())
        at.setX(available.x() + available.width() - size.width());
    if (at.y() + size.height() > available.y() + available.height())
        at.setY(pointer.y() - size.height()); // no room below the arrow: above the pointer
    at.setX(std::max(at.x(), available.x()));
    at.setY(std::max(at.y(), available.y()));
    return at;
}

QWidget *THintController::HintControl(QWidget *widget)
{
    for (QWidget *control = widget; control; control = control->parentWidget()) {
        if (!ShowHint(control))
            return nullptr;
        if (!control->toolTip().isEmpty())
            return control;
        if (control->isWindow())
            break;
    }
    return nullptr;
}

void THintController::PointerOver(QWidget *widget, const QPoint &pointer)
{
    FPointer = pointer;
    QWidget *control = FEnabled ? HintControl(widget) : nullptr;
    if (control == FControl)
        return;
    const bool showing = HintShowing();
    FControl = control;
    StopAndHide();
    if (control)
        FShowTimer.start(showing ? HintShortPause : HintPause);
}

void THintController::Cancel()
{
    FControl = nullptr;
    StopAndHide();
}

void THintController::StopAndHide()
{
    FShowTimer.stop();
    FHideTimer.stop();
    if (FWindow)
        FWindow->hide();
}

bool THintController::HintShowing() const
{
    return FWindow && FWindow->isVisible();
}

QString THintController::ShownText() const
{
    return HintShowing() ? FWindow->text() : QString();
}

QWidget *THintController::HintWindow() const
{
    return FWindow;
}

void THintController::ShowHintNow()
{
    if (!FControl || !FEnabled)
        return;
    if (!FWindow) {
        FWindow = new QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        FWindow->setObjectName(QStringLiteral("HintWindow"));
        FWindow->setTextFormat(Qt::PlainText);
        FWindow->setFrameStyle(QFrame::Box | QFrame::Plain);
        FWindow->setMargin(2);
        FWindow->setAutoFillBackground(true);
        QPalette palette = FWindow->palette();
        palette.setColor(QPalette::Window, clInfoBk.ToQColor(palette));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
        FWindow->setPalette(palette);
    }
    FWindow->setText(FControl->toolTip());
    FWindow->adjustSize();
    const QScreen *screen = QGuiApplication::screenAt(FPointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const auto place = [this, screen] {
        // The frame, where the platform draws one, counts too.
        FWindow->move(screen
                ? HintPosition(FPointer, FWindow->frameGeometry().size(), screen->availableGeometry())
                : FPointer + QPoint(0, kCursorHeight));
    };
    place();
    FWindow->show();
    place(); // the frame's size is known once the window exists
    FWindow->raise();
    FHideTimer.start();
}

bool THintController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // hints are ours
    case QEvent::Enter:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget != FWindow) {
            ++FEnters;
            PointerOver(widget, static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
        }
        break;
    case QEvent::MouseMove:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget != FWindow)
            FPointer = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        break;
    case QEvent::Leave:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget != FWindow) {
            if (widget->isWindow()) {
                Cancel(); // leaving a window leaves every control in it
            } else {
                // Moving from a control onto its container's bare area brings
                // no Enter to the container: once this move's Enter events
                // are through, none having come, the pointer is over the
                // container.
                QPointer<QWidget> container = widget->parentWidget();
                QTimer::singleShot(0, this, [this, container, enters = FEnters] {
                    if (FEnters == enters && container)
                        PointerOver(container, FPointer);
                });
            }
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (HintShowing() || FShowTimer.isActive())
            StopAndHide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vardel
