// The About window, and the opener that writes the method's paper, carried
// inside the program, to a temporary file and hands it to the PDF viewer.
#pragma once

#include "ui/Forms.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>
#include <stdexcept>

class QFrame;

namespace vardel {

class TBitBtn;
class TLabel;
class TLnkLabel;

// Writes an embedded raw-data resource (":/rcdata/<name>", the name matched
// without regard to case) to a new file in the temporary directory and asks
// the desktop to open it:
//
//   ResourceName "Doc1", TEMP=/tmp/u, draw 4711  ->  /tmp/u/4711Doc1.pdf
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
    // The same with a given seed; the file name it writes is returned.
    QString OpenDocumentSeeded(std::uint32_t seed);

    // Copies the resource whole into a newly created file of that name.
    void SaveToFile(const QString &fileName);
    // Asks the desktop to open the file; its answer is not examined.
    void ShellOpen(const QString &fileName);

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

// The directory for the paper: TEMP when set and not empty, otherwise the
// platform's temporary directory. No length limit.
void GetTempDirectory(QString &directory);

// "Cannot create file" when the cause is that the name exists already, so that
// another name can be drawn.
class EFileExists : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A read-only multi-line text box that keeps every key it is given, Escape
// and Enter included, so that the window's Escape and Enter handling never
// sees them while the box has the focus. Tab still moves the focus on.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The About window: the method and where it was published, the licence, the
// version history, the maintainers' contact address as a link, the Close
// button and the paper button. Both buttons close it with mrCancel; Escape
// clicks Close unless a text box has the focus. It is centred on the desktop
// the first time it shows, and keeps its place, its focused control and its
// controls' state between showings.
class TForm2 : public TForm
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // The paper button's handler: writes the paper and hands it to the viewer.
    // An error goes on to the caller; the window closes all the same, the
    // button having set the modal result first.
    void BitBtn2Click(QObject *sender);

    // The maintainers' address, as the link label shows it.
    static QString AuthorAddress();

    QFrame *Bevel1;
    TLabel *Label3;
    TLabel *Label4;
    QFrame *Bevel2;
    TLabel *Label5;
    TLabel *Label6;
    TLnkLabel *LnkLabel3;
    TLabel *Label7;
    TLabel *Label8;
    TMemo *Memo1;
    TBitBtn *BitBtn1;
    TMemo *Memo3;
    TBitBtn *BitBtn2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool FPlaced = false;
};

} // namespace vardel
