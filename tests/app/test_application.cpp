// The application shell: window creation, the start-up error text, the
// message loop and the whole program's start and end.
#include "app/Application.h"
#include "controls/BMSpinEdit.h"
#include "platform/Platform.h"
#include "recorders.h"
#include "ui/Forms.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

using namespace vardel;

namespace {

class TBrokenWindow : public TForm
{
public:
    TBrokenWindow() { throw std::runtime_error("Resource TForm9 not found"); }
};

TEST(ErrorBox, TheWindowItReturnsToIsActiveWithItsFocusSoTabStillChecksTheBox)
{
    // The real box (no recording hook), closed with Enter as a user would.
    platform::SetErrorBoxHook({});
    TForm1 form;
    form.show();
    platform::ActivateWindow(&form, form.lspin);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            closer.stop();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    closer.start(10);
    platform::ReportError(QStringLiteral("Invalid floating point operation"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box has closed";
    EXPECT_EQ(QApplication::activeWindow(), &form);
    ASSERT_EQ(QApplication::focusWidget(), form.lspin);

    // Typed below the box's range, the value is clamped when Tab leaves it
    // (the boxes the partial texts raise on the way are recorded, not shown).
    const test::TErrorBoxRecorder partialTextBoxes;
    form.lspin->selectAll();
    QTest::keyClicks(form.lspin, ".05");
    EXPECT_EQ(form.lspin->text(), ".05");
    QTest::keyClick(form.lspin, Qt::Key_Tab);
    EXPECT_EQ(form.lspin->text(), QString::number(form.lspin->MinValue(), 'f', 1));
    EXPECT_EQ(QApplication::focusWidget(), form.nspin);
}

TEST(CreateWindowObject, TheFirstWindowBecomesTheMainWindow)
{
    SetMainForm(nullptr);
    TForm *first = nullptr;
    TForm *second = nullptr;
    CreateWindowObject(first);
    CreateWindowObject(second);
    EXPECT_EQ(MainForm(), first);
    EXPECT_TRUE(first->testAttribute(Qt::WA_WState_Created)) << "its platform window exists at once";
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    SetMainForm(nullptr);
    delete second;
    delete first;
}

TEST(CreateWindowObject, AFailureLeavesTheVariableEmptyAndPassesTheError)
{
    TBrokenWindow *window = reinterpret_cast<TBrokenWindow *>(0x1);
    EXPECT_THROW(CreateWindowObject(window), std::runtime_error);
    EXPECT_EQ(window, nullptr);
}

TEST(StartupErrorText, NamesTheErrorAndClosesTheMessage)
{
    struct Case
    {
        const char *message;
        const char *text;
    };
    const Case cases[] = {
        { "Resource TForm9 not found",
            "Exception std::runtime_error in module metodo_vardel at 00000000.\nResource TForm9 not "
            "found.\n" },
        { "Out of memory.",
            "Exception std::runtime_error in module metodo_vardel at 00000000.\nOut of memory.\n" },
        { "", "Exception std::runtime_error in module metodo_vardel at 00000000.\n\n" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StartupErrorText(std::runtime_error(c.message), "metodo_vardel"), c.text) << c.message;
}

TEST(RunMessageLoop, ShowsTheMainWindowActiveAndEndsWithZeroWhenItCloses)
{
    TForm main;
    SetMainForm(&main);
    QTimer::singleShot(0, &main, [&] {
        EXPECT_TRUE(main.isVisible());
        // Active before any answer from the desktop: without a window manager
        // none comes, and keys would reach the window only under the pointer.
        EXPECT_EQ(QApplication::activeWindow(), &main);
        main.close();
    });
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_TRUE(Terminated());
    SetMainForm(nullptr);
}

TEST(Program, StartsPaintsTheMainWindowAndEndsWithZero)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../app/metodo_vardel";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VARDEL_EXIT_AFTER_FIRST_PAINT", "1");
    process.setProcessEnvironment(environment);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The survey window is a part the program loads when a survey is opened: a
// survey named on the command line opens, and a file that is no survey gets
// its error box.
TEST(Program, OpensTheSurveysNamedOnItsCommandLine)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../app/metodo_vardel";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString survey = directory.filePath("survey.csv");
    const QString other = directory.filePath("other.csv");
    for (const auto &[path, text] :
        { std::pair { survey, "station,drop,stress_kpa,d0,d300\n0,1,549.2,327,226\n50,1,554.2,404,279\n" },
            std::pair { other, "no survey here\n" } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    struct Case
    {
        QString file;
        int exitCode;
        const char *stderrHas;
    };
    for (const Case &c : { Case { survey, 0, "" }, Case { other, 1, "other.csv" } }) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VARDEL_OPEN_AND_EXIT", "1");
        process.setProcessEnvironment(environment);
        process.start(program, { c.file });
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), c.exitCode) << errors.toStdString();
        EXPECT_FALSE(errors.contains("cannot be loaded")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.stderrHas)) << errors.toStdString();
    }
}

} // namespace
