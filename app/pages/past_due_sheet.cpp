/*
 * Builds the past-due payment sheet and registers its route, whose buttons pop it with a choice
 * and the way it was made. The arguments decide whether rebinding and paying once get a handler.
 */
#include "pages/past_due_sheet.h"

#include <any>

#include "services/past_due/past_due_sheet_options.h"
#include "widgets/builders.h"
#include "widgets/checkout/past_due_payment_sheet.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

Widget pastDueSheet(const PastDueSheetArgs& args) {
  return Builder([args](BuildContext& context) {
    NavigatorState* nav = navigatorOf(context);
    const auto choose = [nav](PastDueChoice choice, const char* via) {
      // Without a navigator the buttons do nothing.
      if (nav) nav->pop(std::any(PastDueSheetAnswer{.choice = choice, .via = via}));
    };
    PastDuePaymentSheetOptions o = args.sheet;
    if (args.canRebind) o.onRebind = [choose] { choose(PastDueChoice::rebind, ""); };
    if (args.canPayOnce) o.onPayOnce = [choose] { choose(PastDueChoice::payOnce, ""); };
    // Both controls mean later; via alone tells which one was used.
    o.onLater = [choose] { choose(PastDueChoice::later, "button"); };
    o.onClose = [choose] { choose(PastDueChoice::later, "close"); };
    return MakePastDuePaymentSheet(std::move(o));
  });
}

}  // namespace

void installPastDuePages(PageRegistry& pages) {
  pages.add<PastDueSheetArgs>(
      kPastDueSheetRoute, [](const PastDueSheetArgs& args) { return pastDueSheet(args); },
      PageTransition::sheet);
  // Black at 158 of 255, about 62 % opacity.
  pages.barrier(kPastDueSheetRoute, Color::argb(0x9E000000));
}

}  // namespace quelvo
