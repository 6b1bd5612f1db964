// A text label that behaves as a hyperlink. Its text takes EnterFontColor
// while the pointer is over it and LeaveFontColor after the pointer leaves; a
// click (left button pressed and released over it) hands Link to the desktop,
// "mailto:someone@example.org" opening the mail program, and makes the label
// visited: LeaveFontColor becomes VisitedColor, so the text shows the visited
// colour whenever the pointer leaves it from then on. Until the pointer first
// enters, the text keeps the font colour it was given (FontColor).
//
// Assistive technology sees a link named by the caption, with the address as
// its value and a press action that follows it, as a click does.
//
// The four link properties are plain storage: setting one changes nothing on
// the screen by itself. The label raises no click event of its own.
#pragma once

#include "controls/Color.h"

#include <QLabel>
#include <QString>

namespace vardel {

class TLnkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLnkLabel(QWidget *parent = nullptr);

    QString Link() const { return FLink; }
    void SetLink(const QString &link) { FLink = link; }
    TColor EnterFontColor() const { return FEnterFontColor; }
    void SetEnterFontColor(TColor color) { FEnterFontColor = color; }
    TColor LeaveFontColor() const { return FLeaveFontColor; }
    void SetLeaveFontColor(TColor color) { FLeaveFontColor = color; }
    TColor VisitedColor() const { return FVisitedColor; }
    void SetVisitedColor(TColor color) { FVisitedColor = color; }

    // The colour the text is drawn in; a system colour follows the desktop.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);

    QString Caption() const { return text(); }
    // With AutoSize on (the default) the label takes the size of its caption.
    void SetCaption(const QString &caption);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    // Off: the label paints its parent's background colour behind the text;
    // on: whatever lies beneath shows around the letters.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);

    bool Visited() const { return FVisited; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TLnkLabelAccessible;
    void Click();
    void ApplyFontColor();

    QString FLink;
    TColor FEnterFontColor = clBlack;
    TColor FLeaveFontColor = clBlack;
    TColor FVisitedColor = clBlack;
    TColor FFontColor = clBlack;
    bool FAutoSize = true;
    bool FTransparent = false;
    bool FVisited = false;
    bool FPressed = false;
    bool FApplying = false;
};

} // namespace vardel
