// Building a window from its stored layout: every control is created on its
// parent, named after its entry in the layout (the name tests and style
// sheets find it by) and placed in one call, so a window's constructor reads
// as the list of its controls.
//
//   auto *label = PlaceControl<TLabel>(this, "Label1", { 8, 64, 31, 20 });
//   auto *box = PlaceControl<QCheckBox>(this, "nlout", { 8, 400, 329, 25 }, caption);
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

namespace vardel {

// The design family of the windows' texts; Artwork maps it onto an embedded font.
inline const QString kSansSerif = QStringLiteral("MS Sans Serif");

// Creates Control(args..., parent), names it and gives it its bounds in the
// parent's coordinates. The parent owns the control.
template <class Control, class... Args>
Control *PlaceControl(QWidget *parent, const char *name, const QRect &bounds, Args &&...args)
{
    auto *control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(bounds);
    return control;
}

} // namespace vardel
