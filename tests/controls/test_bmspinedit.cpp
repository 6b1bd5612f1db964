// The float spin edit driven as a user drives it: keys, arrow clicks, typing,
// focus changes, and as the main window drives it: loading, value writes from
// inside change handlers. Every test counts the OnChange notifications.
#include "controls/BMSpinEdit.h"
#include "controls/BMSpinEditGauge.h"
#include "controls/thickness_box.h"
#include "model/number_text.h"
#include "platform/Platform.h"
#include "recorders.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace vardel;

namespace {

// Records the keys that reach the window, i.e. those the spin edit let through.
class TKeyWindow : public QWidget
{
public:
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { Keys << event->key(); }
};

class SpinEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(320, 200);
        spin = new TBMSpinEdit(&window);
        spin->setObjectName(QStringLiteral("hspin"));
        spin->setGeometry(40, 64, 65, 28);
        other = new QLineEdit(&window);
        other->setGeometry(150, 10, 80, 24);
        QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [this](TBMSpinEdit *sender) {
            EXPECT_EQ(sender, spin);
            seen << sender->text();
        });
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void LoadAsThickness() { test::LoadAsThickness(spin); }

    // Replaces the whole text by typing, as a user does.
    void TypeOver(const QString &text)
    {
        spin->setFocus(Qt::TabFocusReason);
        spin->selectAll();
        if (text.isEmpty())
            QTest::keyClick(spin, Qt::Key_Backspace);
        else
            QTest::keyClicks(spin, text);
    }

    int Changes() const { return int(seen.size()); }

    TKeyWindow window;
    TBMSpinEdit *spin = nullptr;
    QLineEdit *other = nullptr;
    QStringList seen; // the text at each OnChange
    test::TErrorBoxRecorder errorBoxes;
    const test::TDecimalSymbolPin point = test::PinDecimalSymbol('.'); // whatever the locale says
};

// ---- creation and loading ----

TEST_F(SpinEditTest, CreationDefaults)
{
    TBMSpinEdit fresh;
    EXPECT_EQ(fresh.text(), "0.00");
    EXPECT_EQ(fresh.Increment(), 1.0);
    EXPECT_EQ(fresh.MaxValue(), 100.0);
    EXPECT_EQ(fresh.MinValue(), 0.0);
    EXPECT_EQ(fresh.Precision(), 2);
    EXPECT_EQ(fresh.TrackBarWidth(), 150);
    EXPECT_EQ(fresh.GuageHeight(), 5);
    EXPECT_EQ(fresh.TrackBarOrientation(), trHorizontal);
    EXPECT_TRUE(fresh.TrackBarEnabled());
    EXPECT_FALSE(fresh.EditorEnabled());
    EXPECT_TRUE(fresh.AutoSelect());
    EXPECT_EQ(fresh.GuageBeginColor(), clHighlight);
    EXPECT_EQ(fresh.GuageEndColor(), clRed);
    EXPECT_EQ(fresh.Color(), clWindow);
    EXPECT_EQ(fresh.cursor().shape(), Qt::ArrowCursor);
    fresh.setReadOnly(true);
    fresh.setReadOnly(false);
    EXPECT_EQ(fresh.cursor().shape(), Qt::ArrowCursor) << "the I-beam must not come back";
}

TEST_F(SpinEditTest, LoadingAppliesPropertiesInOrderWithoutNotifying)
{
    struct Step
    {
        std::function<void()> apply;
        const char *text;
    };
    const Step steps[] = {
        { [&] { spin->SetIncrement(0.1); }, "0.00" },
        { [&] { spin->SetMaxValue(50); }, "0.00" },
        { [&] { spin->SetMinValue(0.1); }, "0.10" },
        { [&] { spin->SetValue(5); }, "5.00" },
        { [&] { spin->SetPrecision(1); }, "5.0" },
        { [&] { spin->SetTrackBarOrientation(trVertical); }, "5.0" },
    };
    spin->BeginLoading();
    for (const Step &step : steps) {
        step.apply();
        EXPECT_EQ(spin->text(), step.text);
    }
    spin->EndLoading();
    EXPECT_EQ(Changes(), 0);

    spin->SetValue(6);
    EXPECT_EQ(Changes(), 2) << "loading over, writes notify again";
}

// ---- the value as text ----

TEST_F(SpinEditTest, FormatValue)
{
    struct Case
    {
        int precision;
        const char *unit;
        double value;
        const char *text;
    };
    const Case cases[] = {
        { 1, "", 5, "5.0" },
        { 1, "", 100, "100.0" },
        { 1, "", 0, "0.0" },
        { 1, "", -0.1, "-0.1" },
        { 2, "", 0, "0.00" },
        { 0, "", 2.5, "3" },
        { 1, "", -0.04, "0.0" },
        { -1, "", 12345, "1.235E0004" },
        { -1, "", 0.5, "0.5" },
        { 1, "cm", 5, "5.0 cm" },
        { 2, "m", 100, "100.00 m" },
    };
    for (const Case &c : cases) {
        spin->SetPrecision(c.precision);
        spin->SetValueUnit(c.unit);
        EXPECT_EQ(spin->FormatValue(c.value), c.text) << c.precision << " " << c.value;
    }
}

TEST_F(SpinEditTest, ParseTextCleansStrayCharacters)
{
    struct Case
    {
        const char *unit;
        const char *text;
        bool readable;
        long double value;
    };
    const Case cases[] = {
        { "", ".5", true, 0.5L },
        { "", "7.", true, 7 },
        { "", "-.5", true, -0.5L },
        { "", "5,5", true, 5.5L },
        { "", "1e3", true, 1.3L },
        { "", "a5", true, 0.5L },
        { "", " 5 0 ", true, 50 },
        { "", "-", true, 0 },
        { "", ".", true, 0 },
        { "", "1.2.3", false, 0 },
        { "", "5-", false, 0 },
        { "", "5.0a", false, 0 },
        { "", "   ", false, 0 },
        { "cm", "5.0 cm", true, 5 },
        { "cm", "5 cm", true, 5 },
        { "cm", "12.5   cm", true, 12.5L },
        { "cm", "7 m", true, 7 },
        { "cm", "5cm", false, 0 },
        { "cm", "42", true, 42 },
    };
    for (const Case &c : cases) {
        spin->SetValueUnit(c.unit);
        long double value = -1;
        EXPECT_EQ(spin->ParseText(c.text, value), c.readable) << c.text;
        if (c.readable) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(SpinEditTest, ParseTextFollowsTheDecimalSymbol)
{
    const auto comma = test::PinDecimalSymbol(',');
    long double value = 0;
    ASSERT_TRUE(spin->ParseText("5,5", value));
    EXPECT_EQ(value, 5.5L);
    ASSERT_TRUE(spin->ParseText("5.5", value)) << "a point is a stray character there";
    EXPECT_EQ(value, 5.5L);
    spin->SetValue(2.25);
    EXPECT_EQ(spin->text(), "2,25");
}

// ---- reading repairs the text ----

TEST_F(SpinEditTest, DeletingEverythingPutsTheFormattedZeroBack)
{
    LoadAsThickness();
    TypeOver("");
    EXPECT_EQ(spin->text(), "0.0") << "below MinValue, yet not clamped";
    EXPECT_EQ(spin->Value(), 0);
    // The deletion notifies, and so does its repair, nested inside it.
    EXPECT_EQ(seen, QStringList({ "0.0", "0.0" }));
}

TEST_F(SpinEditTest, UnreadableTextBecomesMinValue)
{
    LoadAsThickness();
    spin->setFocus(Qt::TabFocusReason);
    spin->end(false);
    QTest::keyClick(spin, Qt::Key_A); // "5.0a"
    EXPECT_EQ(spin->text(), "0.1");
    EXPECT_EQ(spin->Value(), 0.1);
    EXPECT_EQ(Changes(), 2);
    EXPECT_TRUE(errorBoxes.Texts.isEmpty());
}

TEST_F(SpinEditTest, LoneMinusReadsZeroAndStays)
{
    LoadAsThickness();
    TypeOver("-");
    EXPECT_EQ(spin->text(), "-");
    EXPECT_EQ(spin->Value(), 0);
    EXPECT_EQ(Changes(), 1);
}

TEST_F(SpinEditTest, NumberBeyondDoubleRangeIsUnreadableNotAnError)
{
    LoadAsThickness();
    spin->setText(QString(400, u'9'));
    EXPECT_EQ(spin->text(), "0.1");
    EXPECT_EQ(spin->Value(), 0.1);
    spin->Gauge()->grab(); // a repaint must not fail either
    EXPECT_TRUE(errorBoxes.Texts.isEmpty()) << errorBoxes.Texts.join("; ").toStdString();
}

// ---- writing ----

TEST_F(SpinEditTest, WriteNotifiesOncePerChangedTextAndOncePerChangedValue)
{
    struct Case
    {
        const char *typed; // typed first (nullptr: start from "5.0")
        double write;
        const char *text;
        int changes;
    };
    const Case cases[] = {
        { nullptr, 5, "5.0", 0 }, // nothing changes
        { nullptr, 6, "6.0", 2 }, // text and value
        { "5", 5, "5.0", 1 }, // re-format only
        { nullptr, 60, "50.0", 2 }, // clamped, still a new text
        { "50", 60, "50.0", 2 }, // "50" -> "50.0", and 60 != 50
    };
    for (const Case &c : cases) {
        LoadAsThickness();
        spin->SetValue(5);
        if (c.typed)
            TypeOver(c.typed);
        seen.clear();
        spin->SetValue(c.write);
        EXPECT_EQ(spin->text(), c.text) << c.write;
        EXPECT_EQ(Changes(), c.changes) << (c.typed ? c.typed : "") << " then " << c.write;
    }
}

TEST_F(SpinEditTest, TextChangeInsideAWriteAlreadySeesTheNewValue)
{
    LoadAsThickness();
    QList<double> values;
    QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [&](TBMSpinEdit *s) { values << s->Value(); });
    spin->SetValue(7);
    EXPECT_EQ(values, QList<double>({ 7, 7 }));
}

TEST_F(SpinEditTest, NestedWritesRunToCompletionBeforeTheOuterWriteGoesOn)
{
    // Like the neutral-line rule: the handler pulls the value down to 3.
    QStringList log;
    QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [&](TBMSpinEdit *s) {
        const double v = s->Value();
        log << QStringLiteral("enter %1").arg(v);
        if (v > 3)
            s->SetValue(3);
        log << QStringLiteral("exit");
    });
    spin->SetValue(10);
    EXPECT_EQ(spin->text(), "3.00");
    EXPECT_EQ(
        log, QStringList({ "enter 10", "enter 3", "exit", "enter 3", "exit", "exit", "enter 3", "exit" }));
}

TEST_F(SpinEditTest, HandlerErrorLeavesTheWriteAndReachesTheErrorBoxOnce)
{
    LoadAsThickness();
    QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [](TBMSpinEdit *s) {
        if (s->Value() > 10)
            throw std::runtime_error("Floating point overflow");
    });
    EXPECT_THROW(spin->SetValue(20), std::runtime_error) << "a write from code lets the error through";
    EXPECT_EQ(spin->text(), "20.0");

    TypeOver("3"); // back in range: no error
    QTest::keyClick(spin, Qt::Key_1); // typed "31": the key handler's error ends in the error box
    EXPECT_EQ(spin->text(), "31");
    EXPECT_EQ(errorBoxes.Texts, QStringList({ "Floating point overflow." }));
}

TEST_F(SpinEditTest, RangeSettersPullTheValueIn)
{
    LoadAsThickness(); // 5.0 in 0.1..50
    spin->SetMaxValue(50);
    spin->SetMinValue(0.1);
    EXPECT_EQ(Changes(), 0) << "the same bound again does nothing";
    spin->SetMaxValue(20);
    EXPECT_EQ(Changes(), 0) << "a bound the value respects changes nothing";
    spin->SetMaxValue(4);
    EXPECT_EQ(spin->text(), "4.0");
    EXPECT_EQ(Changes(), 2);
    spin->SetMinValue(4.5);
    EXPECT_EQ(spin->text(), "4.0") << "min > max: everything clamps to MaxValue";
    spin->SetMaxValue(10);
    seen.clear();
    spin->SetMinValue(6);
    EXPECT_EQ(spin->text(), "6.0");
    EXPECT_EQ(Changes(), 2);
}

TEST_F(SpinEditTest, EqualBoundsMeanNoRange)
{
    spin->SetMaxValue(5);
    spin->SetMinValue(5);
    spin->SetValue(123);
    EXPECT_EQ(spin->text(), "123.00");
    spin->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->text(), "123.00");
}

TEST_F(SpinEditTest, SettersClampAndStore)
{
    struct Case
    {
        int set;
        int stored;
    };
    for (const Case &c : { Case { 7, 6 }, Case { -5, -1 }, Case { 3, 3 } }) {
        spin->SetPrecision(c.set);
        EXPECT_EQ(spin->Precision(), c.stored);
    }
    for (const Case &c : { Case { 20, 50 }, Case { 1000, 300 }, Case { 120, 120 } }) {
        spin->SetTrackBarWidth(c.set);
        EXPECT_EQ(spin->TrackBarWidth(), c.stored);
    }
}

TEST_F(SpinEditTest, PrecisionReformatsTheText)
{
    spin->SetValue(2.675);
    spin->SetPrecision(1);
    EXPECT_EQ(spin->text(), "2.7");
    EXPECT_EQ(Changes(), 2 + 1) << "the write, then one re-format";
}

TEST_F(SpinEditTest, UnitFollowsTypingAndKeepsTheCaret)
{
    spin->SetValue(5);
    spin->SetValueUnit("cm");
    EXPECT_EQ(spin->text(), "5.00 cm");
    spin->setFocus(Qt::TabFocusReason);
    spin->setCursorPosition(4); // after "5.00"
    QTest::keyClick(spin, Qt::Key_7);
    EXPECT_EQ(spin->text(), "5.01 cm");
    EXPECT_EQ(spin->cursorPosition(), 5);
    EXPECT_EQ(spin->Value(), 5.01);

    spin->SetValueUnit("");
    EXPECT_EQ(spin->text(), "5.01") << "removing the unit keeps the number";
}

// ---- stepping ----

struct StepCase
{
    double min, max, start;
    TStepDirection direction;
    const char *text;
    int changes;
};

TEST_F(SpinEditTest, StepsByKeyAndByArrow)
{
    const StepCase cases[] = {
        { 0.1, 50, 5, TStepDirection::Up, "5.1", 2 },
        { 0.1, 50, 49.8, TStepDirection::Up, "49.9", 2 }, // 49.9 lies below 50 - 0.1
        { 0.1, 200, 199.8, TStepDirection::Up, "200.0", 4 }, // 199.9 does not: snaps
        { 0.1, 50, 50, TStepDirection::Up, "50.0", 1 }, // only the requested value differs
        { 0.1, 50, 5, TStepDirection::Down, "4.9", 2 },
        { 0.1, 50, 0.2, TStepDirection::Down, "0.1", 2 },
        { 0.1, 50, 0.1, TStepDirection::Down, "0.1", 0 },
        { -50, 50, -49.9, TStepDirection::Down, "-50.0", 2 },
    };
    enum Route { Key, Arrow };
    for (const Route route : { Key, Arrow }) {
        for (const StepCase &c : cases) {
            LoadAsThickness();
            spin->SetMaxValue(c.max);
            spin->SetMinValue(c.min);
            spin->SetValue(c.start);
            seen.clear();
            const bool up = c.direction == TStepDirection::Up;
            if (route == Key)
                QTest::keyClick(spin, up ? Qt::Key_Up : Qt::Key_Down);
            else
                QTest::mouseClick(up ? spin->UpButton() : spin->DownButton(), Qt::LeftButton);
            EXPECT_EQ(spin->text(), c.text) << (route == Key ? "key " : "arrow ") << c.start;
            EXPECT_EQ(Changes(), c.changes) << (route == Key ? "key " : "arrow ") << c.start;
            EXPECT_TRUE(spin->hasFocus());
            EXPECT_EQ(spin->selectedText(), spin->text()) << "a step selects the text";
        }
    }
    EXPECT_TRUE(window.Keys.isEmpty()) << "Up and Down are consumed";
    QTest::keyClick(spin, Qt::Key_PageUp);
    EXPECT_EQ(window.Keys, QList<int>({ Qt::Key_PageUp })) << "other keys go on as usual";
}

TEST_F(SpinEditTest, HeldArrowRepeats)
{
    LoadAsThickness();
    QTest::mousePress(spin->UpButton(), Qt::LeftButton);
    QTest::qWait(1000);
    QTest::mouseRelease(spin->UpButton(), Qt::LeftButton);
    EXPECT_GT(spin->Value(), 5.3);
}

// ---- focus ----

TEST_F(SpinEditTest, LeavingTheBoxClampsATypedValue)
{
    LoadAsThickness();
    TypeOver("99");
    EXPECT_EQ(spin->Value(), 99) << "read unchanged while the focus stays";
    seen.clear();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->text(), "50.0");
    EXPECT_EQ(Changes(), 2);

    TypeOver("7");
    seen.clear();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->text(), "7") << "in range: left as typed";
    EXPECT_EQ(Changes(), 0);
}

TEST_F(SpinEditTest, EnteringByKeyboardSelectsTheText)
{
    other->setFocus(Qt::TabFocusReason);
    spin->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->selectedText(), "0.00");
    other->setFocus(Qt::TabFocusReason);
    spin->SetAutoSelect(false);
    spin->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(spin->selectedText(), "");
}

// ---- clipboard ----

TEST_F(SpinEditTest, CutAndPasteOnlyWhenEditorEnabled)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("7"));
    spin->setFocus(Qt::TabFocusReason);
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(spin->text(), "0.00");
    EXPECT_EQ(clipboard->text(), "7");
    EXPECT_EQ(Changes(), 0);

    spin->SetEditorEnabled(true);
    spin->setReadOnly(true);
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "0.00") << "read-only refuses paste too";

    spin->setReadOnly(false);
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "7");

    spin->SetEditorEnabled(false);
    spin->selectAll();
    QTest::keyClicks(spin, "12");
    EXPECT_EQ(spin->text(), "12") << "typing is never refused";
}

TEST_F(SpinEditTest, ContextMenuOffersNoCutOrPaste)
{
    QApplication::clipboard()->setText(QStringLiteral("7"));
    spin->setFocus(Qt::TabFocusReason);
    spin->selectAll();
    const auto openMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), spin->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(spin, &event);
        QMenu *menu = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                menu = m;
        return menu;
    };
    const auto action = [](QMenu *menu, const char *name) {
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return static_cast<QAction *>(nullptr);
    };

    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction *paste = action(menu, "edit-paste");
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(paste->isEnabled());
    paste->trigger();
    action(menu, "edit-cut")->trigger();
    menu->close();
    EXPECT_EQ(spin->text(), "0.00");

    spin->SetEditorEnabled(true);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    action(menu, "edit-paste")->trigger();
    menu->close();
    EXPECT_EQ(spin->text(), "7");
}

// ---- layout ----

TEST(SpinLayoutTest, ChildRectangles)
{
    struct Case
    {
        int width, height, gaugeHeight;
        bool trackBar;
        QRect panel, arrows, popupButton, gauge;
    };
    const Case cases[] = {
        { 65, 28, 5, true, { 32, 0, 29, 19 }, { 1, 1, 13, 17 }, { 15, 1, 13, 17 }, { 0, 18, 61, 7 } },
        { 89, 28, 5, true, { 56, 0, 29, 19 }, { 1, 1, 13, 17 }, { 15, 1, 13, 17 }, { 0, 18, 85, 7 } },
        { 65, 28, 5, false, { 45, 0, 16, 19 }, { 1, 1, 13, 17 }, {}, { 0, 18, 61, 7 } },
        { 65, 40, 10, true, { 32, 0, 29, 26 }, { 1, 1, 13, 24 }, { 15, 1, 13, 24 }, { 0, 25, 61, 12 } },
    };
    for (const Case &c : cases) {
        const TSpinLayout layout = SpinLayout(c.width, c.height, c.gaugeHeight, c.trackBar);
        EXPECT_EQ(layout.ButtonPanel, c.panel) << c.width << "x" << c.height;
        EXPECT_EQ(layout.Arrows, c.arrows);
        EXPECT_EQ(layout.PopupButton, c.popupButton);
        EXPECT_EQ(layout.Gauge, c.gauge);
    }
}

TEST(SpinLayoutTest, MinimumHeight)
{
    EXPECT_EQ(SpinMinimumHeight(13, 16, 5), 28); // the main window's bold 12-pixel font
    EXPECT_EQ(SpinMinimumHeight(13, 13, 5), 28);
    EXPECT_EQ(SpinMinimumHeight(20, 16, 5), 36); // the system font caps the extra
    EXPECT_EQ(SpinMinimumHeight(13, 16, 0), 23);
}

TEST_F(SpinEditTest, ChildrenFollowTheBounds)
{
    // The test's font decides the minimum height; the layout follows
    // whatever height the box ends up with.
    const auto expectLayout = [&](const char *what) {
        const int origin = 2; // inside the edit's border
        const TSpinLayout layout
            = SpinLayout(spin->width(), spin->height(), spin->GuageHeight(), spin->TrackBarEnabled());
        EXPECT_EQ(spin->ButtonPanel()->geometry(), layout.ButtonPanel.translated(origin, origin)) << what;
        EXPECT_EQ(spin->Gauge()->geometry(), layout.Gauge.translated(origin, origin)) << what;
        EXPECT_EQ(spin->UpButton()->mapTo(spin->ButtonPanel(), QPoint(0, 0)), layout.Arrows.topLeft())
            << what;
        if (spin->TrackBarEnabled()) {
            EXPECT_EQ(spin->PopupButton()->geometry(), layout.PopupButton) << what;
        }
    };
    EXPECT_EQ(spin->width(), 65);
    EXPECT_EQ(spin->height(), std::max(28, spin->minimumHeight()));
    expectLayout("65 wide");
    EXPECT_TRUE(spin->PopupButton()->isVisible());

    spin->SetTrackBarEnabled(false);
    EXPECT_FALSE(spin->PopupButton()->isVisible());
    expectLayout("no popup button");

    spin->SetGuageHeight(9);
    EXPECT_EQ(spin->Gauge()->height(), 11);
    EXPECT_EQ(spin->minimumHeight(),
        SpinMinimumHeight(
            QFontMetrics(spin->font()).height(), QFontMetrics(QApplication::font()).height(), 9));
    spin->resize(89, 5);
    EXPECT_EQ(spin->height(), spin->minimumHeight()) << "never below the minimum height";
    EXPECT_EQ(spin->sizeHint().height(), spin->minimumHeight());
    expectLayout("89 wide, taller gauge");
}

TEST_F(SpinEditTest, ColourIsTheBaseColour)
{
    spin->SetColor(clYellow);
    EXPECT_EQ(spin->palette().color(QPalette::Base), QColor(255, 255, 0));
    spin->SetColor(clWindow);
    EXPECT_EQ(spin->palette().color(QPalette::Base), QApplication::palette(spin).color(QPalette::Base));
}

} // namespace
