#include "model/number_text.h"

namespace vardel {

namespace {
char gDecimalSymbol = '.';
}

char DecimalSymbol() { return gDecimalSymbol; }
void SetDecimalSymbol(char symbol) { gDecimalSymbol = symbol; }

} // namespace vardel
