/*
 * Builds a sheet frame that is as high as its content up to a share of the window, with a fixed
 * handle above a scrolling area.
 */
#include "widgets/notification_sheet.h"

#include "widgets/checkout/checkout_colors.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {

Widget NotificationSheetWidget::build(BuildContext& context) const {
  const MediaData& media = mediaOf(context);
  const Widget handle =
      Center(Container({.width = 44.0,
                        .height = 4.0,
                        .decoration = BoxDecoration{.color = checkout_colors::muted,
                                                    .radius = BorderRadius::circular(2)}}));
  // A window 800 high caps the sheet at 720, and the bottom inset is padding within that cap.
  // Flexible with shrinkWrap lets short content keep its own height, while longer content scrolls
  // in the space the handle leaves.
  return ConstrainedBox(
      {.maxHeight = media.size.height * kNotificationSheetHeightShare,
       .child = Container(
           {.padding = EdgeInsets{.top = 10, .bottom = media.padding.bottom},
            .decoration = BoxDecoration{.color = checkout_colors::background,
                                        .radius = BorderRadius::vertical(28, 0)},
            .child = Column(
                {handle, SizedBox(0, 8),
                 Flexible(ScrollView({.padding = EdgeInsets{.left = 20, .right = 20, .bottom = 20},
                                      .child = o.child,
                                      .shrinkWrap = true}))},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min})})});
}

Widget NotificationSheet(NotificationSheetOptions options) {
  auto w = std::make_shared<NotificationSheetWidget>();
  // Copied before the options are moved from, since the widget carries the key itself.
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
