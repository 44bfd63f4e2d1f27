#pragma once
// The system colours a profile may name, as the window's palette shows them.
#include "MapHtml.h"

class QPalette;

namespace tessaly {

TSystemColors SystemColorsFromPalette(const QPalette& palette);

} // namespace tessaly
