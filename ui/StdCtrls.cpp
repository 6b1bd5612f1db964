/*
 * Paints a set of standard controls itself instead of through the widget style: a label, a
 * picture, an outlined shape, a one-line edit, a raised panel and an etched group box. Each setter
 * stores its value and calls update(), so the paintEvent reads only the stored fields and the
 * palette. Labels and group box titles take their fill from the parent's background when they have
 * no colour of their own, so they blend into a panel they sit on. The first TImage or TPanel
 * created installs one accessibility factory that describes those two kinds to assistive
 * technology.
 */
#include "ui/StdCtrls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPalette>

namespace vardel {

namespace {

// The colour the parent fills itself with, read through its background role; a widget without a
// parent falls back to its own Window colour.
QColor parentBackground(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return widget->palette().color(QPalette::Window);
    return parent->palette().color(parent->backgroundRole());
}

// What assistive technology learns of the controls that paint their own
// content: a picture is a graphic, named and described by its window; a
// panel is named by its caption unless it was given a name of its own.
class TImageAccessible : public QAccessibleWidget
{
public:
    explicit TImageAccessible(QWidget *image)
        : QAccessibleWidget(image, QAccessible::Graphic)
    {
    }
};

class TPanelAccessible : public QAccessibleWidget
{
public:
    explicit TPanelAccessible(TPanel *panel)
        : QAccessibleWidget(panel, QAccessible::Pane)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // Only the Name falls back to the caption, and only when no accessible name was set; every
        // other text kind comes from the base class.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TPanel *>(widget())->Caption();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *AccessibleFactory(const QString &, QObject *object)
{
    if (auto *image = qobject_cast<TImage *>(object))
        return new TImageAccessible(image);
    if (auto *panel = qobject_cast<TPanel *>(object))
        return new TPanelAccessible(panel);
    // Null lets Qt use its default interface for every other object.
    return nullptr;
}

void InstallAccessibleFactory()
{
    // The static initialiser runs once per process, so constructing many images or panels installs
    // the factory only once.
    static const bool installed = (QAccessible::installFactory(AccessibleFactory), true);
    (void)installed;
}

} // namespace

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text shows captions literally, and zero margin and indent put the text at the top-left
    // of the placed bounds.
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
}

void TLabel::SetColor(TColor color)
{
    if (FColor == color)
        return;
    FColor = color;
    update();
}

void TLabel::SetTransparent(bool on)
{
    if (on == FTransparent)
        return;
    FTransparent = on;
    update();
}

void TLabel::paintEvent(QPaintEvent *event)
{
    if (!FTransparent) {
        QPainter painter(this);
        // Without a colour of its own the label fills with its parent's background; a transparent
        // label skips the fill, so whatever lies beneath shows through behind the text.
        painter.fillRect(rect(), FColor ? FColor->ToQColor(palette()) : parentBackground(this));
    }
    QLabel::paintEvent(event);
}

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    InstallAccessibleFactory();
}

void TImage::SetPicture(const QPixmap &picture)
{
    FPicture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    // A null picture paints nothing; otherwise the picture is drawn unscaled at the top-left and
    // clipped to the widget.
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, FPicture);
}

TShape::TShape(QWidget *parent)
    : QWidget(parent)
{
}

void TShape::SetShape(TShapeType shape)
{
    if (shape == FShape)
        return;
    FShape = shape;
    update();
}

void TShape::SetPenColor(TColor color)
{
    if (color == FPenColor)
        return;
    FPenColor = color;
    update();
}

void TShape::SetPenWidth(int width)
{
    if (width == FPenWidth)
        return;
    FPenWidth = width;
    update();
}

QRect TShape::OutlineRect(TShapeType shape, QSize size, int penWidth)
{
    // Example: size 100 x 60 with pen 3 gives x = y = 1, w = 98, h = 58; for a circle w > h, so x
    // moves by (98 - 58) / 2 = 20 to 21 and w becomes 58.
    int x = penWidth / 2;
    int y = x;
    int w = size.width() - penWidth + 1;
    int h = size.height() - penWidth + 1;
    if (shape == TShapeType::stCircle) {
        if (w < h) {
            y += (h - w) / 2;
            h = w;
        } else {
            x += (w - h) / 2;
            w = h;
        }
    }
    return QRect(x, y, w, h);
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(FPenColor.ToQColor(palette()), FPenWidth));
    painter.setBrush(Qt::white);
    // The outline rectangle counts pixels; the pen is centred on the path.
    const QRectF box = QRectF(OutlineRect(FShape, size(), FPenWidth)).adjusted(0, 0, -1, -1);
    switch (FShape) {
    case TShapeType::stRoundRect: {
        // An eighth of the shorter side: the 98 x 58 outline shrinks to 97 x 57 here, giving a
        // radius of 7.125.
        const qreal radius = qMin(box.width(), box.height()) / 8.0;
        painter.drawRoundedRect(box, radius, radius);
        break;
    }
    case TShapeType::stCircle:
    case TShapeType::stEllipse:
        painter.drawEllipse(box);
        break;
    }
}

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Applies the starting colour at once, so the Base palette entry matches FColor from
    // construction on.
    SetColor(clWindow);
}

void TEdit::SetColor(TColor color)
{
    FColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color.ToQColor(colours));
    setPalette(colours);
}

void TEdit::SetText(const QString &text)
{
    setText(text);
    // Moving the cursor to the start keeps the beginning of a long text in view instead of its
    // end.
    setCursorPosition(0);
}

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    InstallAccessibleFactory();
    // The paintEvent fills the whole rectangle itself, so Qt's own fill is not needed.
    setAutoFillBackground(false);
}

void TPanel::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    // Children without a colour of their own (labels) take this one.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color.ToQColor(colours));
    setPalette(colours);
    update();
}

void TPanel::SetBevelWidth(int width)
{
    if (width == FBevelWidth)
        return;
    FBevelWidth = width;
    update();
}

void TPanel::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
    // Tells assistive technology the name changed, since the panel's accessible name falls back to
    // its caption.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FColor.ToQColor(palette()));
    // Raised: light along the top and left, shadow along the bottom and right.
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    QRect box = rect();
    // Each pass draws one ring and insets the next by a pixel: a bevel of 2 draws two nested
    // rings, while the caption is still centred in the full rectangle.
    for (int i = 0; i < FBevelWidth; ++i) {
        painter.setPen(light);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(shadow);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        box.adjust(1, 1, -1, -1);
    }
    if (!FCaption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, FCaption);
    }
}

TGroupBox::TGroupBox(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent)
{
}

void TGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // Etched: a shadow line with a light line one pixel inside and below it.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty())
        return;
    const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
    // Filling the title box with the parent's background blanks out the frame lines behind the
    // text, starting 8 pixels in from the left.
    painter.fillRect(caption, parentBackground(this));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

} // namespace vardel
