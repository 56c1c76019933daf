#pragma once
// A UTF-16 text with a font and a colour for every unit: the stand-in for a
// styled text that the headless scanners paint and a view later shows.
//
// The text is shared, not copied, by everything that reads it (embedded
// scanners read their parent's storage). Attributes are kept as one small
// palette index per unit, so painting a range costs its length whatever the
// number of runs already painted.

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Range.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct TextAttributes {
    Font font;
    Color foreground = Color::black();

    bool operator==(const TextAttributes&) const = default;
};

// One stretch of equal attributes, as runs() reports them.
struct AttributeRun {
    Range range;
    TextAttributes attributes;
};

class TextStorage {
public:
    explicit TextStorage(std::u16string text = {},
                         TextAttributes initial = TextAttributes{Font::systemFont(12), Color::black()});
    explicit TextStorage(std::shared_ptr<const std::u16string> text,
                         TextAttributes initial = TextAttributes{Font::systemFont(12), Color::black()});

    const std::u16string& string() const { return *text_; }
    const std::shared_ptr<const std::u16string>& sharedString() const { return text_; }
    uint64_t length() const { return text_->size(); }

    // Replaces the attributes of range, clipped to the text.
    void setAttributes(const TextAttributes& attributes, const Range& range);

    // The attributes at index (the initial ones past the end), and in
    // effective the whole run of equal attributes around it.
    const TextAttributes& attributesAt(uint64_t index, Range* effective = nullptr) const;

    // The text as runs of equal attributes, neighbours merged, in order.
    std::vector<AttributeRun> runs() const;

private:
    uint32_t paletteIndex(const TextAttributes& attributes);

    std::shared_ptr<const std::u16string> text_;
    std::vector<TextAttributes> palette_;
    std::vector<uint32_t> unitAttributes_;
};

} // namespace platform
