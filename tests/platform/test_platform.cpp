#include "platform/Platform.h"

#include "recorders.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace {

using namespace vardel::platform;

// Records error boxes and shell requests instead of showing them.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override { SetApplicationTitle(QStringLiteral("Vardel Davuzi 2004")); }
    void TearDown() override { SetApplicationTitle({}); }

    vardel::test::TErrorBoxRecorder FErrorBoxes;
    vardel::test::TShellOpenRecorder FShell;
};

TEST(ClosingPeriod, AppendedOnlyAfterCharactersThatSortAfterThePeriod)
{
    struct Case
    {
        const char *message, *shown;
    } const cases[] = {
        { "Floating point overflow", "Floating point overflow." },
        { "Stream write error", "Stream write error." },
        { "Resource Doc1 not found", "Resource Doc1 not found." },
        { "Cannot create file \"/t/1Doc1.pdf\". Permission denied",
            "Cannot create file \"/t/1Doc1.pdf\". Permission denied." },
        { "value 5", "value 5." },
        { "why?", "why?." },
        { "done.", "done." },
        { "(x)", "(x)" },
        { "stop!", "stop!" },
        { "trailing blank ", "trailing blank " },
        { "dash-", "dash-" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithClosingPeriod(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST_F(PlatformTest, ReportedErrorsCarryTheTitleAndThePeriod)
{
    ReportError(QStringLiteral("Floating point division by zero"));
    ASSERT_EQ(FErrorBoxes.Texts.size(), 1);
    EXPECT_EQ(FErrorBoxes.Captions[0], QStringLiteral("Vardel Davuzi 2004"));
    EXPECT_EQ(FErrorBoxes.Texts[0], QStringLiteral("Floating point division by zero."));
}

TEST_F(PlatformTest, GuardedEndsTheHandlerAtTheErrorAndReportsIt)
{
    QStringList steps;
    Guarded([&] {
        steps << "first";
        throw std::runtime_error("Invalid floating point operation");
        steps << "never"; // the failed handler's remaining steps are lost
    });
    Guarded([&] { steps << "next handler"; });
    EXPECT_EQ(steps, (QStringList { "first", "next handler" }));
    ASSERT_EQ(FErrorBoxes.Texts.size(), 1);
    EXPECT_EQ(FErrorBoxes.Texts[0], QStringLiteral("Invalid floating point operation."));
}

TEST_F(PlatformTest, ShellRequestsReachTheHookUnchanged)
{
    ShellOpen(QStringLiteral("/tmp/4711Doc1.pdf"));
    ShellOpen(QStringLiteral("mailto:someone@example.org"));
    ShellOpen(QString());
    EXPECT_EQ(FShell.Targets, (QStringList { "/tmp/4711Doc1.pdf", "mailto:someone@example.org", "" }));
}

TEST(ErrorBox, TheRealBoxUsesTheProgramsFontAndAPlainOkButton)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(13);
    SetErrorBoxFont(font);
    struct Seen
    {
        QString family, text;
        int pixelSize = 0;
        bool okHasIcon = true;
    } seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        seen = { box->font().family(), box->text(), box->font().pixelSize(),
            !box->button(QMessageBox::Ok)->icon().isNull() };
        QTest::keyClick(box, Qt::Key_Return);
    });
    closer.start(10);
    ShowErrorBox(QStringLiteral("Vardel Davuzi 2004"), QStringLiteral("Stream write error."));
    SetErrorBoxFont(QApplication::font());
    EXPECT_EQ(seen.text, QStringLiteral("Stream write error."));
    EXPECT_EQ(seen.family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(seen.pixelSize, 13);
    EXPECT_FALSE(seen.okHasIcon);
}

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentScope
{
public:
    void Set(const char *name, const char *value)
    {
        FSaved.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved
    {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> FSaved;
};

TEST(TempDirectory, TempThenTmpdirThenSlashTmp)
{
    struct Case
    {
        const char *temp, *tmpdir, *expected;
    } const cases[] = {
        { "/var/tmp/user", "/ignored", "/var/tmp/user" },
        { "", "/run/user/1000", "/run/user/1000" },
        { nullptr, "/run/user/1000", "/run/user/1000" },
        { nullptr, nullptr, "/tmp" },
        { "", "", "/tmp" },
        { "/tmp/lat\xe9in", nullptr, "/tmp/lat\xe9in" }, // not UTF-8: the bytes pass unchanged
        { "/a/very/long/path/that/would/not/fit/in/two/hundred/and/sixty/characters/"
          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
          "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
            nullptr,
            "/a/very/long/path/that/would/not/fit/in/two/hundred/and/sixty/characters/"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
            "b" },
    };
    for (const auto &c : cases) {
        EnvironmentScope scope;
        scope.Set("TEMP", c.temp);
        scope.Set("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempDirectory(), QByteArray(c.expected));
    }
}

TEST(LocalFileTarget, APathThatReadsAsTextStaysAPathAnyOtherBecomesAByteExactUrl)
{
    struct Case
    {
        const char *path, *target;
    } const cases[] = {
        { "/tmp/4711Doc1.pdf", "/tmp/4711Doc1.pdf" },
        { "/tmp/lat\xc3\xa9in/1Doc1.pdf", "/tmp/lat\xc3\xa9in/1Doc1.pdf" }, // UTF-8 "latéin"
        { "/tmp/lat\xe9in/1Doc1.pdf", "file:///tmp/lat%E9in/1Doc1.pdf" },
        { "/tmp/a b\xff/%.pdf", "file:///tmp/a%20b%FF/%25.pdf" },
    };
    for (const auto &c : cases) {
        const QString target = LocalFileTarget(c.path);
        EXPECT_EQ(target, QString::fromUtf8(c.target)) << c.path;
        if (target.startsWith(QLatin1String("file:"))) {
            EXPECT_EQ(QUrl(target).toEncoded(), QByteArray(c.target)) << "the desktop gets the same bytes";
        }
    }
}

} // namespace
