#pragma once
// How the notices read the keys, payloads and titles they are sent: the text up to its first NUL
// (as glib's strip reads it), without ASCII blanks at either end.
#include <string>

namespace quelvo {

std::string noticeTrim(const std::string& text);
// noticeTrim with the ASCII letters lower-cased, for keys and payloads compared by name.
std::string noticeNormal(const std::string& text);

}  // namespace quelvo
