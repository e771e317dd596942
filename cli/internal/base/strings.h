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

}  // namespace quelvovpn::base
