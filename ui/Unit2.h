// The About window: the method, its licence and history, and the button that
// opens the method's paper (ui/PdfOpener.h).
#pragma once

#include "ui/Forms.h"

#include <QPlainTextEdit>
#include <QString>

class QFrame;

namespace vardel {

class TBitBtn;
class TLabel;
class TLnkLabel;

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
