#pragma once
// The body of a cancel request made of the user's reason and comment.
#include <optional>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace quelvo {

inline constexpr size_t kCancelCommentLimitBytes = 500;

// The cancel dialog's answer: the reason, the trimmed comment, and at most one offer taken in
// place of the cancellation (neither: the user confirmed it).
struct CancelReasonChoice {
  std::string reason;
  std::string comment;
  bool wantsHelp = false;
  bool wantsCheck = false;
  bool operator==(const CancelReasonChoice&) const = default;
};

// The text cut to at most 500 bytes of UTF-8, never inside a character.
std::string truncateUtf8(std::string_view text);

// The length of UTF-8 text in UTF-16 code units, as the backend counts its text limits: two for a
// character beyond the basic plane, one for any other (a stray byte counts as one).
size_t utf16CodeUnits(std::string_view text);

// {"reason", "comment"} with the empty ones left out; none when both are empty.
std::optional<RecordJson> cancelReasonBody(const std::optional<std::string>& reason,
                                           const std::optional<std::string>& comment);

}  // namespace quelvo
