// A push button with a picture (glyph) left of its caption, 4 pixels between
// them, the pair centred, and the standard kinds that set caption, glyph,
// modal result and the Enter/Escape roles at once:
//
//   kind       caption   glyph                     ModalResult  Default  Cancel
//   bkOK       "OK"      green check mark          mrOk         true     false
//   bkCancel   "Cancel"  red diagonal cross        mrCancel     false    true
//   bkAbort    "Abort"   the same red cross        mrAbort      false    false
//   bkCustom   nothing changes
//
// A glyph holds NumGlyphs images side by side: the first is drawn normally,
// the second when the button is disabled. The colour of its bottom-left pixel
// is transparent. The kind glyphs are 36 x 18 (two 18 x 18 images: the symbol,
// then its grey and white embossed outline) on olive, made once per process.
//
// A click first copies ModalResult into the containing TForm, then emits
// OnClick. Handlers connected to OnClick may throw: the error ends at the
// button and goes to the error box.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace vardel {

enum class TBitBtnKind { bkCustom = 0, bkOK = 1, bkCancel = 2, bkAbort = 7 };

class TBitBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TBitBtn(QWidget *parent = nullptr);

    // Reads bkCustom once Default, Cancel or ModalResult no longer match the kind.
    TBitBtnKind Kind() const;
    // While the containing form is loading, a caption already set is kept.
    void SetKind(TBitBtnKind kind);

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    bool Default() const { return FDefault; }
    void SetDefault(bool on);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool on) { FCancel = on; }

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }

    // A new glyph gets NumGlyphs = width / height when the width is a multiple
    // of the height and the quotient is at most 4, 1 when the quotient is 5 or
    // more; otherwise the count is kept.
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap &glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int count);

    // Image `index` of the glyph (0 normal, 1 disabled) with its transparent
    // colour cleared; a null pixmap when the glyph has no such image.
    QPixmap GlyphImage(int index) const;

    // The shared 36 x 18 glyph of a kind; null for bkCustom.
    static QPixmap KindGlyph(TBitBtnKind kind);

signals:
    void OnClick(vardel::TBitBtn *sender);

private:
    void ButtonClicked();
    void UpdateIcon();

    TBitBtnKind FKind = TBitBtnKind::bkCustom;
    int FModalResult = 0;
    bool FDefault = false;
    bool FCancel = false;
    QPixmap FGlyph;
    int FNumGlyphs = 1;
};

} // namespace vardel
