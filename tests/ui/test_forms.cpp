// The window base: Enter and Escape, modal showing, closing, hint switches.
#include "platform/Platform.h"
#include "ui/BitBtn.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace vardel;

namespace {

// Takes every key, as a memo that uses Escape itself does.
class TKeyEater : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // Accepts every key, so neither Escape nor Return travels on to the form's own key handling.
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

// A window with an edit box, a disabled Cancel button ahead of an enabled
// one, an OK (Default) button and a plain button, recording the clicks.
struct Dialog : ::testing::Test
{
    // Declared first, so it is built before the initializers below that create children on it; as
    // their parent it owns and deletes them.
    TForm form;
    QLineEdit *edit = new QLineEdit(&form);
    TKeyEater *eater = new TKeyEater(&form);
    // Created before the visible Cancel button and hidden, so Escape must skip it as a button that
    // cannot take the focus.
    TBitBtn *hiddenCancel = new TBitBtn(&form);
    TBitBtn *ok = new TBitBtn(&form);
    TBitBtn *plain = new TBitBtn(&form);
    TBitBtn *cancel = new TBitBtn(&form);
    QStringList clicks;

    Dialog()
    {
        hiddenCancel->SetKind(TBitBtnKind::bkCancel);
        hiddenCancel->setObjectName("hiddenCancel");
        hiddenCancel->hide();
        ok->SetKind(TBitBtnKind::bkOK);
        ok->setObjectName("ok");
        plain->setObjectName("plain");
        cancel->SetKind(TBitBtnKind::bkCancel);
        cancel->setObjectName("cancel");
        // Each click appends the button's object name, so a test can compare both which buttons
        // were clicked and in what order.
        for (TBitBtn *button : { hiddenCancel, ok, plain, cancel })
            QObject::connect(button, &TBitBtn::OnClick, &form,
                [this](TBitBtn *sender) { clicks << sender->objectName(); });
        form.resize(300, 200);
    }
};

TEST_F(Dialog, EnterAndEscapeClickTheButtonsTheirRoleNames)
{
    struct Case
    {
        const char *name;
        QWidget *Dialog::*focus;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList clicked;
    };
    const Case cases[] = {
        { "Enter in an edit box clicks the Default button", nullptr, Qt::Key_Return, Qt::NoModifier,
            { "ok" } },
        { "keypad Enter too", nullptr, Qt::Key_Enter, Qt::KeypadModifier, { "ok" } },
        { "Ctrl+Enter clicks nothing", nullptr, Qt::Key_Return, Qt::ControlModifier, {} },
        { "Escape clicks the first Cancel button that can take the focus", nullptr, Qt::Key_Escape,
            Qt::NoModifier, { "cancel" } },
        { "Shift+Escape clicks nothing", nullptr, Qt::Key_Escape, Qt::ShiftModifier, {} },
    };
    form.show();
    // Each case starts with no clicks and with the focus in the edit box, so a result depends only
    // on the key and its modifiers.
    for (const Case &c : cases) {
        clicks.clear();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(clicks, c.clicked) << c.name;
    }
}

// When a button has the focus, Return clicks that button instead of the Default one.
TEST_F(Dialog, EnterOnAFocusedButtonClicksThatButton)
{
    form.show();
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(clicks, QStringList { "plain" });
}

TEST_F(Dialog, AControlThatTakesTheKeyKeepsIt)
{
    form.show();
    eater->setFocus();
    QTest::keyClick(eater, Qt::Key_Escape);
    QTest::keyClick(eater, Qt::Key_Return);
    EXPECT_TRUE(clicks.isEmpty());
}

// A disabled Default button makes Return do nothing; no other button is clicked in its place.
TEST_F(Dialog, DisabledDefaultButtonIsNotClicked)
{
    ok->setEnabled(false);
    form.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(clicks.isEmpty());
}

// A zero-delay timer runs inside the modal loop that ShowWindowModally starts, so the checks and
// the click happen while the window is modal. Afterwards the window is hidden and its modality is
// reset.
TEST_F(Dialog, ModalShowingReturnsTheClickedButtonsResult)
{
    QTimer::singleShot(0, &form, [this] {
        EXPECT_TRUE(form.IsShownModally());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(ShowWindowModally(&form), mrOk);
    EXPECT_EQ(clicks, QStringList { "ok" }) << "the click handler runs before the window closes";
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsShownModally());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
}

// Closing during a modal showing returns mrCancel without clicking any button, and it only hides
// the window: the QPointer proves the edit box still exists with its text. The second showing ends
// with Escape, which clicks only the visible Cancel button.
TEST_F(Dialog, ClosingAModalWindowGivesCancelAndOnlyHidesIt)
{
    QPointer<QLineEdit> kept = edit;
    edit->setText("state");
    QTimer::singleShot(0, &form, [this] { form.close(); });
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(), "state");

    // Shown again, it still works and keeps its controls.
    QTimer::singleShot(0, &form, [this] { QTest::keyClick(edit, Qt::Key_Escape); });
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);
    EXPECT_EQ(clicks, QStringList { "cancel" });
}

// A window must be hidden before it is shown modally. Otherwise a std::runtime_error is thrown and
// the window stays visible.
TEST_F(Dialog, AVisibleWindowCannotBeMadeModal)
{
    form.show();
    try {
        ShowWindowModally(&form);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Cannot make a visible window modal");
    }
    EXPECT_TRUE(form.isVisible());
}

// plain has no modal result, so clicking it leaves the loop running; the snapshot of one click
// proves its handler ran before Cancel ended the loop.
TEST_F(Dialog, AButtonWithoutModalResultLeavesTheModalWindowOpen)
{
    int plainClicks = 0;
    QTimer::singleShot(0, &form, [&] {
        QTest::mouseClick(plain, Qt::LeftButton);
        plainClicks = int(clicks.size());
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);
    EXPECT_EQ(plainClicks, 1);
}

// Outside a modal loop, a click still stores the button's result in the form, but nothing closes
// it.
TEST_F(Dialog, ANonModalWindowKeepsTheClickedResultButStaysOpen)
{
    form.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_TRUE(form.isVisible());
}

// Tab moves the focus from the edit box to the key eater, the next box in creation order. The
// second showing must start active with the focus there, and each closing must give the owner the
// activation and the focus back.
TEST_F(Dialog, EachModalShowingIsActiveWithTheFocusWhereItWasLeft)
{
    // Nothing else is active in between: the second showing must take the
    // keyboard all the same, and the window it returns to must get it back.
    QWidget owner;
    auto *ownerEdit = new QLineEdit(&owner);
    owner.show();
    platform::ActivateWindow(&owner, ownerEdit);
    ASSERT_EQ(QApplication::focusWidget(), ownerEdit);

    struct Seen
    {
        QWidget *active, *focus;
    };
    std::vector<Seen> seen;
    const auto closeWithCancel = [&] {
        seen.push_back({ QApplication::activeWindow(), QApplication::focusWidget() });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // on to the next box
        QTest::keyClick(cancel, Qt::Key_Escape);
    };
    edit->setFocus();
    QTimer::singleShot(0, &form, closeWithCancel);
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);
    EXPECT_EQ(QApplication::activeWindow(), &owner);
    EXPECT_EQ(QApplication::focusWidget(), ownerEdit);
    QTimer::singleShot(0, &form, closeWithCancel);
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].active, &form);
    EXPECT_EQ(seen[0].focus, edit);
    EXPECT_EQ(seen[1].active, &form) << "the second showing is active too";
    EXPECT_EQ(seen[1].focus, eater) << "where the first one left it";
    EXPECT_EQ(QApplication::activeWindow(), &owner);
}

// The scope guard clears the main form even if an ASSERT below ends the test early. With no active
// window before the modal showing, closing the dialog must activate the main window and give its
// edit box the focus.
TEST_F(Dialog, WhenNoWindowWasActiveTheMainWindowGetsTheKeyboardBack)
{
    // Without a window manager the window that opened this one need not be
    // active: keys reach it through the pointer. Closing must not leave the
    // keyboard with no window at all.
    TForm main;
    auto *mainEdit = new QLineEdit(&main);
    SetMainForm(&main);
    const auto forgetMain = qScopeGuard([] { SetMainForm(nullptr); });
    main.show();
    mainEdit->setFocus();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    QTimer::singleShot(0, &form, [&] { QTest::keyClick(cancel, Qt::Key_Escape); });
    EXPECT_EQ(ShowWindowModally(&form), mrCancel);
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QApplication::focusWidget(), mainEdit);
}

// The timer takes the window as its context, and the callback deletes that window inside the loop.
// ShowWindowModally must still return mrCancel and leave no modal widget; nothing deletes the
// window afterwards.
TEST(ModalShowing, AWindowDeletedInsideItsModalLoopEndsTheLoopWithCancel)
{
    // Deleted from a handler while modal, as a parent going away would do;
    // the modal showing must not touch the window afterwards.
    auto *window = new TForm;
    QPointer<QWidget> before = new QWidget;
    before->show();
    QApplication::setActiveWindow(before);
    QTimer::singleShot(0, window, [window] { delete window; });
    EXPECT_EQ(ShowWindowModally(window), mrCancel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete before;
}

// Closing any window other than the main one only hides it. Closing the main one calls the
// termination handler exactly once and marks the program as terminated; clearing the handler and
// the main form resets that state.
TEST(MainForm, ClosingTheMainWindowEndsTheProgramAndAnyOtherJustHides)
{
    TForm main;
    TForm other;
    SetMainForm(&main);
    int requests = 0;
    SetTerminationHandler([&] { ++requests; });
    other.show();
    main.show();

    other.close();
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(Terminated());

    main.close();
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(requests, 1);

    SetTerminationHandler({});
    SetMainForm(nullptr);
    EXPECT_FALSE(Terminated());
}

// mrOk is set before termination is requested, but the modal loop still returns mrCancel. The
// termination handler schedules an empty callback on the dialog.
TEST(MainForm, AModalLoopEndsWithCancelWhenTheProgramEnds)
{
    TForm main;
    TForm dialog;
    SetMainForm(&main);
    SetTerminationHandler([&] { QTimer::singleShot(0, &dialog, [] {}); });
    QTimer::singleShot(0, &dialog, [&] {
        dialog.SetModalResult(mrOk); // a result that would otherwise win
        RequestTermination();
    });
    EXPECT_EQ(ShowWindowModally(&dialog), mrCancel);
    SetTerminationHandler({});
    SetMainForm(nullptr);
}

// Hints start on for every widget, and the switch is kept separately for each one: turning it off
// for a leaves b unchanged.
TEST(HintSwitch, OnByDefaultAndPerControl)
{
    QWidget a;
    QWidget b;
    EXPECT_TRUE(ShowHint(&a));
    SetShowHint(&a, false);
    EXPECT_FALSE(ShowHint(&a));
    EXPECT_TRUE(ShowHint(&b));
    SetShowHint(&a, true);
    EXPECT_TRUE(ShowHint(&a));
}

} // namespace
