/*
 * Builds the widgets of a notice card's head: a white title and a muted detail, each cut with an
 * ellipsis past its line limit, and a row that joins badge, texts and close button.
 */
#include "widgets/notice_card/notice_card_head.h"

#include "widgets/buttons/card_close_button.h"
#include "widgets/text.h"

namespace quelvo {

Widget noticeCardTitle(std::string text, Key key) {
  return Text(std::move(text),
              {.key = std::move(key),
               .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
               .maxLines = 2,
               .overflow = TextOverflow::ellipsis});
}

Widget noticeCardDetail(std::string text, Key key) {
  return Text(std::move(text), {.key = std::move(key),
                                .style = {.size = 13.0, .color = kNoticeCardMuted},
                                .maxLines = 3,
                                .overflow = TextOverflow::ellipsis});
}

Widget NoticeCardHead(NoticeCardHeadOptions o) {
  // Expanded gives the texts the width left by the badge, gaps and button, so a long title wraps
  // or is cut and the close button stays at the end.
  return Row({std::move(o.badge), SizedBox(12, 0),
              Expanded(Column(std::move(o.texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min})),
              SizedBox(6, 0),
              CardCloseButton({.onPressed = std::move(o.onDismiss),
                               .size = 28,
                               .buttonKey = std::move(o.dismissKey)})},
             {.crossAxisAlignment = o.crossAxisAlignment});
}

}  // namespace quelvo
