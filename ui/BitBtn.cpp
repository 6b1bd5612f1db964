/*
 * A push button that carries a kind, a modal result, default and cancel flags and a glyph strip.
 * SetKind copies a kind's caption, modal result, flags and drawn glyph into the button, and Kind()
 * reports bkCustom as soon as any of those traits no longer matches. A click sets the containing
 * form's modal result and then emits OnClick, both inside platform::Guarded. The glyph is a
 * horizontal strip of up to four equal images: GlyphImage cuts it, and UpdateIcon makes the first
 * the normal icon and the second the disabled one.
 */
#include "ui/BitBtn.h"

#include "controls/Color.h"
#include "controls/Glyph.h"
#include "platform/Platform.h"
#include "ui/Forms.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

namespace vardel {

namespace {

// Each image of a kind glyph is an 18-pixel square; the normal and disabled images side by side
// make a 36x18 strip.
constexpr int kGlyphSize = 18;

struct KindTraits
{
    const char *caption;
    int modalResult;
    bool isDefault;
    bool isCancel;
};

// bkCustom gives a null caption; SetKind and Kind return before asking for it.
KindTraits traitsOf(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkOK:
        return { "OK", mrOk, true, false };
    case TBitBtnKind::bkCancel:
        return { "Cancel", mrCancel, false, true };
    case TBitBtnKind::bkAbort:
        return { "Abort", mrAbort, false, false };
    case TBitBtnKind::bkCustom:
        break;
    }
    return { nullptr, 0, false, false };
}

using Symbol = void (*)(QPainter &, const QColor &, QPoint);

void drawCheckMark(QPainter &painter, const QColor &colour, QPoint origin)
{
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QPoint points[] = { origin + QPoint(3, 9), origin + QPoint(7, 13), origin + QPoint(14, 4) };
    painter.drawPolyline(points, 3);
}

void drawCross(QPainter &painter, const QColor &colour, QPoint origin)
{
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(origin + QPoint(4, 4), origin + QPoint(13, 13));
    painter.drawLine(origin + QPoint(13, 4), origin + QPoint(4, 13));
}

// The symbol in its colour, then its disabled look: the outline in white one
// pixel down and right, the grey outline over it. Olive marks the background.
QPixmap makeKindGlyph(Symbol symbol, const QColor &colour)
{
    // The format has no alpha: olive fills the background, and the bottom-left pixel, (0, 17),
    // which no symbol reaches, is the key colour GlyphImage removes.
    QImage image(2 * kGlyphSize, kGlyphSize, QImage::Format_RGB32);
    image.fill(clOlive.ToQColor());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    symbol(painter, colour, QPoint(0, 0));
    // White one pixel down and right of the grey outline gives the disabled image its engraved
    // look.
    symbol(painter, Qt::white, QPoint(kGlyphSize + 1, 1));
    symbol(painter, QColor(128, 128, 128), QPoint(kGlyphSize, 0));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

TBitBtn::TBitBtn(QWidget *parent)
    : QPushButton(parent)
{
    // A focused button must not become the default; Enter is left to the form.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &TBitBtn::ButtonClicked);
}

TBitBtnKind TBitBtn::Kind() const
{
    if (FKind == TBitBtnKind::bkCustom)
        return FKind;
    const KindTraits traits = traitsOf(FKind);
    // For example, a bkCancel button whose modal result is later set to mrOk reports bkCustom,
    // while FKind stays bkCancel.
    if (traits.isDefault != FDefault || traits.isCancel != FCancel || traits.modalResult != FModalResult)
        return TBitBtnKind::bkCustom;
    return FKind;
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    if (kind == TBitBtnKind::bkCustom)
        return;
    const KindTraits traits = traitsOf(kind);
    SetDefault(traits.isDefault);
    SetCancel(traits.isCancel);
    FModalResult = traits.modalResult;
    const TForm *form = ContainingForm(this);
    // While the form loads, a caption it already gave, such as "Close" on BitBtn1, is kept; the
    // kind's caption fills only an empty text.
    if (!(form && form->Loading()) || text().isEmpty())
        setText(QString::fromLatin1(traits.caption));
    SetGlyph(KindGlyph(kind));
}

void TBitBtn::SetDefault(bool on)
{
    FDefault = on;
    // Only for the thicker frame: Enter is the form's business.
    setDefault(on);
}

void TBitBtn::SetGlyph(const QPixmap &glyph)
{
    FGlyph = glyph;
    // A 36x18 strip gives two images; a 90x18 strip gives five, which falls back to one; a width
    // that is not a whole multiple leaves the count unchanged.
    if (!glyph.isNull() && glyph.height() > 0 && glyph.width() % glyph.height() == 0) {
        const int count = glyph.width() / glyph.height();
        FNumGlyphs = count <= 4 ? count : 1;
    }
    UpdateIcon();
}

void TBitBtn::SetNumGlyphs(int count)
{
    // Clamps to 1 to 4; an unchanged count skips the icon rebuild.
    count = qBound(1, count, 4);
    if (count == FNumGlyphs)
        return;
    FNumGlyphs = count;
    UpdateIcon();
}

QPixmap TBitBtn::GlyphImage(int index) const
{
    if (FGlyph.isNull() || index < 0 || index >= FNumGlyphs)
        return {};
    // One key colour for all images: the bottom-left pixel of the whole glyph.
    const QImage whole = TransparentGlyph(FGlyph.toImage());
    // For example, a 36-pixel strip with two images gives 18-pixel images, and index 1 starts at x
    // 18.
    const int width = whole.width() / FNumGlyphs;
    QPixmap result = QPixmap::fromImage(whole.copy(index * width, 0, width, whole.height()));
    // Keeping the ratio shows a 2x glyph at its design size.
    result.setDevicePixelRatio(FGlyph.devicePixelRatio());
    return result;
}

QPixmap TBitBtn::KindGlyph(TBitBtnKind kind)
{
    // Drawn once, on first use; bkCancel and bkAbort share the red cross.
    static const QPixmap ok = makeKindGlyph(drawCheckMark, QColor(0, 128, 0));
    static const QPixmap cross = makeKindGlyph(drawCross, QColor(255, 0, 0));
    switch (kind) {
    case TBitBtnKind::bkOK:
        return ok;
    case TBitBtnKind::bkCancel:
    case TBitBtnKind::bkAbort:
        return cross;
    case TBitBtnKind::bkCustom:
        break;
    }
    return {};
}

void TBitBtn::ButtonClicked()
{
    // The modal result is set before OnClick, so a handler sees it already set.
    platform::Guarded([&] {
        if (TForm *form = ContainingForm(this))
            form->SetModalResult(FModalResult);
        emit OnClick(this);
    });
}

void TBitBtn::UpdateIcon()
{
    const QPixmap normal = GlyphImage(0);
    if (normal.isNull()) {
        setIcon(QIcon());
        return;
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    const QPixmap disabled = GlyphImage(1);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled);
    setIcon(icon);
    // The icon takes the first image's device-independent size, for example 18x18 for a kind
    // glyph; without a first image the icon is cleared.
    setIconSize(normal.deviceIndependentSize().toSize());
}

} // namespace vardel
