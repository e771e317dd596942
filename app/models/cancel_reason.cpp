/*
 * Turns a cancel reason and comment into a request body, trimming both texts and holding the
 * comment to the byte limit.
 */
#include "models/cancel_reason.h"

#include <nlohmann/json.hpp>

#include "models/place_text.h"

namespace quelvo {

std::string truncateUtf8(std::string_view text) {
  if (text.size() <= kCancelCommentLimitBytes) return std::string(text);
  size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // A character that would cross the limit is dropped whole: after 499 ASCII bytes, a two-byte
    // one would end at 501, so 499 bytes are kept.
    if (end + length > kCancelCommentLimitBytes) break;
    end += length;
  }
  return std::string(text.substr(0, std::min(end, text.size())));
}

size_t utf16CodeUnits(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    // A lead byte from 0xF0 up starts a four-byte character, a surrogate pair in UTF-16: "é" adds
    // 1, an emoji 2.
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::optional<RecordJson> cancelReasonBody(const std::optional<std::string>& reason,
                                           const std::optional<std::string>& comment) {
  const std::string r = place_text::trimmed(reason.value_or(""));
  // Trimming comes first, so leading blanks use up none of the 500 bytes.
  const std::string c = truncateUtf8(place_text::trimmed(comment.value_or("")));
  if (r.empty() && c.empty()) return std::nullopt;
  RecordJson body = RecordJson::object();
  if (!r.empty()) body["reason"] = r;
  if (!c.empty()) body["comment"] = c;
  return body;
}

}  // namespace quelvo
