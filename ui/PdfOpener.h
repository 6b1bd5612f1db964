// The opener that writes the method's paper, carried inside the program, to a
// temporary file and hands it to the PDF viewer.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vardel {

// Writes an embedded raw-data resource (":/rcdata/<name>", the name matched
// without regard to case) to a new file in the temporary directory
// (platform::TempDirectory) and asks the desktop to open it:
//
//   ResourceName "Doc1", TEMP=/tmp/u, draw 4711  ->  /tmp/u/4711Doc1.pdf
//   ResourceName "Doc1", TEMP=tmp (relative), working directory /home/a,
//   draw 4711                                    ->  /home/a/tmp/4711Doc1.pdf
//
// The directory is used as the bytes the environment holds, so a name that is
// not valid UTF-8 ("/tmp/lat\xe9in") works; the desktop then gets it as a
// percent-encoded file URL (platform::LocalFileTarget).
//
// Errors (std::runtime_error, text as shown in the error box):
//   "Resource Doc1 not found"                     nothing written or opened
//   "Cannot create file "/x/1Doc1.pdf". No such file or directory"
//   "Stream write error"                          the partial file is removed
// The file is created exclusively, readable by the user alone, and never
// through a symbolic link; when a drawn name is taken another number is drawn,
// up to NameAttempts() times. The written file is left for the viewer.
class TPdfOpener
{
public:
    QByteArray ResourceName() const { return FResourceName; }
    void SetResourceName(const QByteArray &name) { FResourceName = name; }

    // Seeds the draw from the clock, then writes and opens the document.
    void OpenDocument();
    // The same with a given seed; the absolute file name it writes is returned.
    QString OpenDocumentSeeded(std::uint32_t seed);

    // Copies the resource whole into a newly created file at `path`, the
    // bytes the file system uses for its name.
    void SaveToFile(const QByteArray &path);

    // The file numbers drawn before "Cannot create file" is reported for a
    // directory where every drawn name is taken.
    static constexpr int NameAttempts() { return 32; }
    // The largest piece written at once.
    static constexpr std::size_t ChunkSize() { return 61440; }

private:
    QByteArray FResourceName;
};

// The file-name number: a linear congruential step on 32 bits,
// seed <- seed * 134775813 + 1, then n = the upper half of seed * 10020, a
// uniform draw from 0..10019:
//   seed 0          -> seed 0x00000001, n 0
//   seed 12345      -> seed 0x62A6551E, n 3861
//   seed 0x4D60AE66 -> seed 0xFFFFFFFF, n 10019
std::uint32_t NextRandomSeed(std::uint32_t seed);
int DrawFileNumber(std::uint32_t &seed);

// The low 32 bits of a monotonic clock in nanoseconds.
std::uint32_t ClockSeed();

// "Cannot create file" when the cause is that the name exists already, so that
// another name can be drawn.
class EFileExists : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace vardel
