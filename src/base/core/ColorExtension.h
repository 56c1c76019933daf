#pragma once
// Between platform::Color and a colour as a drawing layer describes it: a
// colour model and its components followed by alpha.

#include "platform/Color.h"

#include <optional>
#include <vector>

enum class ColorModel { Grey, RGB };

struct ComponentColor {
    ColorModel model = ColorModel::RGB;
    // Grey: white level, alpha. RGB: red, green, blue, alpha. Each 0-1.
    std::vector<double> components;

    bool operator==(const ComponentColor&) const = default;
};

namespace ColorExtension {

// Always RGB.
ComponentColor CGColorCommon(const platform::Color& color);
// Grey gives equal red, green and blue. nullopt for no colour, or when the
// number of components does not fit the model.
std::optional<platform::Color> colorWithCGColorCommon(const ComponentColor* color);

} // namespace ColorExtension
