// The About window shown modally, driven with keys and clicks the way a user
// would: what it shows, how it closes, what Escape does, where the focus and
// the window go between showings, and the paper button.
#include "ui/Unit2.h"

#include "controls/LnkLabel.h"
#include "recorders.h"
#include "ui/Artwork.h"
#include "ui/BitBtn.h"
#include "ui/StdCtrls.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace vardel;

namespace {

// Shows the window modally and runs `script` inside its modal loop. Whatever
// the script leaves open is closed afterwards, recorded as a failure.
int RunModal(TForm2 &form, const std::function<void()> &script)
{
    // A zero-delay timer fires only when an event loop handles events, here the one
    // ShowWindowModally runs, so the script sees the window already shown; making it active first
    // lets key clicks reach a focus widget.
    QTimer::singleShot(0, &form, [&] {
        QApplication::setActiveWindow(&form);
        script();
        // Ending with mrAbort stops a script that forgot to close from hanging the test; the
        // ModalResult check skips a window the script already ended but that is still visible
        // until the loop returns.
        if (form.IsShownModally() && form.ModalResult() == mrNone) {
            ADD_FAILURE() << "the window is still open after the script";
            form.SetModalResult(mrAbort);
        }
    });
    // Blocks until the showing ends and returns its modal result; the form is the timer's context,
    // so the lambda cannot run once the form is gone.
    return ShowWindowModally(&form);
}

// Goes to whichever widget holds the focus, as a real key press would.
void Key(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

QString FocusName()
{
    // Gives an empty name when nothing has focus, so a comparison fails with a readable value.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

class AboutWindowTest : public ::testing::Test
{
protected:
    // Runs once per suite before any fixture builds its TForm2, so captions are measured with the
    // embedded fonts.
    static void SetUpTestSuite() { InstallEmbeddedFonts(); }

    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // Each test gets a fresh, empty TEMP, so the paper button writes where Written() and the
        // path checks look, and no copy survives into the next test.
        qputenv("TEMP", FTemp.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("TEMP"); }

    // Plain files left in the temporary directory; an empty list means nothing was written.
    QStringList Written() const { return QDir(FTemp.path()).entryList(QDir::Files); }

    QTemporaryDir FTemp;
    test::TShellOpenRecorder FShell;
    test::TErrorBoxRecorder FErrorBoxes;
    // Members are built in declaration order and destroyed in reverse, so the window exists only
    // while the directory and both recorders do.
    TForm2 FForm;
};

} // namespace

TEST_F(AboutWindowTest, ShowsItsControlsWhereTheWindowDefinitionPutsThem)
{
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("About..."));
    EXPECT_EQ(FForm.size(), QSize(592, 255));
    // Minimum equal to maximum means the user cannot resize the window.
    EXPECT_EQ(FForm.minimumSize(), FForm.maximumSize()) << "fixed size";
    EXPECT_EQ(FForm.windowType(), Qt::Tool);

    struct Case
    {
        QWidget *control;
        QRect bounds;
        QString text;
        bool bold;
    };
    const Case cases[] = {
        { FForm.Bevel1, { 336, 24, 249, 65 }, {}, false },
        { FForm.Label3, { 344, 32, 110, 13 }, QStringLiteral("Vardel Davuzi 2004"), true },
        { FForm.Label4, { 344, 48, 185, 13 }, QStringLiteral("Software version 2.0  (November 2013)"),
            false },
        { FForm.Bevel2, { 336, 96, 249, 89 }, {}, false },
        { FForm.Label5, { 344, 112, 167, 13 }, QStringLiteral("Davuzi and software developed by"), false },
        { FForm.Label7, { 8, 96, 206, 13 }, QStringLiteral("Davuzi and software version history"), true },
        { FForm.Label8, { 344, 144, 232, 13 }, {}, true },
        { FForm.Memo1, { 8, 24, 321, 65 }, {}, false },
        { FForm.BitBtn1, { 336, 192, 249, 57 }, QStringLiteral("Close"), true },
        { FForm.Memo3, { 8, 112, 321, 73 }, {}, false },
        { FForm.BitBtn2, { 7, 192, 322, 56 }, QStringLiteral("Vardel Davuzi 2004 full paper"), true },
    };
    for (const Case &c : cases) {
        const std::string name = c.control->objectName().toStdString();
        // Labels size themselves to their caption, so only their top-left corner is fixed; every
        // other control must match its whole rectangle.
        if (qobject_cast<QLabel *>(c.control))
            EXPECT_EQ(c.control->pos(), c.bounds.topLeft()) << name; // sized to the caption
        else
            EXPECT_EQ(c.control->geometry(), c.bounds) << name;
        EXPECT_EQ(c.control->font().bold(), c.bold) << name;
        // An empty text in the table means the caption is not checked, as for the bevels, memos
        // and Label8.
        if (!c.text.isEmpty()) {
            const auto *label = qobject_cast<QLabel *>(c.control);
            const auto *button = qobject_cast<QAbstractButton *>(c.control);
            EXPECT_EQ(label ? label->text() : button->text(), c.text) << name;
        }
    }
    // Every caption is shown whole, and inside its frame or the window.
    for (QLabel *label : FForm.findChildren<QLabel *>()) {
        const std::string name = label->objectName().toStdString();
        EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        // Left-column labels may reach x 329, just past Memo1's right edge at 8 + 321 - 1 = 328;
        // right-column labels may reach 584, the bevels' right edge at 336 + 249 - 1; for example,
        // Label4 ends at 344 + 185 - 1 = 528.
        EXPECT_LE(label->geometry().right(), label->x() < 336 ? 329 : 584) << name;
    }

    // Reports bkCancel only while Close keeps the kind's cancel flag, missing default flag and
    // mrCancel result.
    EXPECT_EQ(FForm.BitBtn1->Kind(), TBitBtnKind::bkCancel);
    EXPECT_EQ(FForm.BitBtn2->ModalResult(), mrCancel);
    // The paper button is a cancel button with mrCancel too, so the window closes after a click on
    // it.
    EXPECT_TRUE(FForm.BitBtn2->Cancel());
    EXPECT_EQ(FForm.BitBtn2->Glyph().size(), QSize(50, 50));
    EXPECT_EQ(FForm.BitBtn2->toolTip(), QStringLiteral("PDF Reader software application required"));
    EXPECT_FALSE(ShowHint(&FForm)) << "the window enables no hints";
}

TEST_F(AboutWindowTest, TextBoxesHaveTheirStructure)
{
    // Only a shown memo has its real viewport width, which the room check below needs.
    FForm.show(); // lays the boxes out
    struct Case
    {
        TMemo *memo;
        int lines;
        std::vector<std::pair<int, const char *>> headings;
    };
    const Case cases[] = {
        { FForm.Memo1, 51,
            { { 1, "DESCRIPTION" }, { 22, "Sept. 5-10, 2004, " }, { 34, "LICENSE AGREEMENT" } } },
        { FForm.Memo3, 46,
            { { 1, "November 2013:" }, { 10, "September 2004:" },
                { 13, "The software version is 1.5.2004.1" }, { 18, "September 2004:" },
                { 27, "The software version is 1.5.2004.0" }, { 32, "April 2002:" },
                { 41, "November 1999:" } } },
    };
    for (const Case &c : cases) {
        // Splitting on newlines counts stored lines, not wrapped ones; headings are numbered from
        // 1, and value() gives an empty string past the end, so a short text fails instead of
        // crashing.
        const QStringList lines = c.memo->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.memo->objectName().toStdString();
        for (const auto &[line, text] : c.headings)
            EXPECT_EQ(lines.value(line - 1), QString::fromUtf8(text)) << "line " << line;
        // No stored line is wider than the box, so lines break where written.
        const QFontMetrics metrics(c.memo->font());
        // The usable width is the viewport less the document margin on both sides; for example, a
        // 300-pixel viewport with a margin of 4 leaves 292.
        const int room = c.memo->viewport()->width() - 2 * int(c.memo->document()->documentMargin());
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
        EXPECT_TRUE(c.memo->isReadOnly());
        EXPECT_EQ(c.memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(c.memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    const QStringList description = FForm.Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(description.value(11).contains(QStringLiteral("\"VARDEL METHOD 2004\"")));
    EXPECT_EQ(description.value(16), QStringLiteral("2004"));
    for (int line = 25; line <= 33; ++line)
        EXPECT_TRUE(description.value(line - 1).isEmpty()) << line;
}

TEST_F(AboutWindowTest, LinkLabelPointsAtTheMaintainersAndStartsRed)
{
    TLnkLabel *link = FForm.LnkLabel3;
    EXPECT_EQ(link->Caption(), TForm2::AuthorAddress());
    EXPECT_TRUE(TForm2::AuthorAddress().endsWith(QStringLiteral("@example.org")));
    // The link is the caption lower-cased behind mailto:, so the mail program gets the same
    // address that is shown.
    EXPECT_EQ(link->Link(), QStringLiteral("mailto:") + TForm2::AuthorAddress().toLower());
    // The caption starts red and stays red under the mouse; leaving turns it blue.
    EXPECT_EQ(link->FontColor(), clRed);
    EXPECT_EQ(link->EnterFontColor(), clRed);
    EXPECT_EQ(link->LeaveFontColor(), clBlue);
    EXPECT_EQ(link->VisitedColor(), clActiveCaption);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->Transparent());
    EXPECT_EQ(link->pos(), QPoint(344, 160));
}

TEST_F(AboutWindowTest, CloseButtonEndsWithCancel)
{
    // Close sets its mrCancel on the form, which ends the loop; no shell target shows that Close
    // did not open the paper.
    const int result = RunModal(FForm, [&] { QTest::mouseClick(FForm.BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(FForm.isVisible());
    EXPECT_TRUE(FShell.Targets.isEmpty());
}

TEST_F(AboutWindowTest, CloseBoxEndsWithCancel)
{
    // Closing with no modal result set still gives mrCancel.
    EXPECT_EQ(RunModal(FForm, [&] { FForm.close(); }), mrCancel);
    EXPECT_FALSE(FForm.isVisible());
}

TEST_F(AboutWindowTest, EscapeIsKeptByTheTextBoxesAndClosesFromEitherButton)
{
    // First showing: the focus is in Memo1, which keeps Escape (and Enter).
    RunModal(FForm, [&] {
        EXPECT_EQ(FocusName(), QStringLiteral("Memo1"));
        Key(Qt::Key_Escape);
        // Enter in the memo must not close the window either; both keys leave ModalResult at
        // mrNone.
        Key(Qt::Key_Return);
        EXPECT_EQ(FForm.ModalResult(), mrNone) << "Escape in a text box closed the window";
        // The tab order runs Memo1, BitBtn1, Memo3, BitBtn2.
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusName(), QStringLiteral("BitBtn1"));
        // Escape on Close ends the first showing.
        Key(Qt::Key_Escape);
    });
    EXPECT_FALSE(FForm.isVisible());

    // On the paper button Escape clicks Close, not the paper button.
    const int result = RunModal(FForm, [&] {
        // The focus starts on BitBtn1, kept from the first showing, so two Tabs pass Memo3 and
        // land on the paper button.
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusName(), QStringLiteral("BitBtn2"));
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);
    // With no shell target and no file written, Escape ended the showing without running the paper
    // button's click.
    EXPECT_TRUE(FShell.Targets.isEmpty()) << "Escape opened the paper";
    EXPECT_TRUE(Written().isEmpty());

    // In Memo3 as well, Escape stays in the box.
    RunModal(FForm, [&] {
        QTest::keyClick(FForm.BitBtn2, Qt::Key_Tab);
        FForm.Memo3->setFocus();
        Key(Qt::Key_Escape);
        // Escape in Memo3 also leaves the modal result at mrNone; close() then ends the showing.
        EXPECT_EQ(FForm.ModalResult(), mrNone);
        FForm.close();
    });
}

TEST_F(AboutWindowTest, FocusAndPlaceAreKeptBetweenShowings)
{
    QPoint first;
    RunModal(FForm, [&] {
        // The window is placed when it is shown, so its first position is read inside the loop.
        first = FForm.pos();
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusName(), QStringLiteral("Memo3"));
        FForm.move(FForm.pos() + QPoint(40, 30));
        FForm.close();
    });
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // On a 1920x1040 available area, center() is (959, 519), so the window sits at (959 - 296, 519
    // - 127) = (663, 392).
    EXPECT_EQ(first, desktop.center() - QPoint(592 / 2, 255 / 2)) << "centred on the first showing";

    RunModal(FForm, [&] {
        EXPECT_EQ(FocusName(), QStringLiteral("Memo3"));
        // The second showing keeps both the focus in Memo3 and the moved position.
        EXPECT_EQ(FForm.pos(), first + QPoint(40, 30));
        FForm.close();
    });
}

TEST_F(AboutWindowTest, PaperButtonWritesOpensAndCloses)
{
    // Two showings, two clicks: two complete copies under different names.
    for (int i = 0; i < 2; ++i) {
        const int result = RunModal(FForm, [&] { QTest::mouseClick(FForm.BitBtn2, Qt::LeftButton); });
        EXPECT_EQ(result, mrCancel);
        EXPECT_FALSE(FForm.isVisible());
    }
    EXPECT_TRUE(FErrorBoxes.Texts.isEmpty()) << FErrorBoxes.Texts.join('\n').toStdString();
    ASSERT_EQ(FShell.Targets.size(), 2);
    // Different names mean the second copy does not overwrite the first one while it may still be
    // open.
    EXPECT_NE(FShell.Targets[0], FShell.Targets[1]);
    QFile embedded(QStringLiteral(":/rcdata/DOC1"));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    const QByteArray paper = embedded.readAll();
    for (const QString &file : FShell.Targets) {
        // Each copy lies under the test's TEMP directory and its name ends in Doc1.pdf.
        EXPECT_TRUE(file.startsWith(FTemp.path() + QLatin1Char('/')));
        EXPECT_TRUE(file.endsWith(QStringLiteral("Doc1.pdf")));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Each copy must be byte for byte the embedded resource.
        EXPECT_EQ(written.readAll(), paper);
    }
}

TEST_F(AboutWindowTest, PaperButtonClosesTheWindowWhenThePaperCannotBeWritten)
{
    const QString missing = FTemp.path() + QStringLiteral("/missing");
    // TEMP names a directory that does not exist, so creating the copy fails.
    qputenv("TEMP", missing.toLocal8Bit());
    const int result = RunModal(FForm, [&] { QTest::mouseClick(FForm.BitBtn2, Qt::LeftButton); });
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(FForm.isVisible());
    // Exactly one error box names the full path and the system's reason; the window still closes
    // with mrCancel, and nothing is opened.
    ASSERT_EQ(FErrorBoxes.Texts.size(), 1);
    EXPECT_TRUE(FErrorBoxes.Texts[0].startsWith(QStringLiteral("Cannot create file \"%1/").arg(missing)));
    EXPECT_TRUE(FErrorBoxes.Texts[0].endsWith(QStringLiteral("Doc1.pdf\". No such file or directory.")));
    EXPECT_TRUE(FShell.Targets.isEmpty());
}

TEST_F(AboutWindowTest, LinkClickOpensMailWithoutClosingTheWindow)
{
    RunModal(FForm, [&] {
        // Clicks at (4, 4), inside the label's caption.
        QTest::mouseClick(FForm.LnkLabel3, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(FForm.ModalResult(), mrNone);
        EXPECT_TRUE(FForm.isVisible());
        FForm.close();
    });
    // The click hands exactly one target, the mailto link, to the shell, and marks the link as
    // visited.
    EXPECT_EQ(FShell.Targets, QStringList { QStringLiteral("mailto:") + TForm2::AuthorAddress().toLower() });
    EXPECT_TRUE(FForm.LnkLabel3->Visited());
}
