#pragma once
// An inline error text that reports, once per text and origin, that the error was really seen:
// while its origin (the account state the error arose in) is still current and the page does not
// say the error went away. Without an origin, or silent inside a notice that reports itself, it
// is plain text.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/notice_origin.h"
#include "widgets/text.h"

namespace quelvo {

struct ErrorNoticeTextOptions {
  std::string text;
  TextOptions textOptions;
  std::optional<NoticeOrigin> origin;
  // Whether the error still applies; no callback or no answer counts as true.
  std::function<std::optional<bool>()> isCurrent;
  bool silent = false;
  std::string reason = "visible_error_text";
};

Widget ErrorNoticeText(ErrorNoticeTextOptions options);

}  // namespace quelvo
