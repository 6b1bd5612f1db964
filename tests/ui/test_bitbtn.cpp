// Bitmap buttons: the kinds, the glyph images and the click order.
#include "controls/Color.h"
#include "recorders.h"
#include "ui/BitBtn.h"
#include "ui/Forms.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vardel;

namespace {

// Scans every pixel and counts those the predicate accepts; a null image gives 0.
int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Exact match with the olive key colour, fully opaque; an olive pixel that was made transparent
// does not count.
bool isOlive(QColor c)
{
    return c.alpha() == 255 && c == clOlive.ToQColor();
}
// Loose channel ranges, so any strongly green opaque pixel counts as part of the OK symbol.
bool isGreen(QColor c)
{
    return c.alpha() == 255 && c.green() > 100 && c.red() < 60 && c.blue() < 60;
}
// Loose channel ranges for the red cross of Cancel and Abort.
bool isRed(QColor c)
{
    return c.alpha() == 255 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Each kind must set the caption, the modal result, the Default and Cancel roles, and a two-image
// glyph strip whose symbol colour is tested by the `symbol` predicate.
TEST(BitBtnKind, SetsCaptionResultRolesAndGlyph)
{
    struct Case
    {
        TBitBtnKind kind;
        const char *caption;
        int modalResult;
        bool isDefault;
        bool isCancel;
        bool (*symbol)(QColor);
    };
    const Case cases[] = {
        { TBitBtnKind::bkOK, "OK", mrOk, true, false, isGreen },
        { TBitBtnKind::bkCancel, "Cancel", mrCancel, false, true, isRed },
        { TBitBtnKind::bkAbort, "Abort", mrAbort, false, false, isRed },
    };
    for (const Case &c : cases) {
        TBitBtn button;
        // A caption set beforehand shows that, outside window loading, SetKind replaces it with
        // the kind's caption.
        button.SetCaption("stale");
        button.SetKind(c.kind);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(button.Kind(), c.kind);
        EXPECT_EQ(button.Caption(), c.caption) << "outside loading the kind's caption wins";
        EXPECT_EQ(button.ModalResult(), c.modalResult);
        EXPECT_EQ(button.Default(), c.isDefault);
        EXPECT_EQ(button.Cancel(), c.isCancel);
        // 36x18 is two 18x18 images side by side, the normal one and the disabled one, hence the
        // NumGlyphs of 2.
        ASSERT_EQ(button.Glyph().size(), QSize(36, 18));
        EXPECT_EQ(button.NumGlyphs(), 2);
        // Read from the raw strip, where the key colour is still present before any transparency
        // is applied.
        EXPECT_TRUE(isOlive(button.Glyph().toImage().pixelColor(0, 17)))
            << "bottom-left pixel is the olive key";

        // Index 0 is the normal image and index 1 the disabled one, both cut from the strip.
        const QImage normal = button.GlyphImage(0).toImage();
        const QImage disabled = button.GlyphImage(1).toImage();
        ASSERT_EQ(normal.size(), QSize(18, 18));
        // The olive key is turned into full transparency, so no opaque olive pixel is left.
        EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0) << "olive is transparent";
        EXPECT_EQ(countPixels(normal, isOlive), 0);
        EXPECT_GT(countPixels(normal, c.symbol), 10);
        // The disabled image has none of the symbol's colour; it draws the symbol in mid grey 128
        // and white instead.
        EXPECT_EQ(countPixels(disabled, c.symbol), 0) << "the disabled image is grey and white";
        EXPECT_GT(
            countPixels(disabled, [](QColor p) { return p.alpha() == 255 && p == QColor(128, 128, 128); }),
            10);
        EXPECT_GT(
            countPixels(disabled, [](QColor p) { return p.alpha() == 255 && p == QColor(Qt::white); }), 5);
    }
    // Equal cache keys mean the two kinds return the same pixmap data, not two copies.
    EXPECT_EQ(TBitBtn::KindGlyph(TBitBtnKind::bkCancel).cacheKey(),
        TBitBtn::KindGlyph(TBitBtnKind::bkAbort).cacheKey())
        << "Cancel and Abort share one bitmap";
}

// While the form is loading, a caption stored before SetKind is kept, but the kind still sets the
// modal result. A button without a stored caption still gets the kind's caption.
TEST(BitBtnKind, AStoredCaptionWinsWhileTheWindowLoads)
{
    TForm form;
    form.BeginLoading();
    auto *stored = new TBitBtn(&form);
    stored->SetCaption("About...");
    stored->SetKind(TBitBtnKind::bkOK);
    auto *bare = new TBitBtn(&form);
    bare->SetKind(TBitBtnKind::bkAbort);
    form.EndLoading();
    EXPECT_EQ(stored->Caption(), "About...");
    EXPECT_EQ(stored->ModalResult(), mrOk);
    EXPECT_EQ(bare->Caption(), "Abort");
}

// The kind reads back from the roles: once the modal result no longer matches OK's mrOk, the
// button reports bkCustom.
TEST(BitBtnKind, ReadsCustomOnceARoleNoLongerMatches)
{
    TBitBtn button;
    button.SetKind(TBitBtnKind::bkOK);
    button.SetModalResult(mrNone);
    EXPECT_EQ(button.Kind(), TBitBtnKind::bkCustom);
}

// The count is derived from width / height when the width is an exact multiple of the height. For
// example, 72/18 gives 4; 50/50 gives 1; 90/18 gives 5, which is too many, so 1; 40/18 is no whole
// multiple, so the earlier count stays.
TEST(BitBtnGlyph, CountFollowsTheShapeOfANewGlyph)
{
    struct Case
    {
        QSize size;
        int before;
        int after;
    };
    const Case cases[] = {
        { { 50, 50 }, 2, 1 }, // one square image
        { { 72, 18 }, 1, 4 }, // four
        { { 90, 18 }, 2, 1 }, // five or more: one
        { { 40, 18 }, 3, 3 }, // no multiple: kept
    };
    for (const Case &c : cases) {
        TBitBtn button;
        button.SetNumGlyphs(c.before);
        QPixmap glyph(c.size);
        glyph.fill(Qt::gray);
        button.SetGlyph(glyph);
        EXPECT_EQ(button.NumGlyphs(), c.after) << c.size.width() << "x" << c.size.height();
    }
}

// SetKind replaces the caption, then the custom caption is restored. The grabbed face must show
// the green symbol and no olive, which proves the key colour is transparent when the button is
// painted too.
TEST(BitBtnGlyph, TheButtonFaceShowsThroughTheKeyColour)
{
    TBitBtn button;
    button.resize(113, 25);
    button.SetCaption("About...");
    button.SetKind(TBitBtnKind::bkOK);
    EXPECT_EQ(button.Caption(), "OK");
    button.SetCaption("About...");
    const QImage shot = button.grab().toImage();
    EXPECT_GT(countPixels(shot, isGreen), 10);
    EXPECT_EQ(countPixels(shot, isOlive), 0);
}

// The handler reads the form's result, not the button's: mrAbort already in the form shows that
// the click copies the button's result into its form before OnClick is emitted.
TEST(BitBtnClick, CopiesTheModalResultBeforeTheHandlerRuns)
{
    TForm form;
    auto *button = new TBitBtn(&form);
    button->SetKind(TBitBtnKind::bkAbort);
    int seen = -1;
    QObject::connect(button, &TBitBtn::OnClick, &form, [&](TBitBtn *) { seen = form.ModalResult(); });
    form.show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(seen, mrAbort);
}

// The exception from the handler must not escape the mouse click. It is shown in an error box,
// with a full stop added to the message, and the throw skips the rest of the handler, so `after`
// stays false.
TEST(BitBtnClick, AnErrorInTheHandlerEndsInTheErrorBox)
{
    test::TErrorBoxRecorder errorBoxes;
    TBitBtn button;
    bool after = false;
    QObject::connect(&button, &TBitBtn::OnClick, &button, [&](TBitBtn *) {
        throw std::runtime_error("Stream write error");
        after = true;
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(errorBoxes.Texts, QStringList { "Stream write error." });
    EXPECT_FALSE(after);
}

} // namespace

// For assistive technology the button is a push button, named by its caption and described by its
// tooltip.
TEST(BitBtnAccessibility, AssistiveTechnologyReadsAPushButtonNamedByItsCaption)
{
    struct Case
    {
        const char *name;
        TBitBtnKind kind;
        const char *caption, *hint;
    };
    const Case cases[] = {
        { "kind caption", TBitBtnKind::bkCancel, nullptr, nullptr },
        { "own caption and hint", TBitBtnKind::bkCustom, "Vardel Davuzi 2004 full paper",
            "PDF Reader software application required" },
    };
    for (const Case &c : cases) {
        TBitBtn button;
        button.SetKind(c.kind);
        // Only the custom case sets its own caption; the Cancel case must be named by the caption
        // its kind gave it.
        if (c.caption)
            button.SetCaption(QString::fromUtf8(c.caption));
        if (c.hint)
            button.setToolTip(QString::fromUtf8(c.hint));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_EQ(accessible->role(), QAccessible::Button) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), button.Caption()) << c.name;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Description), button.toolTip()) << c.name;
    }
}
