#include "ui/Unit2.h"

#include "controls/LnkLabel.h"
#include "platform/Platform.h"
#include "ui/Artwork.h"
#include "ui/BitBtn.h"
#include "ui/FormBuilder.h"
#include "ui/PdfOpener.h"
#include "ui/StdCtrls.h"

#include <QFrame>
#include <QKeyEvent>
#include <QShowEvent>

namespace vardel {

namespace {

constexpr int kClientWidth = 592;
constexpr int kClientHeight = 255;

// The maintainers' contact until the project has an address of its own; a
// reserved example domain, so that no stranger's mailbox is named.
const char kAuthorAddress[] = "Vardel-Davuzi@example.org";

// The texts of the two boxes, one stored line per entry.
const char *const kDescriptionLines[] = {
    "DESCRIPTION", // 1
    "",
    "The Vardel Davuzi 2004 method finds the strain at", // 3
    "the bottom of the asphalt layer from the curvature",
    "of the deflection basin: a scientific alternative to",
    "complex and time-consuming numerical analysis.", // 6
    "",
    "The strains serve to estimate the fatigue life of the", // 8
    "asphalt concrete with empirical-mechanistic models.", "",
    "This software implements the equations of the paper", // 11
    "\"VARDEL METHOD 2004\", from h, R, L and N to b and",
    "the strain, as published in the proceedings below.", // 13
    "",
    "PROCEEDINGS IN COMPUTATIONAL MECHANICS", // 15
    "The congress's own proceedings, issued in",
    "2004", // 17
    "",
    "A world congress on computational mechanics,", // 19
    "held jointly with the Asian-Pacific congress", "on computational mechanics,", "Sept. 5-10, 2004, ",
    "where the method was presented to engineers",
    "and researchers of pavements.", // 24
    "", "", "", "", "", "", "", "", "", // 25-33
    "LICENSE AGREEMENT", // 34
    "",
    "This software is free. It may be used, copied and", // 36
    "given to others without charge, for study, teaching,",
    "research and professional work, when it is passed",
    "on whole and unchanged, with this notice.", // 39
    "",
    "The software and the paper are provided as they are,", // 41
    "without warranty of any kind. The results aid", "engineering judgement and do not replace it: the",
    "user alone decides whether the method suits a", "pavement and answers for the use of its results.",
    "The maintainers are not liable for any damage that", "arises from the use of the software, of the paper",
    "or of the results.", // 48
    "",
    "Installing or using the software means accepting", // 50
    "these terms. If you do not, do not use it.", // 51
};

const char *const kHistoryLines[] = {
    "November 2013:", // 1
    "", "The Current Section Diagram was added, with other", "minor improvements. The calculation is the one",
    "published in 2004.", // 5
    "", "", "", "",
    "September 2004:", // 10
    "", "Very small fixes in the interface.",
    "The software version is 1.5.2004.1", // 13
    "", "", "", "",
    "September 2004:", // 18
    "", "The position of the neutral line was introduced", "as a new variable, and from then on the method",
    "was called \"Vardel Davuzi 2004\". It was presented", "at the congress on computational mechanics",
    "named in the description,", "September 5-10, 2004.", "",
    "The software version is 1.5.2004.0", // 27
    "", "", "", "",
    "April 2002:", // 32
    "", "The method was published in Portuguese as free", "software for 32-bit Windows, version 1.0.0.9,",
    "based on the method's first publication.", // 36
    "", "", "", "",
    "November 1999:", // 41
    "", "The first version of the \"Vardel Davuzi\" was", "published in Portuguese at an international",
    "symposium on pavement evaluation and overlay",
    "design.", // 46
};

template <std::size_t N> QString Lines(const char *const (&lines)[N])
{
    QStringList text;
    for (const char *line : lines)
        text << QString::fromUtf8(line);
    return text.join(QLatin1Char('\n'));
}

static_assert(std::size(kDescriptionLines) == 51);
static_assert(std::size(kHistoryLines) == 46);

} // namespace

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read-only text still takes the keyboard focus, for scrolling and selecting.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    platform::Guarded([&] {
        QPlainTextEdit::keyPressEvent(event);
        event->accept();
    });
}

TForm2::TForm2(QWidget *parent)
    : TForm(parent)
{
    BeginLoading();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About..."));
    // A tool window: small caption bar with the close box only, fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, clBtnFace.ToQColor(colours));
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(DesignFont(kSansSerif, 11, false));
    SetShowHint(this, false);
    const QFont bold = DesignFont(kSansSerif, 11, true);

    auto bevel = [this](const char *name, QRect bounds) {
        auto *frame = PlaceControl<QFrame>(this, name, bounds);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(1);
        return frame;
    };
    auto label = [this](const char *name, QRect bounds, const QString &text, const QFont *font) {
        auto *field = PlaceControl<TLabel>(this, name, bounds);
        field->setText(text);
        if (font)
            field->setFont(*font);
        field->adjustSize(); // labels size themselves to their captions
        return field;
    };
    auto memo = [this](const char *name, QRect bounds, const QString &text) {
        auto *field = PlaceControl<TMemo>(this, name, bounds);
        field->setPlainText(text);
        return field;
    };
    auto button = [this, &bold](const char *name, QRect bounds, const QString &text) {
        auto *field = PlaceControl<TBitBtn>(this, name, bounds);
        field->SetCaption(text);
        field->setFont(bold);
        return field;
    };

    Bevel1 = bevel("Bevel1", { 336, 24, 249, 65 });
    Label3 = label("Label3", { 344, 32, 110, 13 }, QStringLiteral("Vardel Davuzi 2004"), &bold);
    Label4 = label(
        "Label4", { 344, 48, 185, 13 }, QStringLiteral("Software version 2.0  (November 2013)"), nullptr);
    Bevel2 = bevel("Bevel2", { 336, 96, 249, 89 });
    Label5
        = label("Label5", { 344, 112, 167, 13 }, QStringLiteral("Davuzi and software developed by"), nullptr);
    Label6
        = label("Label6", { 344, 128, 65, 13 }, QStringLiteral("The Vardel Davuzi 2004 maintainers"), &bold);

    LnkLabel3 = PlaceControl<TLnkLabel>(this, "LnkLabel3", { 344, 160, 101, 13 });
    LnkLabel3->setCursor(Qt::PointingHandCursor);
    LnkLabel3->setFont(DesignFont(kSansSerif, 12, true));
    LnkLabel3->SetFontColor(clRed);
    LnkLabel3->SetTransparent(true);
    LnkLabel3->SetCaption(AuthorAddress());
    LnkLabel3->SetLink(QStringLiteral("mailto:") + AuthorAddress().toLower());
    LnkLabel3->SetEnterFontColor(clRed);
    LnkLabel3->SetLeaveFontColor(clBlue);
    LnkLabel3->SetVisitedColor(clActiveCaption);

    Label7
        = label("Label7", { 8, 96, 206, 13 }, QStringLiteral("Davuzi and software version history"), &bold);
    Label8
        = label("Label8", { 344, 144, 232, 13 }, QStringLiteral("Pavement engineering and software"), &bold);

    Memo1 = memo("Memo1", { 8, 24, 321, 65 }, Lines(kDescriptionLines));
    BitBtn1 = button("BitBtn1", { 336, 192, 249, 57 }, QStringLiteral("Close"));
    BitBtn1->SetKind(TBitBtnKind::bkCancel);
    Memo3 = memo("Memo3", { 8, 112, 321, 73 }, Lines(kHistoryLines));
    BitBtn2 = button("BitBtn2", { 7, 192, 322, 56 }, QStringLiteral("Vardel Davuzi 2004 full paper"));
    BitBtn2->SetGlyph(Picture(QStringLiteral("PaperGlyph")));
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->SetCancel(true);
    BitBtn2->setToolTip(QStringLiteral("PDF Reader software application required"));

    setTabOrder(Memo1, BitBtn1);
    setTabOrder(BitBtn1, Memo3);
    setTabOrder(Memo3, BitBtn2);
    // The first showing starts in the first box; later ones where the user left.
    Memo1->setFocus(Qt::OtherFocusReason);

    connect(BitBtn2, &TBitBtn::OnClick, this, [this](TBitBtn *sender) { BitBtn2Click(sender); });
    EndLoading();
}

QString TForm2::AuthorAddress()
{
    return QString::fromLatin1(kAuthorAddress);
}

void TForm2::BitBtn2Click(QObject *)
{
    TPdfOpener opener;
    opener.SetResourceName("Doc1");
    opener.OpenDocument();
}

void TForm2::showEvent(QShowEvent *event)
{
    if (!FPlaced && !event->spontaneous()) {
        FPlaced = true;
        CentreOnDesktop(this);
    }
    TForm::showEvent(event);
}

} // namespace vardel
