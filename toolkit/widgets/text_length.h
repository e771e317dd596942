#pragma once
// Counting text as a person sees it: user-perceived characters (grapheme clusters, so a flag or a
// family emoji is one), code points, or UTF-16 units as some services count. Limits cut only at a
// grapheme boundary.
#include <cstddef>
#include <string>
#include <vector>

namespace quelvo {

enum class LengthUnit { graphemes, codePoints, utf16 };

size_t countText(const std::string& text, LengthUnit unit = LengthUnit::graphemes);

// The byte offsets where a user-perceived character begins, then text.size(); {0} when empty.
std::vector<size_t> graphemeBoundaries(const std::string& text);

// The longest prefix (in bytes, ending at a grapheme boundary) that counts at most limit.
size_t prefixWithin(const std::string& text, size_t limit, LengthUnit unit = LengthUnit::graphemes);

}  // namespace quelvo
