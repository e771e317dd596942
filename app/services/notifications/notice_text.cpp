/*
 * Going through c_str() cuts the text at its first NUL, so later bytes reach no comparison.
 */
#include "services/notifications/notice_text.h"

#include <string_view>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

std::string noticeTrim(const std::string& text) {
  return trimAscii(std::string_view(text.c_str()));
}

std::string noticeNormal(const std::string& text) { return lowerAscii(noticeTrim(text)); }

}  // namespace quelvo
