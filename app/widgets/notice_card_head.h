#pragma once
// The head of a dismissible home notice card (the operation card, the auto-fix card): a badge,
// the title and detail texts beside it and the close button at the end.
#include <functional>
#include <string>

#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr Color kNoticeCardMuted = app_colors::cardBodyText;

// Semi-bold white 15, two lines at the most.
Widget NoticeCardTitle(const std::string& text, Key key);
// Muted 13, three lines at the most.
Widget NoticeCardDetail(const std::string& text, Key key);

struct NoticeCardHeadParts {
  Widget badge;
  Widgets texts;
  std::function<void()> onDismiss;
  Key dismissKey;  // on the close button's inner button
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
};
Widget NoticeCardHead(NoticeCardHeadParts parts);

}  // namespace quelvo
