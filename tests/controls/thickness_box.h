// The thickness box as the main window loads it, for the spin-edit tests:
// increment 0.1, range 0.1..50, value 5, one decimal, vertical popup.
#pragma once

#include "controls/BMSpinEdit.h"

namespace vardel::test {

inline void LoadAsThickness(TBMSpinEdit *spin)
{
    spin->BeginLoading();
    spin->SetIncrement(0.1);
    spin->SetMaxValue(50);
    spin->SetMinValue(0.1);
    spin->SetValue(5);
    spin->SetPrecision(1);
    spin->SetTrackBarOrientation(trVertical);
    spin->EndLoading();
}

} // namespace vardel::test
