// TPdfOpener: the embedded paper to a temporary file, then to the viewer.
#include "ui/PdfOpener.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QResource>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vardel {

namespace {

const QString kResourceFolder = QStringLiteral(":/rcdata");

std::runtime_error Error(const QString &text)
{
    return std::runtime_error(text.toLocal8Bit().toStdString());
}

// The system's text for an error code as a message part: no trailing blanks,
// line breaks or full stops ("Permission denied").
QString SystemErrorText(int code)
{
    QString text = QString::fromLocal8Bit(std::strerror(code));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The path of the embedded raw-data resource whose name equals `name` when
// case is ignored ("Doc1" finds ":/rcdata/DOC1"); empty when there is none.
QString FindResource(const QByteArray &name)
{
    const QString wanted = QString::fromLatin1(name);
    for (const QString &entry : QDir(kResourceFolder).entryList(QDir::Files)) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return kResourceFolder + QLatin1Char('/') + entry;
    }
    return QString();
}

// Closes the descriptor when the copy leaves early; the caller decides about
// the file itself.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int fd)
        : FFd(fd)
    {
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    // close(2) may report a write the kernel deferred; false then.
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int FFd;
};

// Writes everything, at most ChunkSize() bytes per call, resuming after
// interruptions and partial writes. False when the system refuses more.
bool WriteAll(int fd, const uchar *data, qint64 size)
{
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(std::size_t(size), TPdfOpener::ChunkSize());
        const ssize_t written = ::write(fd, data, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// `path` made absolute against the working directory, byte for byte:
//   "/tmp/x"  -> "/tmp/x"
//   "tmp/x"   -> "/home/a/tmp/x"   (working directory /home/a)
QByteArray AbsolutePath(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    QByteArray directory(4096, Qt::Uninitialized);
    while (!::getcwd(directory.data(), std::size_t(directory.size()))) {
        if (errno != ERANGE) // no working directory: leave the path as it is
            return path;
        directory.resize(directory.size() * 2);
    }
    directory.truncate(qsizetype(std::strlen(directory.constData())));
    if (!directory.endsWith('/'))
        directory += '/';
    return directory + path;
}

} // namespace

std::uint32_t NextRandomSeed(std::uint32_t seed)
{
    return seed * 134775813u + 1u;
}

int DrawFileNumber(std::uint32_t &seed)
{
    seed = NextRandomSeed(seed);
    return int((std::uint64_t(seed) * 10020u) >> 32);
}

std::uint32_t ClockSeed()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count());
}

void TPdfOpener::OpenDocument()
{
    OpenDocumentSeeded(ClockSeed());
}

QString TPdfOpener::OpenDocumentSeeded(std::uint32_t seed)
{
    // Absolute, so that the viewer, started elsewhere, finds the file.
    const QByteArray directory = AbsolutePath(platform::TempDirectory());
    for (int attempt = 1;; ++attempt) {
        const QByteArray path = directory + '/' + QByteArray::number(DrawFileNumber(seed)) + FResourceName
            + QByteArrayLiteral(".pdf");
        try {
            SaveToFile(path);
        } catch (const EFileExists &) {
            if (attempt < NameAttempts())
                continue;
            throw;
        }
        platform::ShellOpen(platform::LocalFileTarget(path));
        return QFile::decodeName(path);
    }
}

void TPdfOpener::SaveToFile(const QByteArray &path)
{
    // The resource first: no file is created for a missing one.
    const QString resourcePath = FindResource(FResourceName);
    const QResource resource(resourcePath);
    if (resourcePath.isEmpty() || !resource.isValid())
        throw Error(QStringLiteral("Resource %1 not found").arg(QString::fromLatin1(FResourceName)));
    QByteArray unpacked;
    const uchar *data = resource.data();
    qint64 size = resource.size();
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        unpacked = resource.uncompressedData();
        data = reinterpret_cast<const uchar *>(unpacked.constData());
        size = unpacked.size();
    }

    // Exclusive creation: an existing file, or a link planted at the name, is
    // never opened, truncated or followed.
    TFileDescriptor file(
        ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
        const int code = errno;
        const QString text = QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(QFile::decodeName(AbsolutePath(path)), SystemErrorText(code));
        if (code == EEXIST)
            throw EFileExists(text.toLocal8Bit().toStdString());
        throw Error(text);
    }

    const bool written = WriteAll(file.Get(), data, size);
    if (!file.Close() || !written) {
        ::unlink(path.constData());
        throw Error(QStringLiteral("Stream write error"));
    }
}

} // namespace vardel
