// The plain controls of the windows, each a thin widget over Qt's:
//
//   TLabel  text at the top-left, on an opaque background in its own colour
//           or, without one, its parent's; or transparent (the drawing
//           beneath shows around the letters)
//   TImage  a picture drawn unscaled from the top-left corner, clipped; to
//           assistive technology a graphic with the name and description
//           its window gives it
//   TShape  a circle, rounded rectangle or ellipse outlined with a coloured
//           pen and filled white, covering what lies beneath it
//   TEdit   a single-line edit box whose background is a TColor
//   TPanel  a raised bevel of BevelWidth pixels, filled with its colour,
//           with its caption centred; the caption is its accessible name
//   TGroupBox  an etched frame on its parent's background with its caption
//           at the top-left, breaking the frame
#pragma once

#include "controls/Color.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <optional>

namespace vardel {

class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    // Without a colour of its own the label takes its parent's.
    std::optional<TColor> Color() const { return FColor; }
    void SetColor(TColor color);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<TColor> FColor;
    bool FTransparent = false;
};

class TImage : public QWidget
{
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap FPicture;
};

enum class TShapeType { stRoundRect, stCircle, stEllipse };

class TShape : public QWidget
{
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr);

    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType shape);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor color);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int width);

    // The rectangle the outline is drawn in, inset by half the pen and, for a
    // circle, squared and centred: 33 x 35 with pen 2 -> (1, 2, 32, 32).
    static QRect OutlineRect(TShapeType shape, QSize size, int penWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TShapeType FShape = TShapeType::stRoundRect;
    TColor FPenColor = clBlack;
    int FPenWidth = 1;
};

class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);

    // Sets the text and shows its beginning, as an edit box that has not been
    // scrolled does.
    void SetText(const QString &text);

private:
    TColor FColor = clWindow;
};

class TPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TColor FColor = clBtnFace;
    int FBevelWidth = 1;
    QString FCaption;
};

class TGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TGroupBox(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vardel
