#pragma once
// Shape checks of the ASCII codes and ids that links, stores and the backend hand over, made
// before any of them is trusted as a territory, a digest or an id.
#include <cstddef>
#include <string_view>

namespace quelvo {

// Exactly `count` characters, each an ASCII capital letter ("DE", "USA").
bool isUpperLetters(std::string_view text, size_t count);
// Exactly `count` characters, each 0-9 or a-f: a lower-case hexadecimal digest or key.
bool isLowerHex(std::string_view text, size_t count);
// 8-4-4-4-12 hexadecimal digits of either case, joined by hyphens.
bool isUuidText(std::string_view text);

}  // namespace quelvo
