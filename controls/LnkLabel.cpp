/*
 * Implements the link label's behaviour: entering and leaving swap the font colour, a left press
 * followed by a left release inside the label counts as a click, and Click opens the link and
 * makes the visited colour the leave colour. ApplyFontColor writes the colour into the palette's
 * WindowText role, and FApplying marks that write so that changeEvent does not treat the resulting
 * PaletteChange as a desktop change. The accessibility factory is installed when the first label
 * is built, and its press action goes through the same Click.
 */
#include "controls/LnkLabel.h"

#include "platform/Platform.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace vardel {

// What assistive technology and UI-testing tools read: a link named by its
// caption, the address as its value, and a press action that follows it.
class TLnkLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLnkLabelAccessible(TLnkLabel *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return label()->Caption();
        case QAccessible::Value:
            return label()->Link();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override { return { pressAction() }; }

    void doAction(const QString &action) override
    {
        // Only an enabled label follows the press action, which marks it visited just as a mouse
        // click does.
        if (action == pressAction() && label()->isEnabled())
            platform::Guarded([this] { label()->Click(); });
    }

private:
    // The static_cast holds because the factory creates this interface only for a TLnkLabel.
    TLnkLabel *label() const { return static_cast<TLnkLabel *>(widget()); }
};

namespace {

QAccessibleInterface *lnkLabelAccessible(const QString &className, QObject *object)
{
    // The class name must match exactly, so a subclass of TLnkLabel gets no interface here;
    // nullptr lets Qt ask other factories.
    if (className == QLatin1String(TLnkLabel::staticMetaObject.className()))
        if (auto *label = qobject_cast<TLnkLabel *>(object))
            return new TLnkLabelAccessible(label);
    return nullptr;
}

} // namespace

TLnkLabel::TLnkLabel(QWidget *parent)
    : QLabel(parent)
{
    // A function-local static runs the installation once per process, when the first label is
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lnkLabelAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The start state of a plain label: 65 x 17, opaque, black text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    resize(65, 17);
    ApplyFontColor();
}

void TLnkLabel::SetFontColor(TColor color)
{
    if (color == FFontColor)
        return;
    FFontColor = color;
    ApplyFontColor();
}

void TLnkLabel::SetCaption(const QString &caption)
{
    setText(caption);
    if (FAutoSize)
        adjustSize();
}

void TLnkLabel::SetAutoSize(bool on)
{
    if (on == FAutoSize)
        return;
    FAutoSize = on;
    if (on)
        adjustSize();
}

void TLnkLabel::SetTransparent(bool on)
{
    if (on == FTransparent)
        return;
    FTransparent = on;
    setAutoFillBackground(!on);
    update();
}

void TLnkLabel::enterEvent(QEnterEvent *)
{
    platform::Guarded([&] { SetFontColor(FEnterFontColor); });
}

void TLnkLabel::leaveEvent(QEvent *)
{
    platform::Guarded([&] { SetFontColor(FLeaveFontColor); });
}

void TLnkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FPressed = true;
    event->accept();
}

void TLnkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that drags off the label and is released outside gives no click; releases of other
    // buttons leave FPressed as it is.
    const bool click
        = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        FPressed = false;
    event->accept();
    if (click)
        platform::Guarded([&] { Click(); });
}

void TLnkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A system colour is resolved again when the desktop's colours change.
    if (event->type() == QEvent::PaletteChange && !FApplying && FFontColor.IsSystem())
        ApplyFontColor();
}

void TLnkLabel::Click()
{
    // The desktop's answer is not examined: the label is visited either way.
    platform::ShellOpen(FLink);
    // The visited colour takes effect at the next leave; the text keeps its current colour until
    // then.
    FLeaveFontColor = FVisitedColor;
    FVisited = true;
}

void TLnkLabel::ApplyFontColor()
{
    {
        const QScopedValueRollback applying(FApplying, true);
        QPalette colours = palette();
        // A system colour is resolved against the application palette, not the widget's own.
        colours.setColor(QPalette::WindowText, FFontColor.ToQColor(QGuiApplication::palette()));
        setPalette(colours);
    }
    update();
}

} // namespace vardel
