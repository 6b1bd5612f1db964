// The paper opener against a real temporary directory: what it writes, under
// which name, what it refuses to touch, and what the user is told.
#include "ui/PdfOpener.h"

#include "platform/Platform.h"
#include "recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vardel;

namespace {

// Reads the paper from the Qt resource under the upper-case name DOC1, while the opener asks for
// "Doc1"; these are the bytes every written file must match, and a resource that fails to open
// fails the test and yields an empty array.
QByteArray EmbeddedPaper()
{
    QFile file(QStringLiteral(":/rcdata/DOC1"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // An absent or unreadable file reads as an empty array, which never equals the paper, so a
    // missing file fails the comparison instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The numbers a seed draws, in order.
std::vector<int> Draws(std::uint32_t seed, int count)
{
    // Each call advances the same seed, so Draws(12345, 2) lists the first and second names the
    // opener tries from seed 12345, in that order.
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(DrawFileNumber(seed));
    return numbers;
}

// Sets an environment variable for one test and restores it afterwards.
class TScopedEnv
{
public:
    // The old value is kept only if the variable is set, so an absent variable is unset again on
    // destruction and one set to an empty value is restored empty; a null value unsets the
    // variable for the scope.
    TScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char *FName;
    std::optional<QByteArray> FOld;
};

// TEMP points at a fresh directory; shell requests and error boxes are
// recorded instead of reaching the desktop.
class PdfOpenerTest : public ::testing::Test
{
protected:
    // Without a valid temporary directory TEMP would point nowhere known, so the test stops there.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Dir() const { return FDir.path(); }
    // The file name is the drawn number followed by the resource name, e.g. 3861 gives
    // "<Dir>/3861Doc1.pdf".
    QString NameFor(int number) const { return Dir() + QStringLiteral("/%1Doc1.pdf").arg(number); }
    QStringList Files() const
    {
        // System is included so that symbolic links, dangling ones among them, are listed and
        // counted too; the names come sorted.
        return QDir(Dir()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // OpenDocumentSeeded with the About window's settings, as the button runs
    // it: an error ends in the error box.
    void OpenPaper(std::uint32_t seed)
    {
        // Guarded turns a thrown error into the message FErrorBoxes records, so tests that expect
        // an error box go through here.
        platform::Guarded([&] {
            TPdfOpener opener;
            opener.SetResourceName("Doc1");
            opener.OpenDocumentSeeded(seed);
        });
    }

    // Member order matters: FDir is built before FTemp reads its path, and on destruction TEMP is
    // restored before the directory is removed.
    QTemporaryDir FDir;
    TScopedEnv FTemp { "TEMP", FDir.path().toLocal8Bit() };
    test::TShellOpenRecorder FShell;
    test::TErrorBoxRecorder FErrorBoxes;
};

} // namespace

TEST(FileNumberDraw, FollowsTheLinearCongruentialStep)
{
    struct Case
    {
        std::uint32_t seed, next;
        int number;
    };
    // Every pair fits next = seed × 0x08088405 + 1 modulo 2^32, and the number is the high 32 bits
    // of next × 10020: seed 1 gives next 0x08088406 = 134775814, and 134775814 × 10020 / 2^32 ≈
    // 314.4, so 314; next 0xFFFFFFFF gives 10019, the top of the range 0 to 10019.
    const Case cases[] = {
        { 0x00000000, 0x00000001, 0 }, { 0x00000001, 0x08088406, 314 }, { 12345, 0x62A6551E, 3861 },
        { 0x4D60AE66, 0xFFFFFFFF, 10019 }, // the largest number
        { 0xFFFFFFFF, 0xF7F77BFC, 9705 }, // the product wraps modulo 2^32
    };
    for (const Case &c : cases) {
        std::uint32_t seed = c.seed;
        // DrawFileNumber takes the seed by reference and advances it, which the second check reads
        // back.
        EXPECT_EQ(DrawFileNumber(seed), c.number) << std::hex << c.seed;
        EXPECT_EQ(seed, c.next) << std::hex << c.seed;
    }
}

TEST(FileNumberDraw, StaysWithinTheRangeAndCoversIt)
{
    std::uint32_t seed = 1;
    // Both bounds start outside the range, so the first draw sets both.
    int low = 10020, high = -1;
    // 200000 draws from seed 1 must reach both 0 and 10019, so neither end of the range is lost.
    for (int i = 0; i < 200000; ++i) {
        const int n = DrawFileNumber(seed);
        low = std::min(low, n);
        high = std::max(high, n);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 10019);
}

TEST(EmbeddedPaper, IsAnA4PdfAndFoundWithoutRegardToCase)
{
    const QByteArray paper = EmbeddedPaper();
    EXPECT_TRUE(paper.startsWith("%PDF-1.4"));
    EXPECT_TRUE(paper.trimmed().endsWith("%%EOF"));
    // More than three chunks, so the write loop runs several times and the size-limit test can
    // fail it at several points.
    EXPECT_GT(paper.size(), 3 * qsizetype(TPdfOpener::ChunkSize())); // several chunks
    // Counting the A4 MediaBox (595 by 842 points) and every MediaBox and comparing the two shows
    // that no page has another size.
    const qsizetype a4Pages = paper.count("/MediaBox [0 0 595.000000 842.000000]");
    EXPECT_EQ(a4Pages, paper.count("/MediaBox")) << "every page A4";
    EXPECT_GE(a4Pages, 7) << "the whole paper, about eight pages";
    // The build stamps a fixed date, so that two builds give the same bytes.
    EXPECT_TRUE(paper.contains("/CreationDate (D:20040905000000Z)"));
}

TEST_F(PdfOpenerTest, WritesThePaperByteForByteAndOpensIt)
{
    OpenPaper(12345);

    // Seed 12345 draws 3861 first, as in the table above, and the directory is empty, so that
    // first name is free.
    const QString expected = NameFor(3861);
    EXPECT_EQ(Files(), QStringList { QStringLiteral("3861Doc1.pdf") });
    EXPECT_EQ(ReadAll(expected), EmbeddedPaper());
    struct stat status
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(expected).constData(), &status), 0);
    // Only the permission bits are compared: 0600 lets the owner read and write and nobody else.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "readable by the user alone";
    // The shell gets the plain absolute path here, since the directory name is valid UTF-8.
    EXPECT_EQ(FShell.Targets, QStringList { expected });
    EXPECT_TRUE(FErrorBoxes.Texts.isEmpty()) << FErrorBoxes.Texts.join('\n').toStdString();
}

TEST_F(PdfOpenerTest, ResourceNameMatchesWithoutRegardToCaseAndNamesTheFile)
{
    // Both spellings find the resource while the file name keeps the spelling given; seed 0 draws
    // number 0, hence "0DOC1.pdf" and "0doc1.pdf".
    for (const char *name : { "DOC1", "doc1" }) {
        TPdfOpener opener;
        opener.SetResourceName(name);
        // Called outside Guarded, so an error escapes as an exception and fails the test; the
        // return value is the path written.
        const QString file = opener.OpenDocumentSeeded(0);
        EXPECT_EQ(file, Dir() + QStringLiteral("/0%1.pdf").arg(QLatin1String(name)));
        EXPECT_EQ(ReadAll(file), EmbeddedPaper());
    }
}

TEST_F(PdfOpenerTest, TwoRequestsGiveTwoCompleteFiles)
{
    for (int i = 0; i < 2; ++i) {
        // OpenDocument draws its own seed, yet the two runs must still end at two different files,
        // each the whole paper.
        platform::Guarded([] {
            TPdfOpener opener;
            opener.SetResourceName("Doc1");
            opener.OpenDocument();
        });
    }
    ASSERT_EQ(FShell.Targets.size(), 2);
    EXPECT_NE(FShell.Targets[0], FShell.Targets[1]);
    for (const QString &file : FShell.Targets)
        EXPECT_EQ(ReadAll(file), EmbeddedPaper()) << file.toStdString();
}

TEST_F(PdfOpenerTest, ADrawnNameAlreadyTakenIsLeftAloneAndAnotherIsDrawn)
{
    // Whatever lies at the first drawn name, the opener neither follows it
    // nor truncates it, and writes under the next number.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + QStringLiteral("/victim");
    // numbers[0] is the name planted on, numbers[1] the one the opener must fall back to.
    const std::vector<int> numbers = Draws(12345, 2);

    enum Kind { Link, DanglingLink, OwnFile };
    for (Kind kind : { Link, DanglingLink, OwnFile }) {
        // Each round starts empty, since the previous round wrote the paper under numbers[1] and
        // planted something under numbers[0].
        QFile::remove(NameFor(numbers[1]));
        QFile::remove(NameFor(numbers[0]));
        QFile::remove(victim);
        {
            // For OwnFile the text sits at the drawn name itself; for the links it goes to a file
            // elsewhere that the link points at.
            QFile file(kind == OwnFile ? NameFor(numbers[0]) : victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("someone else's");
        }
        if (kind == Link) {
            ASSERT_TRUE(QFile::link(victim, NameFor(numbers[0])));
        }
        if (kind == DanglingLink) {
            // Removing the target first leaves a link to nothing; creating through it would bring
            // the target into being.
            QFile::remove(victim);
            ASSERT_TRUE(QFile::link(victim, NameFor(numbers[0])));
        }
        FShell.Targets.clear();

        OpenPaper(12345);

        // Only the second name reaches the shell and no error box appears: a taken name is no
        // error while another can be drawn.
        EXPECT_EQ(FShell.Targets, QStringList { NameFor(numbers[1]) }) << kind;
        EXPECT_EQ(ReadAll(NameFor(numbers[1])), EmbeddedPaper()) << kind;
        if (kind == OwnFile) {
            EXPECT_EQ(ReadAll(NameFor(numbers[0])), "someone else's");
        } else {
            // The link itself is still there, neither replaced nor removed.
            EXPECT_TRUE(QFileInfo(NameFor(numbers[0])).isSymLink()) << kind;
        }
        if (kind == Link) {
            EXPECT_EQ(ReadAll(victim), "someone else's");
        }
        if (kind == DanglingLink) {
            // A target that now exists would mean the opener created the file through the dangling
            // link.
            EXPECT_FALSE(QFile::exists(victim)) << "the link was followed";
        }
        EXPECT_TRUE(FErrorBoxes.Texts.isEmpty()) << FErrorBoxes.Texts.join('\n').toStdString();
    }
}

TEST_F(PdfOpenerTest, EveryDrawnNameTakenEndsInCannotCreateFile)
{
    // One more draw than the opener's attempts, so every name it can try is taken.
    const std::vector<int> numbers = Draws(7, TPdfOpener::NameAttempts() + 1);
    for (int n : numbers)
        ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), NameFor(n)));

    OpenPaper(7);

    // The error names numbers[NameAttempts() - 1], the last name tried, so the opener gives up
    // after exactly NameAttempts draws.
    const QString last = NameFor(numbers[TPdfOpener::NameAttempts() - 1]);
    EXPECT_EQ(FErrorBoxes.Texts,
        QStringList { QStringLiteral("Cannot create file \"%1\". File exists.").arg(last) });
    EXPECT_TRUE(FShell.Targets.isEmpty());
    // The entry count equals the planted links, so no partial file is left behind.
    EXPECT_EQ(Files().size(), numbers.size()) << "nothing but the planted links";
}

TEST_F(PdfOpenerTest, MissingResourceWritesNothing)
{
    platform::Guarded([] {
        TPdfOpener opener;
        opener.SetResourceName("Doc2");
        opener.OpenDocumentSeeded(1);
    });
    // The lookup fails before any file is made, so the directory stays empty and nothing is
    // opened.
    EXPECT_EQ(FErrorBoxes.Texts, QStringList { QStringLiteral("Resource Doc2 not found.") });
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(FShell.Targets.isEmpty());
}

TEST_F(PdfOpenerTest, DirectoryThatCannotTakeTheFileNamesTheFullPathAndTheCause)
{
    // A relative TEMP is reported as the full path the file would have had.
    const QString home = QDir::currentPath();
    // TEMP is made relative to this directory; the old current directory is put back at the end.
    QDir::setCurrent(Dir());
    QFile plain(QStringLiteral("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct Case
    {
        const char *temp;
        const char *cause;
    };
    // "missing" names nothing, and "plain" is a regular file, so no path beneath it can exist;
    // each cause is the system's text for that error.
    const Case cases[] = {
        { "missing", "No such file or directory" },
        { "plain", "Not a directory" },
    };
    for (const Case &c : cases) {
        TScopedEnv temp("TEMP", QByteArray(c.temp));
        FErrorBoxes.Texts.clear();
        OpenPaper(12345);
        // The expected path is absolute, built from Dir(), although TEMP held only the relative
        // name.
        const QString full
            = Dir() + QLatin1Char('/') + QLatin1String(c.temp) + QStringLiteral("/3861Doc1.pdf");
        EXPECT_EQ(FErrorBoxes.Texts,
            QStringList {
                QStringLiteral("Cannot create file \"%1\". %2.").arg(full, QLatin1String(c.cause)) });
        EXPECT_TRUE(FShell.Targets.isEmpty());
    }
    QDir::setCurrent(home);
}

TEST_F(PdfOpenerTest, TheDirectoryIsTakenAsBytesAndHandedOnAbsolute)
{
    // A directory name that is not UTF-8, and a relative TEMP, which the
    // viewer, started elsewhere, could not resolve.
    const QByteArray base = QFile::encodeName(Dir());
    // A directory name with a byte that is not valid UTF-8, made with mkdir on raw bytes so that
    // no text conversion touches it.
    const QByteArray latin = base + "/lat\xe9in";
    ASSERT_EQ(::mkdir(latin.constData(), 0700), 0);
    const QString home = QDir::currentPath();
    QDir::setCurrent(Dir());
    ASSERT_EQ(::mkdir("relative", 0700), 0);

    struct Case
    {
        QByteArray temp, writtenDirectory;
        QString opened;
    };
    // Each case gives the TEMP bytes, the directory the file must land in, and what the shell
    // gets: a file URL with the non-UTF-8 byte percent-encoded, or for the relative TEMP a plain
    // absolute path under Dir().
    const Case cases[] = {
        { latin, latin, QStringLiteral("file://%1/lat%E9in/3861Doc1.pdf").arg(Dir()) },
        { "lat\xe9in", latin, QStringLiteral("file://%1/lat%E9in/3861Doc1.pdf").arg(Dir()) },
        { "relative", base + "/relative", Dir() + QStringLiteral("/relative/3861Doc1.pdf") },
    };
    for (const Case &c : cases) {
        TScopedEnv temp("TEMP", c.temp);
        FShell.Targets.clear();
        OpenPaper(12345);
        const QByteArray written = c.writtenDirectory + "/3861Doc1.pdf";
        // Checked through access on the raw bytes, so the name is never reinterpreted as text.
        EXPECT_EQ(::access(written.constData(), R_OK), 0) << c.temp.toStdString();
        EXPECT_EQ(FShell.Targets, QStringList { c.opened }) << c.temp.toStdString();
        ::unlink(written.constData());
    }
    EXPECT_TRUE(FErrorBoxes.Texts.isEmpty()) << FErrorBoxes.Texts.join('\n').toStdString();
    QDir::setCurrent(home);
}

TEST_F(PdfOpenerTest, UnwritableDirectoryGivesCannotCreateFile)
{
    // The superuser passes permission checks, so the create would succeed and the expected error
    // never appear.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(QFile::setPermissions(Dir(), QFile::ReadOwner | QFile::ExeOwner));
    OpenPaper(12345);
    // Write permission is given back before the checks, so a failing expectation still leaves
    // QTemporaryDir able to remove the directory.
    QFile::setPermissions(Dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(FErrorBoxes.Texts,
        QStringList { QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(NameFor(3861)) });
    EXPECT_TRUE(FShell.Targets.isEmpty());
}

namespace {

// A file size limit below the paper's size, with the signal that would end
// the process ignored, so that write(2) fails with EFBIG instead.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        // The old limit and signal handler are kept for the destructor to restore.
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
        // soft limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace

TEST_F(PdfOpenerTest, WriteFailureRemovesThePartialFileAndOpensNothing)
{
    // Limits that fail inside the first chunk, at a chunk boundary and in the
    // last chunk.
    const qsizetype size = EmbeddedPaper().size();
    // 1000 bytes fails inside the first chunk, ChunkSize exactly at the end of the first chunk,
    // and size - 1 on the last byte.
    for (rlim_t limit : { rlim_t(1000), rlim_t(TPdfOpener::ChunkSize()), rlim_t(size - 1) }) {
        FErrorBoxes.Texts.clear();
        {
            // The limit lives only for this block, so it is lifted before the checks and the next
            // round.
            TFileSizeLimit fileSize(limit);
            OpenPaper(12345);
        }
        EXPECT_EQ(FErrorBoxes.Texts, QStringList { QStringLiteral("Stream write error.") }) << limit;
        // After each failure the directory is empty: the partial file was removed.
        EXPECT_TRUE(Files().isEmpty()) << limit;
        EXPECT_TRUE(FShell.Targets.isEmpty()) << limit;
    }
}
