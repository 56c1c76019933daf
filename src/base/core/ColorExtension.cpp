/*
 * Converts between platform::Color and a colour given as a model plus components, refusing a
 * component list whose length does not fit its model.
 */
#include "base/core/ColorExtension.h"

namespace ColorExtension {

ComponentColor CGColorCommon(const platform::Color& color)
{
    return {ColorModel::RGB, {color.red, color.green, color.blue, color.alpha}};
}

std::optional<platform::Color> colorWithCGColorCommon(const ComponentColor* color)
{
    if (!color)
        return std::nullopt;
    const std::vector<double>& c = color->components;
    switch (color->model) {
    case ColorModel::Grey:
        if (c.size() != 2)
            return std::nullopt;
        // For example {0.5, 1} gives red, green and blue of 0.5 with alpha 1.
        return platform::Color{c[0], c[0], c[0], c[1]};
    case ColorModel::RGB:
        if (c.size() != 4)
            return std::nullopt;
        return platform::Color{c[0], c[1], c[2], c[3]};
    }
    // Reached only by a model value outside the two enumerated ones.
    return std::nullopt;
}

} // namespace ColorExtension
