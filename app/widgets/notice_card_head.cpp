/*
 * Assembles a dismissible card's head from its parts, with text helpers that fix size, colour and
 * line limit so that overlong text ends in an ellipsis.
 */
#include "widgets/notice_card_head.h"

#include <utility>

#include "widgets/buttons/card_close_button.h"

namespace quelvo {

Widget NoticeCardTitle(const std::string& text, Key key) {
  return Text(text,
              {.key = std::move(key),
               .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
               .maxLines = 2,
               .overflow = TextOverflow::ellipsis});
}

Widget NoticeCardDetail(const std::string& text, Key key) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = 13.0, .color = kNoticeCardMuted},
                     .maxLines = 3,
                     .overflow = TextOverflow::ellipsis});
}

Widget NoticeCardHead(NoticeCardHeadParts p) {
  // The close button keeps its size of 28 and the text column takes the remaining width. The
  // column is only as tall as its texts, so crossAxisAlignment decides how badge and button line
  // up with them.
  return Row({std::move(p.badge), SizedBox(12, 0),
              Expanded(Column(std::move(p.texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min})),
              SizedBox(6, 0),
              CardCloseButton({.onPressed = std::move(p.onDismiss),
                               .size = 28,
                               .buttonKey = std::move(p.dismissKey)})},
             {.crossAxisAlignment = p.crossAxisAlignment});
}

}  // namespace quelvo
