#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quelvovpn::base {

// White space trimmed at both ends (blanks, tabs, line breaks, vertical tab, form feed).
std::string trimSpace(std::string_view s);
std::string toLower(std::string_view s);
std::string join(const std::vector<std::string>& items, std::string_view sep);
// Split at every comma and every blank; pieces trimmed; empty pieces dropped; order kept.
std::vector<std::string> splitList(std::string_view s);
// A plain boolean: 1, t, T, TRUE, true, True or 0, f, F, FALSE, false, False; else nothing.
int parsePlainBool(std::string_view s);  // 1 true, 0 false, -1 not a boolean
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(std::string_view s);
// At most maxBytes of s, cut before a character that would not fit whole.
std::string cutUtf8(std::string_view s, std::size_t maxBytes);
// s when it has at most maxBytes; else its first cutBytes (on a character boundary) and "…".
std::string ellipsize(std::string_view s, std::size_t maxBytes, std::size_t cutBytes);

}  // namespace quelvovpn::base
