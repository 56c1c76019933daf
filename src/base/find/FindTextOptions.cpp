/*
 * Makes shared options with only the find string set; every other field keeps its default.
 */
#include "base/find/FindTextOptions.h"

std::shared_ptr<FindTextOptions> FindTextOptions::instanceWithString(std::u16string findString)
{
    auto options = std::make_shared<FindTextOptions>();
    options->findString = std::move(findString);
    return options;
}
