// The link label as the user meets it: colours on entering and leaving, the
// visited colour after a click, and what a click hands to the desktop.
#include "controls/LnkLabel.h"

#include "recorders.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vardel;

namespace {

class LnkLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The About window's label: red as stored, red on hover, blue after.
        FLabel.SetFontColor(clRed);
        FLabel.SetEnterFontColor(clRed);
        FLabel.SetLeaveFontColor(clBlue);
        FLabel.SetVisitedColor(clNavy);
        FLabel.SetLink(QStringLiteral("mailto:maintainers@example.org"));
        FLabel.SetCaption(QStringLiteral("maintainers@example.org"));
    }

    void Enter()
    {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&FLabel, &event);
    }
    void Leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&FLabel, &event);
    }
    void Click(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&FLabel, button, {}, QPoint(3, 3));
    }

    // What is drawn: the colour of the text, and its stored value.
    QColor Shown() const { return FLabel.palette().color(QPalette::WindowText); }

    TLnkLabel FLabel;
    test::TShellOpenRecorder FShell;
};

} // namespace

TEST(LnkLabelCreation, StartsAsAPlainLabel)
{
    TLnkLabel label;
    EXPECT_EQ(label.EnterFontColor(), clBlack);
    EXPECT_EQ(label.LeaveFontColor(), clBlack);
    EXPECT_EQ(label.VisitedColor(), clBlack);
    EXPECT_TRUE(label.Link().isEmpty());
    EXPECT_FALSE(label.Visited());
    EXPECT_EQ(label.size(), QSize(65, 17));
}

TEST_F(LnkLabelTest, ColourSequenceThroughEnterLeaveAndClick)
{
    struct Step
    {
        const char *action;
        TColor shown;
    };
    const Step steps[] = {
        { "start", clRed }, // the stored colour, although LeaveFontColor is blue
        { "enter", clRed },
        { "leave", clBlue },
        { "enter", clRed },
        { "click", clRed }, // the pointer is still over the label
        { "leave", clNavy },
        { "enter", clRed },
        { "leave", clNavy },
    };
    for (const Step &step : steps) {
        const std::string action = step.action;
        if (action == "enter")
            Enter();
        else if (action == "leave")
            Leave();
        else if (action == "click")
            Click();
        EXPECT_EQ(FLabel.FontColor(), step.shown) << action;
        EXPECT_EQ(Shown(), step.shown.ToQColor()) << action;
    }
    EXPECT_EQ(FShell.Targets, QStringList { QStringLiteral("mailto:maintainers@example.org") });
}

TEST_F(LnkLabelTest, PropertiesAreStorageOnly)
{
    FLabel.SetLeaveFontColor(clYellow);
    FLabel.SetEnterFontColor(clAqua);
    FLabel.SetVisitedColor(clSilver);
    EXPECT_EQ(FLabel.FontColor(), clRed);
    Leave();
    EXPECT_EQ(FLabel.FontColor(), clYellow);
}

TEST_F(LnkLabelTest, OnlyALeftClickCompletedOverTheLabelOpensTheLink)
{
    Click(Qt::RightButton);
    // Pressed over the label, released outside it: no click.
    QTest::mousePress(&FLabel, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&FLabel, Qt::LeftButton, {}, QPoint(FLabel.width() + 20, 3));
    EXPECT_TRUE(FShell.Targets.isEmpty());
    EXPECT_FALSE(FLabel.Visited());
    Leave();
    EXPECT_EQ(FLabel.FontColor(), clBlue);
}

TEST_F(LnkLabelTest, AnEmptyLinkStillMakesTheLabelVisited)
{
    FLabel.SetLink(QString());
    Click();
    EXPECT_EQ(FShell.Targets, QStringList { QString() });
    EXPECT_TRUE(FLabel.Visited());
    Leave();
    EXPECT_EQ(FLabel.FontColor(), clNavy);
}

TEST_F(LnkLabelTest, SystemVisitedColourFollowsTheDesktop)
{
    FLabel.SetVisitedColor(clActiveCaption);
    Click();
    Leave();
    EXPECT_EQ(Shown(), clActiveCaption.ToQColor(QGuiApplication::palette()));
}

TEST_F(LnkLabelTest, RendersTheTextInTheShownColour)
{
    FLabel.show();
    Leave();
    const QImage image = FLabel.grab().toImage();
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
            red += c.red() > 200 && c.blue() < 60 && c.green() < 60;
        }
    }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(red, 0);
}

TEST_F(LnkLabelTest, AssistiveTechnologyReadsALinkNamedByItsCaption)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&FLabel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("maintainers@example.org"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("mailto:maintainers@example.org"));

    FLabel.SetCaption(QStringLiteral("Write to us"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Write to us")) << "follows the caption";

    // Its press action follows the link as a click does.
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(FShell.Targets, QStringList { QStringLiteral("mailto:maintainers@example.org") });
    EXPECT_TRUE(FLabel.Visited());
}
