#pragma once
// The scanners' default font: the desktop's general font at a size.

#include "platform/Font.h"

namespace FontUtils {

platform::Font fontSize(double pointSize);

} // namespace FontUtils
