#include "widgets/inbox_mark_all_button.h"

#include <utility>

#include "widgets/announcements/inbox_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

Widget InboxMarkAllButton(InboxMarkAllButtonOptions o) {
  const bool enabled = o.hasUnread && !o.working;
  const std::string& label = o.working ? o.workingLabel : o.label;
  Widget face = Row({o.working ? Spinner({.color = Colors::white, .thickness = 2, .size = 16})
                               : Icon(app_icons::doneAll, {.size = 18, .color = Colors::white}),
                     SizedBox(8, 0),
                     Flexible(Text(label, {.style = {.size = 15, .color = Colors::white},
                                           .maxLines = 1,
                                           .overflow = TextOverflow::ellipsis}))},
                    {.mainAxisAlignment = MainAxisAlignment::center});
  auto press = o.onPressed;
  Widget button = OutlinedButton({.key = Key(kInboxMarkAllKey),
                                  .child = face,
                                  .onPressed = enabled ? press : std::function<void()>(),
                                  .foreground = Colors::white,
                                  .height = 48,
                                  .expand = true});
  return Semantics({.role = SemanticsRole::button,
                    .label = label,
                    .enabled = enabled,
                    .liveRegion = o.working,
                    .merge = true,
                    .child = ConstrainedBox({.minHeight = 48, .child = button})});
}

}  // namespace quelvo
