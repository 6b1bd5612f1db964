// The About window. A stand-in until the window's contents land: the class
// name, the caption and the object name are what the rest of the program uses.
#pragma once

#include "ui/Forms.h"

namespace vardel {

class TForm2 : public TForm
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
};

} // namespace vardel
