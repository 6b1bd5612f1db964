// The main window as a user meets it: layout, start state, the worked values
// in the result boxes, the neutral-line rules and flag colours, errors from
// typed values, keys, buttons and the hint switch.
#include "controls/BMSpinEdit.h"
#include "controls/Color.h"
#include "model/number_text.h"
#include "model/strain.h"
#include "platform/Platform.h"
#include "recorders.h"
#include "ui/BitBtn.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace vardel;

namespace {

struct MainWindow : ::testing::Test
{
    TForm1 form;
    test::TErrorBoxRecorder errorBoxes;

    void Show()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
    }

    // Replaces the box's text by typing, the focus staying in the box.
    void Type(TBMSpinEdit *spin, const QString &text)
    {
        // Selecting everything first makes the typed keys replace the old text rather than add to
        // it. The box keeps the focus, so any clamp that runs on leaving the box has not yet
        // happened when the caller checks the result.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    void ClickOption(QCheckBox *box)
    {
        // The click lands 6 pixels from the box's left edge, halfway down. That puts it on the
        // check indicator rather than the caption, so each call flips the box's state once.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // Which of the section pictures and captions show.
    QString Section() const
    {
        // Joins with spaces the object names of the visible widgets, always in the order Image2,
        // Image3, Image4, Label21, Label22, giving for example "Image4 Label21". An empty string
        // means none shows. isVisibleTo(&form) judges visibility relative to the form alone.
        QStringList shown;
        for (QWidget *w : { static_cast<QWidget *>(form.Image2), static_cast<QWidget *>(form.Image3),
                 static_cast<QWidget *>(form.Image4), static_cast<QWidget *>(form.Label21),
                 static_cast<QWidget *>(form.Label22) })
            if (w->isVisibleTo(&form))
                shown << w->objectName();
        return shown.join(' ');
    }
};

// Each control is looked up by object name. Its bounds are in its parent's coordinates, which is
// why the table also names the parent.
TEST_F(MainWindow, ControlsSitWhereTheDrawingExpectsThem)
{
    struct Case
    {
        const char *name;
        QRect bounds;
        const char *parent;
    };
    const Case cases[] = {
        { "Image1", { -8, 0, 769, 417 }, "Form1" },
        { "Label1", { 8, 64, 31, 20 }, "Form1" },
        { "Label2", { 520, 16, 29, 20 }, "Form1" },
        { "Label6", { 552, 376, 26, 20 }, "Form1" },
        { "Label7", { 733, 380, 21, 16 }, "Form1" },
        { "Label9", { 41, 222, 131, 13 }, "Form1" },
        { "Label11", { 644, 20, 13, 16 }, "Form1" },
        { "Label12", { 107, 68, 21, 16 }, "Form1" },
        { "Label15", { 40, 248, 119, 13 }, "Form1" },
        { "Line1", { 40, 232, 249, 9 }, "Form1" },
        { "Line2", { 272, 148, 33, 89 }, "Form1" },
        { "Line3", { 326, 175, 35, 90 }, "Form1" },
        { "Line4", { 40, 259, 303, 9 }, "Form1" },
        { "Shape2", { 520, 175, 33, 35 }, "Form1" },
        { "Label16", { 529, 185, 18, 16 }, "Form1" },
        { "Shape3", { 555, 62, 143, 42 }, "Form1" },
        { "Label10", { 661, 76, 29, 16 }, "Form1" },
        { "Label14", { 561, 73, 26, 20 }, "Form1" },
        { "Shape1", { 612, 191, 33, 34 }, "Form1" },
        { "Label4", { 620, 200, 18, 16 }, "Form1" },
        { "Shape4", { 296, 121, 40, 26 }, "Form1" },
        { "Label8", { 312, 124, 10, 20 }, "Form1" },
        { "Label3", { 45, 166, 132, 13 }, "Form1" },
        { "Label5", { 40, 266, 101, 13 }, "Form1" },
        { "Shape5", { 312, 310, 146, 42 }, "Form1" },
        { "Label13", { 320, 320, 28, 20 }, "Form1" },
        { "Label17", { 427, 324, 21, 16 }, "Form1" },
        { "GroupBox1", { 776, 8, 281, 409 }, "Form1" },
        { "Image2", { 8, 24, 265, 313 }, "GroupBox1" },
        { "Image3", { 8, 24, 265, 313 }, "GroupBox1" },
        { "Image4", { 16, 24, 257, 313 }, "GroupBox1" },
        { "Label21", { 31, 312, 218, 39 }, "GroupBox1" },
        { "Label22", { 29, 302, 220, 39 }, "GroupBox1" },
        { "Panel1", { 0, 424, 1057, 57 }, "Form1" },
        { "Panel2", { 8, 16, 241, 33 }, "Panel1" },
        { "Label20", { 256, 20, 122, 26 }, "Panel1" },
        { "Edit2", { 584, 376, 145, 21 }, "Form1" },
        { "Edit1", { 584, 312, 145, 21 }, "Form1" },
        { "BitBtn1", { 819, 444, 113, 25 }, "Form1" },
        { "BitBtn2", { 939, 444, 105, 25 }, "Form1" },
        { "hspin", { 40, 64, 65, 28 }, "Form1" },
        { "rspin", { 552, 16, 89, 28 }, "Form1" },
        { "lspin", { 592, 72, 69, 28 }, "Form1" },
        { "nspin", { 360, 320, 65, 28 }, "Form1" },
        { "nlout", { 8, 400, 329, 25 }, "Form1" },
        { "showtips", { 8, 384, 193, 17 }, "Form1" },
    };
    for (const Case &c : cases) {
        auto *control = form.findChild<QWidget *>(c.name);
        // ASSERT rather than EXPECT, because the next two lines dereference the control and its
        // parent.
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->geometry(), c.bounds) << c.name;
        EXPECT_EQ(control->parentWidget()->objectName(), c.parent) << c.name;
    }
    EXPECT_EQ(form.windowTitle(), "Vardel Davuzi 2004");
    EXPECT_EQ(form.size(), QSize(1059, 483));
    // Equal minimum and maximum sizes pin the window at 1059 by 483.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.Panel2->Caption(), "Vardel Davuzi 2004");
    EXPECT_EQ(form.BitBtn1->Caption(), "About...");
    EXPECT_EQ(form.BitBtn2->Caption(), "Close");
    EXPECT_EQ(form.BitBtn1->Kind(), TBitBtnKind::bkOK);
    EXPECT_EQ(form.BitBtn2->Kind(), TBitBtnKind::bkAbort);
}

// What the copied coordinates above cannot show: what lies inside what, and
// which of the window's own controls may overlap at all.
TEST_F(MainWindow, ControlsStayInsideTheirFramesAndClearOfEachOther)
{
    const auto name = [](const QWidget *w) { return w->objectName().toStdString(); };
    // Only the form's direct children are gathered here. Controls placed inside GroupBox1 and
    // Panel1 are checked against their own frames further down.
    const QList<QWidget *> controls = form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(controls.contains(form.Label1) && controls.contains(form.hspin)); // both layers

    // The client area holds everything but the drawing, whose blank left
    // margin starts 8 pixels outside it.
    for (const QWidget *control : controls) {
        // Image1 is the one direct child allowed to start outside the client area, at x = -8.
        if (control == form.Image1)
            continue;
        EXPECT_TRUE(form.rect().contains(control->geometry())) << name(control);
    }

    // The section pictures and captions lie inside the group box's etched
    // frame (two lines on each side) and below its caption.
    const int captionHeight = QFontMetrics(form.GroupBox1->font()).height();
    const QRect frameInside = form.GroupBox1->rect().adjusted(2, captionHeight / 2 + 2, -3, -3);
    for (const QWidget *inside :
        form.GroupBox1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(frameInside.contains(inside->geometry())) << name(inside);
        EXPECT_GE(inside->y(), captionHeight) << name(inside);
    }
    // The panel's caption and version text lie inside its bevel.
    const int bevel = form.Panel1->BevelWidth();
    // The bevel width is taken from the panel itself, so a changed bevel moves the allowed area
    // with it.
    const QRect bevelInside = form.Panel1->rect().adjusted(bevel, bevel, -bevel, -bevel);
    for (const QWidget *inside : form.Panel1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(bevelInside.contains(inside->geometry())) << name(inside);

    // Overlaps the design means: a shape frames the label or input it
    // overlaps, whole; the buttons sit wholly on the bottom panel; and these
    // pairs touch: the leader lines run along the labels' lower edges and
    // meet at their corners, and the two check boxes share a pixel row with
    // each other and with the panel.
    const std::set<std::pair<QString, QString>> touching = {
        { "Label9", "Line1" },
        { "Label15", "Line4" },
        { "Line4", "Label5" },
        { "Line1", "Line2" },
        { "Line3", "Line4" },
        { "Panel1", "nlout" },
        { "nlout", "showtips" },
    };
    // Each unordered pair is visited once, in findChildren order. So a pair in the touching set
    // matches only when written in that same order. A frame counts only when the shape comes first
    // and wholly contains the other control.
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            const QWidget *a = controls[i];
            const QWidget *b = controls[j];
            // Pairs whose first member is the drawing are skipped, as are pairs that do not
            // overlap at all.
            if (a == form.Image1 || !a->geometry().intersects(b->geometry()))
                continue;
            const bool framed = qobject_cast<const TShape *>(a) && a->geometry().contains(b->geometry());
            const bool onPanel = a == form.Panel1 && qobject_cast<const TBitBtn *>(b)
                && a->geometry().contains(b->geometry());
            const bool touches = touching.count({ a->objectName(), b->objectName() }) > 0;
            EXPECT_TRUE(framed || onPanel || touches) << name(a) << " overlaps " << name(b);
        }
    }
}

TEST_F(MainWindow, OnlyTheLayerLabelLetsTheDrawingShowAroundItsLetters)
{
    // grab() paints the form into a pixmap without it being shown, so no Show() call is needed.
    const QImage shot = form.grab().toImage();
    // Label3's top row lies inside the grey band of the drawing; an opaque
    // label would paint it white.
    int grey = 0;
    // Samples x = 46, 56, … 166 on row 166: thirteen points. A pixel counts as grey when its red
    // is below 230 and its red and blue differ by under 16.
    for (int x = 46; x < 176; x += 10) {
        const QColor c = shot.pixelColor(x, 166);
        grey += (c.red() < 230 && qAbs(c.red() - c.blue()) < 16) ? 1 : 0;
    }
    // At least 11 of the 13 samples must be grey. This leaves room for a couple of points that
    // fall on the label's own letters.
    EXPECT_GE(grey, 11);
    // The circles' white fill covers the red arrows beneath them.
    EXPECT_EQ(shot.pixelColor(form.Shape2->geometry().center() + QPoint(0, 8)), QColor(Qt::white));
}

TEST_F(MainWindow, AssistiveTechnologyReadsTheCaptionAndWhatEachPictureShows)
{
    struct Case
    {
        QWidget *control;
        QAccessible::Role role;
        const char *name;
        const char *described; // a word the description must hold; nullptr: no description
    };
    const Case cases[] = {
        { form.Panel2, QAccessible::Pane, "Vardel Davuzi 2004", nullptr },
        { form.Image1, QAccessible::Graphic, "Loaded pavement section", "deflection basin" },
        { form.Image2, QAccessible::Graphic, "Neutral line inside the asphalt layer", "traction below" },
        { form.Image3, QAccessible::Graphic, "Neutral line above the asphalt layer", "under traction" },
        { form.Image4, QAccessible::Graphic, "Neutral line below the asphalt layer", "under compression" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // Each control's interface comes from Qt's accessibility layer, so this checks what screen
        // readers would be given, not the widget's properties directly.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
        const QString description = accessible->text(QAccessible::Description);
        // A null described entry means the control must report an empty description. Any other
        // value is a word the description must contain.
        if (c.described)
            EXPECT_TRUE(description.contains(QLatin1String(c.described))) << description.toStdString();
        else
            EXPECT_TRUE(description.isEmpty()) << description.toStdString();
    }
    // The caption stays the name when it changes.
    form.Panel2->SetCaption(QStringLiteral("Another caption"));
    // The interface is queried again after the change, so the name must follow the caption live
    // rather than being fixed at construction.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Panel2)->text(QAccessible::Name), "Another caption");
}

TEST(MainWindowShapes, OutlineRectangles)
{
    struct Case
    {
        TShapeType shape;
        QSize size;
        QRect outline;
    };
    const Case cases[] = {
        { TShapeType::stCircle, { 33, 35 }, { 1, 2, 32, 32 } }, // taller: squared and centred vertically
        { TShapeType::stCircle, { 40, 26 }, { 1 + 7, 1, 25, 25 } }, // wider: centred horizontally
        { TShapeType::stRoundRect, { 143, 42 }, { 1, 1, 142, 41 } },
        { TShapeType::stEllipse, { 40, 26 }, { 1, 1, 39, 25 } },
    };
    // With a pen width of 2 the outline starts 1 pixel in. A circle uses the shorter side less one
    // as its diameter and centres the square in the longer side. For 40 by 26: diameter 25, x
    // offset 1 + (40 − 26) / 2 = 8. For 33 by 35: diameter 32, y offset 1 + (35 − 33) / 2 = 2.
    // Rectangles and ellipses just shrink to width − 1 by height − 1.
    for (const Case &c : cases)
        EXPECT_EQ(TShape::OutlineRect(c.shape, c.size, 2), c.outline)
            << c.size.width() << "x" << c.size.height();
}

TEST_F(MainWindow, StartsWithTheStoredValuesEmptyResultsAndNoSectionPicture)
{
    Show();
    EXPECT_EQ(form.hspin->text(), "5.0");
    EXPECT_EQ(form.rspin->text(), "100.0");
    EXPECT_EQ(form.lspin->text(), "50.0");
    EXPECT_EQ(form.nspin->text(), "0.0");
    // The neutral-line box starts limited to 0 through 50. The option tested below widens the
    // lower bound.
    EXPECT_EQ(form.nspin->MinValue(), 0.0);
    EXPECT_EQ(form.nspin->MaxValue(), 50.0);
    // The result boxes stay empty until the first recalculation. The calculation is not run when
    // the window opens.
    EXPECT_EQ(form.Edit1->text(), "");
    EXPECT_EQ(form.Edit2->text(), "");
    EXPECT_EQ(form.Edit1->Color(), clYellow);
    EXPECT_EQ(form.Edit2->Color(), clSilver);
    EXPECT_EQ(form.nspin->Color(), clWindow);
    EXPECT_EQ(Section(), "");
    EXPECT_FALSE(form.nlout->isChecked());
    EXPECT_TRUE(form.showtips->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), form.Edit2) << "the first control in tab order";
    EXPECT_TRUE(errorBoxes.Texts.isEmpty());
}

TEST_F(MainWindow, DownOnNeutralLineAtZeroChangesNothing)
{
    Show();
    // At the lower bound the down arrow changes no value. The result box staying empty shows that
    // no recalculation ran either.
    QTest::mouseClick(form.nspin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(form.nspin->text(), "0.0");
    EXPECT_EQ(form.Edit1->text(), "");
    EXPECT_EQ(Section(), "");
}

TEST_F(MainWindow, ResultBoxesShowTheWorkedValues)
{
    struct Case
    {
        double h, r, l, n;
        const char *b;
        const char *strain;
        TColor strainColor;
        const char *section;
    };
    // With h, r and l fixed, the first four rows are linear in n. The strain falls by 0.0001 per
    // unit of n (0.000501… at 0, 0.000251… at 2.5), and b falls by 0.005 per unit (50.02505… at 0,
    // 50.01255… at 2.5). So the strain turns negative just past n = 5. In these rows the strain
    // box is aqua exactly where the strain is negative.
    const Case cases[] = {
        { 5, 100, 50, 0, "50.0250521095216", "0.000501042190431163", clYellow, "Image2" },
        { 5, 100, 50, 2.5, "50.0125520965007", "0.000251041930013764", clYellow, "Image2" },
        { 5, 100, 50, 20, "49.9250520053546", "-0.00149895989290803", clAqua, "Image4 Label21" },
        { 5, 100, 50, -10, "50.075052161605", "0.00150104323210076", clYellow, "Image3 Label22" },
        { 5, 1, 200, 0, "329.867228626928", "0.649336143134641", clYellow, "Image2" },
    };
    Show();
    ClickOption(form.nlout); // lets N leave the layer
    ASSERT_TRUE(form.nlout->isChecked());
    for (const Case &c : cases) {
        // All four inputs are set in each row, because values carry over from one row to the next.
        form.hspin->SetValue(c.h);
        form.rspin->SetValue(c.r);
        form.lspin->SetValue(c.l);
        form.nspin->SetValue(c.n);
        SCOPED_TRACE(c.b);
        EXPECT_EQ(form.Edit2->text(), c.b);
        EXPECT_EQ(form.Edit1->text(), c.strain);
        EXPECT_EQ(form.Edit1->Color(), c.strainColor);
        EXPECT_EQ(Section(), c.section);
    }
    EXPECT_TRUE(errorBoxes.Texts.isEmpty());
}

TEST_F(MainWindow, ALatinOneDecimalSymbolShowsInTheInputsAndTheResults)
{
    // A locale whose decimal symbol is U+00B7 hands the model the byte 0xB7.
    const auto middleDot = test::PinDecimalSymbol('\xB7');
    // The guard returned by PinDecimalSymbol lives in a named local for the whole test. Both the
    // spin box text and the result strings must then use U+00B7 where a point would otherwise
    // stand.
    Show();
    form.nspin->SetValue(2.5);
    EXPECT_EQ(form.nspin->text(), u"2\u00B75");
    EXPECT_EQ(form.Edit2->text(), u"50\u00B70125520965007");
    EXPECT_EQ(form.Edit1->text(), u"0\u00B7000251041930013764");
}

TEST_F(MainWindow, NeutralLineOnTheLayerBottomShowsTheChordArcDifference)
{
    Show();
    form.nspin->SetValue(5); // N = h
    EXPECT_EQ(form.nspin->text(), "5.0");
    // At N = h the strain is tiny and printed with an exponent. The test therefore checks only the
    // leading digits and the exponent, not the full string.
    EXPECT_TRUE(form.Edit1->text().startsWith("1.0416")) << form.Edit1->text().toStdString();
    EXPECT_TRUE(form.Edit1->text().endsWith("E-6")) << form.Edit1->text().toStdString();
    // N equal to h counts as inside the layer, so it is not flagged.
    EXPECT_EQ(form.nspin->Color(), clWindow);
    EXPECT_EQ(Section(), "Image2");
}

TEST_F(MainWindow, ArrowsAndKeysRecalculateAtOnce)
{
    Show();
    // One arrow click moves by 0.1 and recalculates at once; no focus change is needed.
    QTest::mouseClick(form.hspin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(form.hspin->text(), "5.1");
    EXPECT_FALSE(form.Edit2->text().isEmpty());
    EXPECT_EQ(Section(), "Image2");

    QTest::keyClick(form.lspin, Qt::Key_Down);
    EXPECT_EQ(form.lspin->text(), "49.9");
    // The expected text is worked out by the model itself and formatted with ExtendedToText(…, 15,
    // 0). This matches the display format without hard-coding the digits.
    const StrainResult expected = ComputeStrain(5.1L, 100.0L, 49.9L, 0.0L);
    EXPECT_EQ(form.Edit2->text().toStdString(), ExtendedToText(expected.b, 15, 0));
    EXPECT_EQ(form.Edit1->text().toStdString(), ExtendedToText(expected.strain, 15, 0));
}

TEST_F(MainWindow, TypedThicknessIsUsedAsTypedThenClampedOnTab)
{
    Show();
    Type(form.hspin, "99");
    // While focus stays, the raw text "99" stands unreformatted and above the box's limit, yet the
    // result is already computed from 99.
    EXPECT_EQ(form.hspin->text(), "99");
    EXPECT_EQ(form.Edit2->text().toStdString(), ExtendedToText(ComputeStrain(99, 100, 50, 0).b, 15, 0));
    QTest::keyClick(form.hspin, Qt::Key_Tab);
    // Tab moves focus to rspin. Leaving the box clamps h to 50.0, and the results are recomputed
    // with the clamped value.
    EXPECT_EQ(form.hspin->text(), "50.0");
    EXPECT_EQ(QApplication::focusWidget(), form.rspin);
    EXPECT_EQ(form.Edit2->text().toStdString(), ExtendedToText(ComputeStrain(50, 100, 50, 0).b, 15, 0));
}

TEST_F(MainWindow, LoweringTheLayerPullsTheNeutralLineAlong)
{
    Show();
    form.nspin->SetValue(3);
    form.hspin->SetValue(2);
    // With the option off, N at 3 cannot stay below a layer 2 thick, so setting h pulls N down to
    // 2.0.
    EXPECT_EQ(form.nspin->text(), "2.0");
    EXPECT_EQ(form.nspin->Color(), clWindow);
    EXPECT_EQ(Section(), "Image2");

    // Typed beyond the layer, the rule pulls it back at once.
    Type(form.nspin, "7");
    // Typing 7 into N while h is 2 is undone as soon as it is typed. The box shows 2.0 again
    // without the focus ever leaving it.
    EXPECT_EQ(form.nspin->text(), "2.0");
    EXPECT_EQ(form.nspin->Color(), clWindow);
}

TEST_F(MainWindow, OutOfLayerNeutralLineIsFlagged)
{
    struct Case
    {
        double n;
        TColor flag;
        const char *section;
    };
    // These rows probe the boundaries at h = 5: 0 and 5 are inside (no flag), 5.1 and 6 are below
    // the layer (aqua), and −0.1 is above it (yellow). Each row sets N afresh, so their order does
    // not matter.
    const Case cases[] = {
        { 6, clAqua, "Image4 Label21" },
        { -0.1, clYellow, "Image3 Label22" },
        { 0, clWindow, "Image2" },
        { 5, clWindow, "Image2" },
        { 5.1, clAqua, "Image4 Label21" },
        { 2.5, clWindow, "Image2" },
    };
    Show();
    ClickOption(form.nlout);
    for (const Case &c : cases) {
        form.nspin->SetValue(c.n);
        // With the option on, SetValue keeps N exactly as given, hence the floating-point equality
        // check.
        EXPECT_DOUBLE_EQ(form.nspin->Value(), c.n) << "the option lets N stay";
        EXPECT_EQ(form.nspin->Color(), c.flag) << c.n;
        EXPECT_EQ(Section(), c.section) << c.n;
    }
    // A thinner layer leaves N below it: flagged through hspinChange.
    form.hspin->SetValue(1);
    // N is left at 2.5 from the last row. Lowering h to 1 leaves it below the layer, and it is
    // flagged even though N itself was not written.
    EXPECT_EQ(form.nspin->text(), "2.5");
    EXPECT_EQ(form.nspin->Color(), clAqua);

    // A negative thickness typed under a negative N: N lies above the layer
    // and below its bottom at once. Above wins, and one picture shows.
    form.nspin->SetValue(-0.5);
    Type(form.hspin, "-1");
    EXPECT_EQ(form.nspin->Color(), clYellow);
    EXPECT_EQ(Section(), "Image3 Label22");
}

TEST_F(MainWindow, TheOptionReRangesTheNeutralLine)
{
    Show();
    ClickOption(form.nlout);
    // Checking the option widens N's range to −50 through 50. The flag and value stay as they were
    // until the next change.
    EXPECT_EQ(form.nspin->MinValue(), -50.0);
    EXPECT_EQ(form.nspin->MaxValue(), 50.0);
    EXPECT_EQ(form.nspin->text(), "0.0") << "checking changes no value";
    EXPECT_EQ(Section(), "Image2") << "but recalculates";

    struct Case
    {
        double n;
        const char *after;
    };
    for (const Case c : { Case { -3, "0.0" }, Case { 12, "5.0" }, Case { 4, "4.0" } }) {
        if (!form.nlout->isChecked())
            ClickOption(form.nlout);
        form.nspin->SetValue(c.n);
        ClickOption(form.nlout); // unchecked
        ASSERT_FALSE(form.nlout->isChecked());
        EXPECT_EQ(form.nspin->text(), c.after) << c.n;
        EXPECT_EQ(form.nspin->MinValue(), 0.0);
        EXPECT_EQ(form.nspin->Color(), clWindow) << "set by the nested neutral-line change";
        EXPECT_EQ(Section(), "Image2");
    }
}

TEST_F(MainWindow, CheckingTheOptionKeepsTheFlagUntilTheNextChange)
{
    Show();
    ClickOption(form.nlout);
    // N at −2 lies above the layer and is flagged yellow before the option is turned off.
    form.nspin->SetValue(-2);
    ASSERT_EQ(form.nspin->Color(), clYellow);
    // Unchecking the option moves N from −2 to 0, and the resulting change of N resets the flag.
    ClickOption(form.nlout); // N moves to 0: nested change sets the flag
    EXPECT_EQ(form.nspin->Color(), clWindow);
    // Checking the option again only widens the bounds, so the flag stays as it is.
    ClickOption(form.nlout); // bounds only
    EXPECT_EQ(form.nspin->Color(), clWindow);
}

TEST_F(MainWindow, RadiusAndRegionNeverTouchTheNeutralLine)
{
    Show();
    ClickOption(form.nlout);
    form.nspin->SetValue(-3);
    ASSERT_EQ(form.nspin->Color(), clYellow);
    form.nspin->SetColor(clRed); // so that any rewrite of the flag shows
    // Neither a radius change nor a region change may rewrite N, its colour or the section
    // display. The clRed set just before would be overwritten if either did.
    form.rspin->SetValue(250);
    form.lspin->SetValue(80);
    EXPECT_EQ(form.nspin->text(), "-3.0");
    EXPECT_EQ(form.nspin->Color(), clRed);
    EXPECT_EQ(Section(), "Image3 Label22");
}

TEST_F(MainWindow, TypedValuesThatBreakTheCalculationShowAnErrorAndKeepTheResults)
{
    struct Case
    {
        const char *name;
        TBMSpinEdit *TForm1::*box;
        const char *valid; // typed first, still computable
        const char *typed; // then this, which is not
        const char *message;
    };
    // An empty "valid" string types nothing and leaves the selection in place, so the next key
    // replaces the whole text. In the last row "25" is typed first, and then "0" is added to it,
    // making "250".
    const Case cases[] = {
        { "R = 0", &TForm1::rspin, "", "0", "Floating point division by zero." },
        { "L = 0", &TForm1::lspin, "", "0", "Invalid floating point operation." },
        { "emptied L", &TForm1::lspin, "", "", "Invalid floating point operation." },
        { "L > 2R", &TForm1::lspin, "25", "0", "Invalid floating point operation." },
    };
    Show();
    ClickOption(form.nlout);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row resets R to 1, L to 50 and N to 20 with the option on. That gives a computable
        // state with the strain box aqua.
        form.rspin->SetValue(1);
        form.lspin->SetValue(50);
        form.nspin->SetValue(20); // strain box aqua
        TBMSpinEdit *box = form.*c.box;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, c.valid);
        const QString b = form.Edit2->text();
        const QString strain = form.Edit1->text();
        ASSERT_EQ(form.Edit1->Color(), clAqua);
        // Clearing the recorder here makes back() the message from this row's breaking keystroke
        // alone.
        errorBoxes.Texts.clear();

        // An empty "typed" string means pressing Delete on the selected text, leaving L empty.
        if (*c.typed)
            QTest::keyClicks(box, c.typed);
        else
            QTest::keyClick(box, Qt::Key_Delete);
        ASSERT_FALSE(errorBoxes.Texts.isEmpty());
        EXPECT_EQ(errorBoxes.Texts.back(), c.message);
        // The earlier results and colour must survive the failed calculation unchanged.
        EXPECT_EQ(form.Edit2->text(), b);
        EXPECT_EQ(form.Edit1->text(), strain);
        EXPECT_EQ(form.Edit1->Color(), clAqua);
        EXPECT_EQ(Section(), "Image4 Label21") << "the section display is updated first";
        // The focus is moved off the box before the next row.
        form.setFocus();
    }
    // The next valid change recalculates.
    form.rspin->SetValue(100);
    // These are the inputs of the third row of the worked-value table, so the same b must
    // reappear.
    form.lspin->SetValue(50);
    form.nspin->SetValue(20);
    EXPECT_EQ(form.Edit2->text(), "49.9250520053546");
}

TEST_F(MainWindow, ANegativeThicknessTypedUnderTheNeutralLineEndsInAnErrorNotACrash)
{
    // With the option off, N must follow h down, but N cannot go below 0:
    // each write of N raises its notification again. The run must end in
    // the error box, and the window must go on working.
    struct Case
    {
        // The last row keeps the option on. There N need not follow h, so typing −1 raises no
        // error. With h at −1 and N at 0, N lies below the layer, so Image4 and Label21 show.
        bool optionOn;
        const char *typed;
        const char *error; // nullptr: none
        const char *section; // the error comes before the section display is redone
    };
    const Case cases[] = {
        { false, "-1", "Stack overflow.", "Image2" },
        { false, "-0.1", "Stack overflow.", "Image2" },
        { true, "-1", nullptr, "Image4 Label21" },
    };
    Show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The option is clicked only when its state differs from the row's, because each click
        // flips it.
        if (form.nlout->isChecked() != c.optionOn)
            ClickOption(form.nlout);
        // h, N and the recorder are reset so that each row starts from the same state.
        form.hspin->SetValue(5);
        form.nspin->SetValue(0);
        errorBoxes.Texts.clear();

        Type(form.hspin, c.typed);
        if (c.error) {
            ASSERT_FALSE(errorBoxes.Texts.isEmpty());
            EXPECT_EQ(errorBoxes.Texts.back(), c.error);
        } else {
            EXPECT_TRUE(errorBoxes.Texts.isEmpty()) << errorBoxes.Texts.join('|').toStdString();
        }
        // In every row N ends at 0.0, whether or not an error was shown.
        EXPECT_EQ(form.nspin->text(), "0.0");
        EXPECT_EQ(Section(), c.section);

        // Leaving the box clamps h, and the rules run normally again.
        errorBoxes.Texts.clear();
        // Moving focus to rspin and processing events lets hspin's focus-out handling run. It
        // clamps h to 0.1, after which N at 0 lies inside the layer and no error appears.
        form.rspin->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.hspin->text(), "0.1");
        EXPECT_TRUE(errorBoxes.Texts.isEmpty()) << errorBoxes.Texts.join('|').toStdString();
        EXPECT_EQ(Section(), "Image2");
    }
}

TEST_F(MainWindow, EnterAnywhereButOnAButtonOpensTheAboutWindow)
{
    TForm about;
    // The about window is supplied from outside, so the test can watch and close it.
    form.SetAboutWindow(&about);
    Show();
    // The list includes BitBtn1, whose caption is "About...", alongside an input, a result box and
    // a check box.
    for (QWidget *focus : { static_cast<QWidget *>(form.hspin), static_cast<QWidget *>(form.Edit2),
             static_cast<QWidget *>(form.nlout), static_cast<QWidget *>(form.BitBtn1) }) {
        bool wasModal = false;
        // The zero-delay timer is queued before the key press. It fires inside the modal loop that
        // Return opens, records whether the window is modal and visible, and closes it so that
        // keyClick can return.
        QTimer::singleShot(0, &about, [&] {
            wasModal = about.IsShownModally() && about.isVisible();
            about.close();
        });
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(wasModal) << focus->objectName().toStdString();
        EXPECT_FALSE(about.isVisible());
    }
    EXPECT_TRUE(errorBoxes.Texts.isEmpty());
}

TEST_F(MainWindow, TheCloseButtonEndsTheProgram)
{
    // Registering the form as main makes the Close button's handler end the program. It is reset
    // to null afterwards so that later tests do not see it.
    SetMainForm(&form);
    Show();
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(Terminated());
    SetMainForm(nullptr);

    // Elsewhere the Abort result alone closes nothing: the handler does.
    TForm1 other;
    // This second form is never registered with SetMainForm. The checks record the Abort result
    // and the window ending up hidden.
    other.show();
    other.BitBtn2->setFocus();
    QTest::keyClick(other.BitBtn2, Qt::Key_Return);
    EXPECT_EQ(other.ModalResult(), mrAbort);
    EXPECT_FALSE(other.isVisible());
}

TEST_F(MainWindow, TabVisitsTheControlsInTheirOrder)
{
    Show();
    // The list ends with Edit2 again, to check that Tab wraps around. Index 0 is where focus is
    // set by hand, so the loop starts at 1.
    const QWidget *const order[] = { form.Edit2, form.Edit1, form.BitBtn2, form.BitBtn1, form.hspin,
        form.rspin, form.lspin, form.nspin, form.nlout, form.showtips, form.Edit2 };
    form.Edit2->setFocus();
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
    }
}

TEST_F(MainWindow, ShowTipsSwitchesTheHintsOfTheInputsAndResultsOnly)
{
    Show();
    // These boxes follow the showtips switch. The widgets in "always" keep their hints whatever
    // its state.
    const QWidget *const switched[]
        = { form.hspin, form.rspin, form.lspin, form.nspin, form.Edit1, form.Edit2 };
    const QWidget *const always[] = { form.showtips, form.BitBtn1, form.Label21, form.Label22 };
    // showtips starts checked, so the first click turns it off (on = false) and the second turns
    // it back on.
    for (bool on : { false, true }) {
        ClickOption(form.showtips);
        ASSERT_EQ(form.showtips->isChecked(), on);
        for (const QWidget *w : switched)
            EXPECT_EQ(ShowHint(w), on) << w->objectName().toStdString();
        for (const QWidget *w : always)
            EXPECT_TRUE(ShowHint(w)) << w->objectName().toStdString();
    }
    EXPECT_EQ(form.Edit1->toolTip(), "Strains in the last asphalt layer fiber\n(dimensionless)");
    EXPECT_EQ(form.nspin->toolTip(), "Neutral line position\n");
    // The Close button has no tooltip at all.
    EXPECT_TRUE(form.BitBtn2->toolTip().isEmpty());
}

} // namespace
