// A survey row typed into the calculator: vardel-survey runs on the example
// survey, and each computed row's h, R, L and N, typed into the main window
// the way a user would, show that row's b and strain digit for digit.
#include "controls/BMSpinEdit.h"
#include "platform/Platform.h"
#include "ui/StdCtrls.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace vardel;

namespace {

struct SurveyRowInTheWindow : ::testing::Test
{
    TForm1 form;
    QStringList errors;

    SurveyRowInTheWindow()
    {
        platform::SetErrorBoxHook([this](const QString &, const QString &text) { errors << text; });
        form.show();
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
    }
    ~SurveyRowInTheWindow() override { platform::SetErrorBoxHook({}); }

    // Selects the box's text, types over it, leaves with Tab.
    void Type(TBMSpinEdit *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
};

TEST_F(SurveyRowInTheWindow, TypedRowShowsTheRowsBAndStrain)
{
    // Plain rows, and rows of the whole evaluation (normalised to a load,
    // seating drops left out of the mean, indices, 20 °C): R comes from the
    // basin as used, and the window shows the row's b and strain for it.
    const QStringList runs[] = {
        { QStringLiteral("--thickness"), QStringLiteral("12"),
            QStringLiteral(VARDEL_EXAMPLES_DIR "/survey.csv") },
        { QStringLiteral("--thickness"), QStringLiteral("12"), QStringLiteral("--normalise-load"),
            QStringLiteral("50"), QStringLiteral("--seating-drops"), QStringLiteral("1"),
            QStringLiteral("--average-drops"), QStringLiteral("--indices"),
            QStringLiteral("--correct-temperature"), QStringLiteral(VARDEL_EXAMPLES_DIR "/survey.f25") },
    };
    for (const QStringList &arguments : runs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess program;
        program.start(QStringLiteral(VARDEL_SURVEY_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QStringList lines
            = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << program.readAllStandardError().toStdString();
        const QStringList header = lines[0].split(u',');
        const auto column = [&](const char *name) {
            const qsizetype at = header.indexOf(QLatin1String(name));
            EXPECT_GE(at, 0) << name;
            return at;
        };
        const qsizetype h = column("h_cm"), r = column("R_m"), l = column("L_cm"), n = column("N_cm"),
                        b = column("b_cm"), strain = column("strain"), status = column("status");

        int typed = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList row = lines[i].split(u',');
            // Rows the window can hold as they are: computed without a
            // warning, h and N inside the boxes' ranges.
            if (row.size() < header.size() || row[status] != u"ok" || row[h].toDouble() > 50
                || row[n].toDouble() > row[h].toDouble() || row[n].toDouble() < 0)
                continue;
            SCOPED_TRACE(lines[i].toStdString());
            Type(form.hspin, row[h]);
            Type(form.rspin, row[r]);
            Type(form.lspin, row[l]);
            Type(form.nspin, row[n]);
            EXPECT_EQ(form.hspin->text(), row[h]) << "typed text kept, as the program wrote it";
            EXPECT_EQ(form.Edit2->text(), row[b]);
            EXPECT_EQ(form.Edit1->text(), row[strain]);
            ++typed;
        }
        EXPECT_GT(typed, 0) << "no computed row in the example";
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
