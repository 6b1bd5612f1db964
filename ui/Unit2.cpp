#include "ui/Unit2.h"

namespace vardel {

TForm2::TForm2(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About..."));
}

} // namespace vardel
