#include "ui/Unit1.h"

#include "controls/BMSpinEdit.h"
#include "controls/NumberText.h"
#include "controls/line.h"
#include "model/number_text.h"
#include "model/ranges.h"
#include "model/strain.h"
#include "platform/Platform.h"
#include "ui/Artwork.h"
#include "ui/BitBtn.h"
#include "ui/FormBuilder.h"
#include "ui/StdCtrls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QShowEvent>

namespace vardel {

namespace {

constexpr int kClientWidth = 1059;
constexpr int kClientHeight = 483;

QString resultText(long double value)
{
    return NumberTextToQString(ExtendedToText(value, 15, 0));
}

// Stored properties of one input box, applied in the spin edit's declaration
// order: Increment, MaxValue, MinValue, Value, Precision, orientation.
struct SpinStored
{
    const char *name;
    QRect bounds;
    double maxValue;
    double minValue;
    double value;
    bool storesMinAndValue; // nspin keeps its creation defaults for both
    const char *hint;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
{
    BeginLoading();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vardel Davuzi 2004"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, clWhite.ToQColor());
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(DesignFont(kSansSerif, 12, true));

    CreateDrawingLayer();
    CreateWindowedControls();
    ConnectHandlers();
    // The drawing last: the application may still be decoding it on
    // another core (PrefetchPicture).
    Image1->SetPicture(Picture(QStringLiteral("Image1")));
    EndLoading();
}

void TForm1::CreateDrawingLayer()
{
    Image1 = PlaceControl<TImage>(this, "Image1", { -8, 0, 769, 417 });
    Image1->setAccessibleName(QStringLiteral("Loaded pavement section"));
    Image1->setAccessibleDescription(QStringLiteral(
        "The asphalt concrete layer of thickness h bent into the deflection basin: the basin "
        "length L on an arc of radius R, the neutral line at N, and the length b and the strain "
        "at the bottom fibre of the layer."));

    auto label = [this](TLabel *&field, const char *name, QRect bounds, const QString &text, int pixels) {
        field = PlaceControl<TLabel>(this, name, bounds);
        field->setText(text);
        if (pixels)
            field->setFont(DesignFont(kSansSerif, pixels, true));
    };
    auto line = [this](TLine *&field, const char *name, QRect bounds, TLineDirection direction, bool arrow) {
        field = PlaceControl<TLine>(this, name, bounds);
        field->SetDirection(direction);
        field->SetLineColor(clBlack);
        field->SetArrowColor(clBlack);
        field->SetLineWidth(1);
        if (arrow) {
            field->SetArrow1(true);
            field->SetArrowFactor(7);
        }
    };
    auto shape = [this](TShape *&field, const char *name, QRect bounds, TShapeType type, TColor pen) {
        field = PlaceControl<TShape>(this, name, bounds);
        field->SetShape(type);
        field->SetPenColor(pen);
        field->SetPenWidth(2);
    };

    label(Label1, "Label1", { 8, 64, 31, 20 }, QStringLiteral("h = "), 16);
    label(Label2, "Label2", { 520, 16, 29, 20 }, QStringLiteral("R ="), 16);
    label(Label6, "Label6", { 552, 376, 26, 20 }, QStringLiteral("b ="), 16);
    label(Label7, "Label7", { 733, 380, 21, 16 }, QStringLiteral("cm"), 13);
    label(Label9, "Label9", { 41, 222, 131, 13 }, QStringLiteral("Unloaded asphalt layer"), 0);
    label(Label11, "Label11", { 644, 20, 13, 16 }, QStringLiteral("m"), 13);
    label(Label12, "Label12", { 107, 68, 21, 16 }, QStringLiteral("cm"), 13);
    label(Label15, "Label15", { 40, 248, 119, 13 }, QStringLiteral("Loaded asphalt layer"), 0);
    line(Line1, "Line1", { 40, 232, 249, 9 }, drLeftRight, false);
    line(Line2, "Line2", { 272, 148, 33, 89 }, drUpDown, true);
    line(Line3, "Line3", { 326, 175, 35, 90 }, drUpDown, true);
    line(Line4, "Line4", { 40, 259, 303, 9 }, drLeftRight, false);
    shape(Shape2, "Shape2", { 520, 175, 33, 35 }, TShapeType::stCircle, clRed);
    label(Label16, "Label16", { 529, 185, 18, 16 }, QStringLiteral("d1"), 13);
    shape(Shape3, "Shape3", { 555, 62, 143, 42 }, TShapeType::stRoundRect, clBlue);
    label(Label10, "Label10", { 661, 76, 29, 16 }, QStringLiteral(" cm "), 13);
    label(Label14, "Label14", { 561, 73, 26, 20 }, QStringLiteral("L ="), 16);
    shape(Shape1, "Shape1", { 612, 191, 33, 34 }, TShapeType::stCircle, clRed);
    label(Label4, "Label4", { 620, 200, 18, 16 }, QStringLiteral("d2"), 13);
    shape(Shape4, "Shape4", { 296, 121, 40, 26 }, TShapeType::stEllipse, clRed);
    label(Label8, "Label8", { 312, 124, 10, 20 }, QStringLiteral("z"), 16);
    label(Label3, "Label3", { 45, 166, 132, 13 }, QStringLiteral("Asphalt concrete layer "), 0);
    Label3->SetTransparent(true);
    label(Label5, "Label5", { 40, 266, 101, 13 }, QStringLiteral("(Deflection basin)"), 0);
    shape(Shape5, "Shape5", { 312, 310, 146, 42 }, TShapeType::stRoundRect, clBlue);
    label(Label13, "Label13", { 320, 320, 28, 20 }, QStringLiteral("N ="), 16);
    label(Label17, "Label17", { 427, 324, 21, 16 }, QStringLiteral("cm"), 13);
}

void TForm1::CreateWindowedControls()
{
    GroupBox1 = PlaceControl<TGroupBox>(
        this, "GroupBox1", { 776, 8, 281, 409 }, QStringLiteral(" Current Section Diagram "));
    auto picture = [this](TImage *&field, const char *name, QRect bounds, const QString &shows,
                       const QString &description) {
        field = PlaceControl<TImage>(GroupBox1, name, bounds);
        field->setAccessibleName(shows);
        field->setAccessibleDescription(description);
        field->hide(); // its picture comes with the first recalculation
    };
    picture(Image2, "Image2", { 8, 24, 265, 313 }, QStringLiteral("Neutral line inside the asphalt layer"),
        QStringLiteral("Section under the load with the neutral line within the asphalt layer: compression "
                       "above it, traction below it."));
    picture(Image3, "Image3", { 8, 24, 265, 313 }, QStringLiteral("Neutral line above the asphalt layer"),
        QStringLiteral("Section under the load with the neutral line above the asphalt layer: the whole "
                       "asphalt section under traction."));
    picture(Image4, "Image4", { 16, 24, 257, 313 }, QStringLiteral("Neutral line below the asphalt layer"),
        QStringLiteral("Section under the load with the neutral line below the asphalt layer: the whole "
                       "asphalt section under compression."));
    auto caption = [this](TLabel *&field, const char *name, QRect bounds, const QString &text, TColor colour,
                       const QString &hint) {
        field = PlaceControl<TLabel>(GroupBox1, name, bounds);
        field->setText(text);
        field->SetColor(colour);
        field->setToolTip(hint);
        field->hide();
    };
    caption(Label21, "Label21", { 31, 312, 218, 39 },
        QStringLiteral("Neutral line is below the asphalt layer.\nAll the asphalt concrete section is \n"
                       "under compression."),
        clAqua, QStringLiteral("Asphalt section fully compressed"));
    caption(Label22, "Label22", { 29, 302, 220, 39 },
        QStringLiteral("Neutral line is above the asphalt layer.\nAll the asphalt concrete section is\n"
                       "under traction."),
        clYellow, QStringLiteral("Asphalt section fully under traction"));

    Panel1 = PlaceControl<TPanel>(this, "Panel1", { 0, 424, 1057, 57 });
    Panel1->SetBevelWidth(3);
    Panel1->SetColor(clMedGray);
    // The window has no menu: say here how a survey comes in.
    const QString surveyHint = QStringLiteral(
        "Ctrl+O opens a deflection survey (F25 or CSV); survey files can also be dropped on this window.");
    Panel1->setToolTip(surveyHint);
    Image1->setToolTip(surveyHint);
    Panel2 = PlaceControl<TPanel>(Panel1, "Panel2", { 8, 16, 241, 33 });
    Panel2->SetCaption(QStringLiteral("Vardel Davuzi 2004"));
    Panel2->setFont(DesignFont(QStringLiteral("Verdana"), 16, true));
    Label20 = PlaceControl<TLabel>(Panel1, "Label20", { 256, 20, 122, 26 });
    Label20->setText(QStringLiteral("Software version 2.0 \n(Nov 2013)"));

    auto edit = [this](TEdit *&field, const char *name, QRect bounds, TColor colour, const QString &hint) {
        field = PlaceControl<TEdit>(this, name, bounds);
        field->setReadOnly(true);
        field->SetColor(colour);
        field->setToolTip(hint);
    };
    edit(Edit2, "Edit2", { 584, 376, 145, 21 }, clSilver,
        QStringLiteral("Value of 'L' after \"deformed\" by the load"));
    edit(Edit1, "Edit1", { 584, 312, 145, 21 }, clYellow,
        QStringLiteral("Strains in the last asphalt layer fiber\n(dimensionless)"));

    auto button
        = [this](TBitBtn *&field, const char *name, QRect bounds, const QString &text, TBitBtnKind kind) {
              field = PlaceControl<TBitBtn>(this, name, bounds);
              field->SetCaption(text);
              field->SetKind(kind);
          };
    button(BitBtn1, "BitBtn1", { 819, 444, 113, 25 }, QStringLiteral("About..."), TBitBtnKind::bkOK);
    BitBtn1->setToolTip(QStringLiteral("Condições de uso deste programa e metodologia empregada"));
    button(BitBtn2, "BitBtn2", { 939, 444, 105, 25 }, QStringLiteral("Close"), TBitBtnKind::bkAbort);

    const SpinStored spins[] = {
        { "hspin", { 40, 64, 65, 28 }, kThicknessCm.max, kThicknessCm.min, 5.0, true,
            "Asphalt concrete layer thickness" },
        { "rspin", { 552, 16, 89, 28 }, kRadiusM.max, kRadiusM.min, 100.0, true,
            "Radius that describes the deflection basin\nCan be calculated by any valid method or equation" },
        { "lspin", { 592, 72, 69, 28 }, kBasinLengthCm.max, kBasinLengthCm.min, 50.0, true,
            "Deflection basin region that \ncan be described as circular arc" },
        { "nspin", { 360, 320, 65, 28 }, kNeutralLineCm.max, 0.0, 0.0, false, "Neutral line position\n" },
    };
    TBMSpinEdit **fields[] = { &hspin, &rspin, &lspin, &nspin };
    for (int i = 0; i < 4; ++i) {
        const SpinStored &stored = spins[i];
        auto *spin = PlaceControl<TBMSpinEdit>(this, stored.name, stored.bounds);
        *fields[i] = spin;
        spin->BeginLoading();
        spin->setToolTip(QString::fromUtf8(stored.hint));
        spin->SetIncrement(0.1);
        spin->SetMaxValue(stored.maxValue);
        if (stored.storesMinAndValue) {
            spin->SetMinValue(stored.minValue);
            spin->SetValue(stored.value);
        }
        spin->SetPrecision(1);
        spin->SetTrackBarOrientation(trVertical);
        spin->SetEditorEnabled(false);
        spin->EndLoading();
    }

    nlout = PlaceControl<QCheckBox>(this, "nlout", { 8, 400, 329, 25 },
        QStringLiteral("Allow neutral line out of asphalt concrete layer"));
    showtips = PlaceControl<QCheckBox>(this, "showtips", { 8, 384, 193, 17 }, QStringLiteral("Show tips"));
    showtips->setChecked(true);
    showtips->setToolTip(QStringLiteral("Park the mouse over the variable box to see the tip"));

    // Tab order: Edit2, Edit1, BitBtn2, BitBtn1, (Panel1), hspin, rspin,
    // lspin, nspin, nlout, showtips, (GroupBox1).
    QWidget *const order[] = { Edit2, Edit1, BitBtn2, BitBtn1, hspin, rspin, lspin, nspin, nlout, showtips };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers()
{
    connect(hspin, &TBMSpinEdit::OnChange, this, [this](TBMSpinEdit *sender) { hspinChange(sender); });
    connect(nspin, &TBMSpinEdit::OnChange, this, [this](TBMSpinEdit *sender) { nspinChange(sender); });
    connect(rspin, &TBMSpinEdit::OnChange, this, [this](TBMSpinEdit *sender) { rspinChange(sender); });
    connect(lspin, &TBMSpinEdit::OnChange, this, [this](TBMSpinEdit *sender) { lspinChange(sender); });
    // Widget signals: Qt's widget code is on the stack, so errors end here.
    connect(nlout, &QCheckBox::clicked, this, [this] { platform::Guarded([this] { nloutClick(nlout); }); });
    connect(showtips, &QCheckBox::clicked, this,
        [this] { platform::Guarded([this] { showtipsClick(showtips); }); });
    connect(BitBtn1, &TBitBtn::OnClick, this, [this](TBitBtn *sender) { BitBtn1Click(sender); });
    connect(BitBtn2, &TBitBtn::OnClick, this, [this](TBitBtn *sender) { BitBtn2Click(sender); });
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!FPlaced && !event->spontaneous()) {
        FPlaced = true;
        CentreOnDesktop(this);
        Edit2->setFocus(Qt::OtherFocusReason);
    }
    TForm::showEvent(event);
}

SectionState TForm1::ReadSectionState() const
{
    // N first, then h: a read may repair a box's text, so the order is fixed.
    const double n = nspin->Value();
    const double h = hspin->Value();
    return SectionStateOf(n, h);
}

void TForm1::ApplyNeutralLineRule()
{
    nspin->SetColor(clWindow);
    // Read N, then h; the write raises nspin's notifications, which run this
    // rule nested before we go on.
    if (!nlout->isChecked()) {
        const double n = nspin->Value();
        if (n > hspin->Value())
            nspin->SetValue(hspin->Value());
    }
    switch (ReadSectionState()) {
    case SectionState::Normal:
        break;
    case SectionState::Traction:
        nspin->SetColor(clYellow);
        break;
    case SectionState::Compression:
        nspin->SetColor(clAqua);
        break;
    }
    RecalculateStrain();
}

void TForm1::hspinChange(QObject *)
{
    ApplyNeutralLineRule();
}

void TForm1::nspinChange(QObject *)
{
    ApplyNeutralLineRule();
}

void TForm1::rspinChange(QObject *)
{
    RecalculateStrain();
}

void TForm1::lspinChange(QObject *)
{
    RecalculateStrain();
}

void TForm1::nloutClick(QObject *)
{
    if (nlout->isChecked()) {
        nspin->SetMinValue(kNeutralLineCm.min);
        nspin->SetMaxValue(kNeutralLineCm.max);
    } else {
        if (nspin->Value() < 0)
            nspin->SetValue(0.0);
        const double h = hspin->Value();
        if (h < nspin->Value())
            nspin->SetValue(hspin->Value());
        nspin->SetMinValue(0.0); // inside the layer
        nspin->SetMaxValue(kNeutralLineCm.max);
    }
    RecalculateStrain();
}

void TForm1::showtipsClick(QObject *)
{
    const bool on = showtips->isChecked();
    for (QWidget *control :
        { static_cast<QWidget *>(hspin), static_cast<QWidget *>(rspin), static_cast<QWidget *>(lspin),
            static_cast<QWidget *>(nspin), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2) })
        SetShowHint(control, on);
}

void TForm1::ShowInputs(double hCm, double rM, double lCm, double nCm)
{
    // The boxes hold N within [0, h] unless the option allows otherwise; a
    // point whose N lies outside needs the option, or the rule would move N.
    if ((nCm < 0 || nCm > hCm) && !nlout->isChecked())
        nlout->click();
    // Each value as the calculator's own 15-digit text with the process's
    // decimal symbol, which is what the boxes read.
    const auto type = [](TBMSpinEdit *box, double value) {
        box->selectAll();
        box->insert(NumberTextToQString(ExtendedToText(value, 15, 0)));
        box->setCursorPosition(0); // the leading digits in view, as after Home
    };
    // R and L go in the order that never leaves L > 2R on the way.
    long double oldR = 0;
    rspin->ParseText(rspin->StripUnit(rspin->text()), oldR);
    type(hspin, hCm);
    if (rM < oldR) {
        type(lspin, lCm);
        type(rspin, rM);
    } else {
        type(rspin, rM);
        type(lspin, lCm);
    }
    type(nspin, nCm);
}

void TForm1::BitBtn1Click(QObject *)
{
    if (FAboutWindow)
        ShowWindowModally(FAboutWindow);
}

void TForm1::BitBtn2Click(QObject *)
{
    close();
}

void TForm1::LoadSectionPictures()
{
    if (FSectionPicturesLoaded)
        return;
    FSectionPicturesLoaded = true;
    for (TImage *image : { Image2, Image3, Image4 })
        image->SetPicture(Picture(image->objectName()));
}

void TForm1::RecalculateStrain()
{
    LoadSectionPictures();
    // The section display: exactly one picture, and the caption that goes
    // with it.
    TImage *picture = Image2;
    TLabel *caption = nullptr;
    switch (ReadSectionState()) {
    case SectionState::Normal:
        break;
    case SectionState::Traction:
        picture = Image3;
        caption = Label22;
        break;
    case SectionState::Compression:
        picture = Image4;
        caption = Label21;
        break;
    }
    for (TImage *image : { Image2, Image3, Image4 })
        image->setVisible(image == picture);
    for (TLabel *label : { Label21, Label22 })
        label->setVisible(label == caption);

    // Read h, R, L, N in this order and compute; an error leaves the
    // result boxes as they were.
    const long double h = hspin->Value();
    const long double rMetres = rspin->Value();
    const long double l = lspin->Value();
    const long double nLine = nspin->Value();
    const StrainResult result = ComputeStrain(h, rMetres, l, nLine);

    // The strain box's colour, then both texts.
    Edit1->SetColor(result.strain >= 0 ? clYellow : clAqua);
    Edit1->SetText(resultText(result.strain));
    Edit2->SetText(resultText(result.b));
}

} // namespace vardel
