#pragma once
// The head of a dismissible notice card on home: a badge, the title and the lines under it, and
// the round close button.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// The colour of a notice card's detail line.
inline constexpr Color kNoticeCardMuted = Color::argb(0xFFC9D3E8);

// The title: white, semi-bold, at most two lines.
Widget noticeCardTitle(std::string text, Key key);
// The detail under the title: muted, at most three lines.
Widget noticeCardDetail(std::string text, Key key);

struct NoticeCardHeadOptions {
  Widget badge;
  Widgets texts;
  std::function<void()> onDismiss;
  Key dismissKey;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
};
Widget NoticeCardHead(NoticeCardHeadOptions options);

}  // namespace quelvo
