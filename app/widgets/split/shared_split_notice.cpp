/*
 * Builds a read-only card with an icon beside a title and an explanation, naming the VPN's owner
 * when one is known. It holds no state and takes no taps; its options decide just the key and the
 * wording.
 */
#include "widgets/split/shared_split_notice.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text.h"

namespace quelvo {
namespace {}  // namespace

Widget SharedSplitNotice(SharedSplitNoticeOptions o) {
  // The owner is tested for presence before it is read. An empty name counts as unnamed, since the
  // owner text would otherwise have a gap where the name belongs.
  const bool named = o.owner && !o.owner->empty();
  const std::string body =
      named ? tr("split_shared_note_owner", {{"owner", *o.owner}}) : tr("split_shared_note");
  Widget texts =
      Column({Text(tr("split_shared_title"),
                   {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}}),
              Text(body, {.style = {.size = 13, .color = SplitColors::muted}})},
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 4});
  return Container(
      {.key = !o.key.empty() ? o.key : Key("shared-split-notice"),
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = SplitColors::card,
                                   .border = BorderSide{.width = 1, .color = SplitColors::outline},
                                   .radius = BorderRadius::circular(16)},
       .child = Row({Icon(app_icons::directions, {.size = 24, .color = SplitColors::accent}),
                     Expanded(std::move(texts))},
                    {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12})});
}

}  // namespace quelvo
