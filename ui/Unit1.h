// The main window: the explanatory drawing with the four inputs placed on it,
// the two result boxes, the "Current Section Diagram" panel, the two options
// and the About and Close buttons.
//
// Every input change ends in RecalculateStrain, which picks the section
// picture and fills the result boxes. The neutral line N stays within the
// asphalt layer [0, h] unless "Allow neutral line out of asphalt concrete
// layer" is checked; nspin's background flags where N lies: clWindow inside
// the layer, clYellow above it (N < 0, traction), clAqua below it (N > h,
// compression).
//
// The window applies its stored layout inside BeginLoading()/EndLoading(), so
// no handler runs while it is built: both result boxes start empty and no
// section picture shows until the first change.
//
// The About window: the shell hands it over with SetAboutWindow() once both
// windows exist; BitBtn1Click shows it modally (nothing happens without one).
#pragma once

#include "model/strain.h"
#include "ui/Forms.h"

#include <QPointer>

class QCheckBox;

namespace vardel {

class TBMSpinEdit;
class TBitBtn;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TLine;
class TPanel;
class TShape;

class TForm1 : public TForm
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    void SetAboutWindow(TForm *window) { FAboutWindow = window; }
    TForm *AboutWindow() const { return FAboutWindow; }

    // Handlers. The spin edits' and the check boxes' handlers may throw a
    // calculation error; it ends at the control's boundary in the error box.
    void hspinChange(QObject *sender);
    void nspinChange(QObject *sender);
    void rspinChange(QObject *sender);
    void lspinChange(QObject *sender);
    void nloutClick(QObject *sender);
    void showtipsClick(QObject *sender);
    void BitBtn1Click(QObject *sender);
    void BitBtn2Click(QObject *sender);

    // Types a point's h, R, L and N (cm, m, cm, cm) into the four boxes as
    // the engineer would, each box's text replaced at once, and recalculates;
    // checks "Allow neutral line out..." first when N lies outside [0, h].
    // The values must lie within the boxes' ranges (model/ranges.h).
    void ShowInputs(double hCm, double rM, double lCm, double nCm);

    // Reads the four inputs, shows the section picture for N against h,
    // computes b and the strain and writes them into Edit2 and Edit1, the
    // strain box yellow for a strain >= 0 and aqua below. A calculation error
    // propagates after the section display is updated and before either
    // result box changes.
    void RecalculateStrain();

    // Drawing layer, in painting order.
    TImage *Image1;
    TLabel *Label1;
    TLabel *Label2;
    TLabel *Label6;
    TLabel *Label7;
    TLabel *Label9;
    TLabel *Label11;
    TLabel *Label12;
    TLabel *Label15;
    TLine *Line1;
    TLine *Line2;
    TLine *Line3;
    TLine *Line4;
    TShape *Shape2;
    TLabel *Label16;
    TShape *Shape3;
    TLabel *Label10;
    TLabel *Label14;
    TShape *Shape1;
    TLabel *Label4;
    TShape *Shape4;
    TLabel *Label8;
    TLabel *Label3;
    TLabel *Label5;
    TShape *Shape5;
    TLabel *Label13;
    TLabel *Label17;

    // Windowed controls.
    TGroupBox *GroupBox1;
    TImage *Image2;
    TImage *Image3;
    TImage *Image4;
    TLabel *Label21;
    TLabel *Label22;
    TPanel *Panel1;
    TPanel *Panel2;
    TLabel *Label20;
    TEdit *Edit2;
    TEdit *Edit1;
    TBitBtn *BitBtn1;
    TBitBtn *BitBtn2;
    TBMSpinEdit *hspin;
    TBMSpinEdit *rspin;
    TBMSpinEdit *lspin;
    TBMSpinEdit *nspin;
    QCheckBox *nlout;
    QCheckBox *showtips;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreateDrawingLayer();
    void CreateWindowedControls();
    void ConnectHandlers();
    // hspinChange and nspinChange: pull N into the layer, flag it, recalculate.
    void ApplyNeutralLineRule();
    // Reads N and then h once each and classifies where N lies.
    SectionState ReadSectionState() const;
    // The section pictures stay hidden until the first recalculation, so
    // they are decoded then rather than at start-up.
    void LoadSectionPictures();

    QPointer<TForm> FAboutWindow;
    bool FPlaced = false;
    bool FSectionPicturesLoaded = false;
};

} // namespace vardel
