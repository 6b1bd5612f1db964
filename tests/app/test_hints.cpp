// The hint machinery: which control's hint shows, the switches, the timing.
#include "app/Hints.h"
#include "controls/Color.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace vardel;

namespace {

struct Hints : ::testing::Test
{
    QWidget window;
    QWidget *a = new QWidget(&window);
    QWidget *b = new QWidget(&window);
    QWidget *plain = new QWidget(&window);
    QWidget *inner = new QWidget(a); // no hint of its own: shows a's
    THintController hints;

    Hints()
    {
        a->setToolTip("Asphalt concrete layer thickness");
        b->setToolTip("Radius that describes the deflection basin\nCan be calculated by any valid method");
        window.setGeometry(300, 300, 200, 100); // away from the pointer, which the tests move by hand
        window.show();
        QTest::qWait(20); // the pointer's arrival in the new window is not part of the tests
        qApp->installEventFilter(&hints);
    }
    ~Hints() override { qApp->removeEventFilter(&hints); }
};

TEST(HintPlacement, StaysInsideTheScreensAvailableArea)
{
    struct Case
    {
        const char *name;
        QPoint pointer;
        QSize size;
        QRect available;
        QPoint expected;
    };
    const QRect screen(0, 0, 1280, 1024);
    const Case cases[] = {
        { "room everywhere: below the arrow", { 100, 100 }, { 80, 20 }, screen, { 100, 120 } },
        // The About... button's hint once ran 77 pixels past this edge.
        { "right edge: pushed left", { 1250, 100 }, { 107, 20 }, screen, { 1173, 120 } },
        { "exactly fits at the right edge", { 1200, 100 }, { 80, 20 }, screen, { 1200, 120 } },
        { "bottom edge: above the pointer", { 100, 1010 }, { 80, 20 }, screen, { 100, 990 } },
        { "bottom-right corner", { 1279, 1023 }, { 80, 20 }, screen, { 1200, 1003 } },
        { "panel at the bottom", { 100, 990 }, { 80, 20 }, { 0, 0, 1280, 1000 }, { 100, 970 } },
        { "second screen to the right", { 2500, 100 }, { 200, 20 }, { 1280, 0, 1280, 1024 }, { 2360, 120 } },
        { "wider than the screen: its left edge shows", { 10, 10 }, { 1400, 20 }, screen, { 0, 30 } },
        { "taller than the room above: its top shows", { 10, 1010 }, { 80, 1100 }, screen, { 10, 0 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(THintController::HintPosition(c.pointer, c.size, c.available), c.expected) << c.name;
}

TEST_F(Hints, TheHintComesFromTheControlOrTheNearestOneContainingIt)
{
    struct Case
    {
        const char *name;
        QWidget *Hints::*pointer;
        QWidget *Hints::*expected;
    };
    const Case cases[] = {
        { "own hint", &Hints::a, &Hints::a },
        { "container's hint", &Hints::inner, &Hints::a },
        { "none anywhere", &Hints::plain, nullptr },
    };
    for (const Case &c : cases)
        EXPECT_EQ(THintController::HintControl(this->*c.pointer), c.expected ? this->*c.expected : nullptr)
            << c.name;

    SetShowHint(a, false);
    EXPECT_EQ(THintController::HintControl(a), nullptr);
    EXPECT_EQ(THintController::HintControl(inner), nullptr)
        << "a switched-off container hides its children's";
    EXPECT_EQ(THintController::HintControl(b), b);
}

TEST_F(Hints, ShowAfterThePauseAtOnceWhenMovingOnAndHideLater)
{
    hints.PointerOver(a, QPoint(10, 10));
    EXPECT_TRUE(hints.ShowTimerActive());
    EXPECT_EQ(hints.ShowTimerInterval(), THintController::HintPause);
    EXPECT_FALSE(hints.HintShowing());
    QTest::qWait(THintController::HintPause + 150);
    ASSERT_TRUE(hints.HintShowing());
    EXPECT_EQ(hints.ShownText(), a->toolTip());
    EXPECT_EQ(hints.HintWindow()->pos(), QPoint(10, 10 + 20)) << "below the pointer";
    EXPECT_EQ(hints.HintWindow()->palette().color(QPalette::Window), clInfoBk.ToQColor());

    hints.PointerOver(inner, QPoint(12, 12)); // same hinted control: nothing restarts
    EXPECT_TRUE(hints.HintShowing());

    // Moving on near the screen's bottom-right corner: the two-line hint stays
    // on the screen the pointer is on.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    hints.PointerOver(b, screen.bottomRight() - QPoint(5, 5));
    EXPECT_EQ(hints.ShowTimerInterval(), THintController::HintShortPause);
    QTest::qWait(20);
    EXPECT_EQ(hints.ShownText(), b->toolTip());
    const QRect hint = hints.HintWindow()->geometry();
    EXPECT_TRUE(screen.contains(hint))
        << "hint " << hint.x() << "," << hint.y() << " " << hint.width() << "x" << hint.height() << " screen "
        << screen.x() << "," << screen.y() << " " << screen.width() << "x" << screen.height();

    QTest::qWait(THintController::HintHidePause + 200);
    EXPECT_FALSE(hints.HintShowing());
}

TEST_F(Hints, LeavingHintedControlsOrSwitchingOffCancels)
{
    hints.PointerOver(a, QPoint(10, 10));
    hints.PointerOver(plain, QPoint(10, 60));
    EXPECT_FALSE(hints.ShowTimerActive());
    EXPECT_EQ(hints.CurrentControl(), nullptr);

    hints.PointerOver(a, QPoint(10, 10));
    hints.SetEnabled(false);
    EXPECT_FALSE(hints.ShowTimerActive());
    hints.PointerOver(b, QPoint(50, 10));
    EXPECT_FALSE(hints.ShowTimerActive());
}

TEST_F(Hints, MovingOffAHintedControlCancelsUnlessOntoAnotherHint)
{
    // Real pointer moves: Qt sends no Enter to a container when the pointer
    // moves from a child onto the container's bare area.
    a->setGeometry(0, 0, 50, 50);
    inner->setGeometry(10, 10, 20, 20);
    b->setGeometry(60, 0, 50, 50);
    plain->setGeometry(120, 0, 50, 50);
    struct Case
    {
        const char *name;
        QPoint to; // in the window
        QWidget *Hints::*expected; // nullptr: cancelled
    };
    const Case cases[] = {
        { "bare window area", { 100, 80 }, nullptr },
        { "neighbour without a hint", { 140, 20 }, nullptr },
        { "neighbour with a hint", { 80, 20 }, &Hints::b },
        { "child of the same control", { 20, 20 }, &Hints::a },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(&window, { 100, 80 });
        QTest::mouseMove(&window, { 5, 5 });
        QCoreApplication::processEvents();
        ASSERT_EQ(hints.CurrentControl(), a);
        ASSERT_TRUE(hints.ShowTimerActive());

        QTest::mouseMove(&window, c.to);
        QCoreApplication::processEvents();
        QWidget *expected = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(hints.CurrentControl(), expected);
        EXPECT_EQ(hints.ShowTimerActive(), expected != nullptr);
    }
}

TEST_F(Hints, QtsOwnToolTipsAreSwallowed)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), a->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(a, &help);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());
}

} // namespace
