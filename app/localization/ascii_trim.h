#pragma once
// Trimming of ASCII blanks, for codes, labels and amounts read as they were typed or sent.
#include <string>
#include <string_view>

namespace quelvo {

// Space, tab, line feed, carriage return, form feed and vertical tab.
inline constexpr std::string_view kAsciiBlanks = " \t\n\r\f\v";
// Space, tab and the line ends only.
inline constexpr std::string_view kLineBlanks = " \t\n\r";

// `text` without the characters of `blanks` at either end.
std::string trimAscii(std::string_view text, std::string_view blanks = kAsciiBlanks);
// `text` read as C text (up to its first NUL byte), without ASCII white space at either end: what
// GLib's g_strstrip leaves of it.
std::string trimAsciiCText(const std::string& text);

}  // namespace quelvo
