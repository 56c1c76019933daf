/*
 * Hands the size to the platform's system font, with no other choice of face.
 */
#include "syntax/FontUtils.h"

namespace FontUtils {

platform::Font fontSize(double pointSize)
{
    return platform::Font::systemFont(pointSize);
}

} // namespace FontUtils
