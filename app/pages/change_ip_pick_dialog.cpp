/*
 * Registers the dialog route and builds its page, one button for each label. A tap closes the
 * dialog with the position of its label, so whoever opens it must keep its services in the order
 * of the labels.
 */
#include "pages/change_ip_pick_dialog.h"

#include <any>

#include "localization/translations.h"
#include "services/change_ip_link_action.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

Widget changeIpPickDialog(const ChangeIpPickArgs& args) {
  // The labels are captured by copy because the builder can run after the args reference has
  // ended.
  return Builder([labels = args.labels](BuildContext& context) {
    NavigatorState* nav = navigatorOf(context);
    Widgets options;
    for (size_t i = 0; i < labels.size(); ++i) {
      options.push_back(TextButton({.key = Key("change-ip-pick-" + std::to_string(i)),
                                    .label = labels[i],
                                    .onPressed =
                                        [nav, i] {
                                          // The result is boxed as size_t and must be read back as
                                          // that type. The second label gives 1; without a
                                          // navigator the tap does nothing.
                                          if (nav) nav->pop(std::any(i));
                                        },
                                    .expand = true}));
    }
    return AlertDialog(
        {.key = Key("change-ip-pick-dialog"),
         .title = tr("change_ip_pick_service"),
         .content = Column(std::move(options), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min})});
  });
}

}  // namespace

void installChangeIpPickPages(PageRegistry& pages) {
  pages.add<ChangeIpPickArgs>(
      kChangeIpPickDialogRoute,
      [](const ChangeIpPickArgs& args) { return changeIpPickDialog(args); },
      PageTransition::dialog);
}

}  // namespace quelvo
