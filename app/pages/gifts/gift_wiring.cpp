/*
 * Registers the four gift pages by route and, separately, installs the builder of the home gift
 * button. The two meet in the page registry, where the button looks for the gifts page.
 */
#include "pages/gifts/gift_wiring.h"

#include "features/gift/gift_purchase_page.h"
#include "features/gift/gift_ready_page.h"
#include "features/gift/gift_redeem_page.h"
#include "features/gift/gifts_page.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/settings/settings_seams.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"

namespace quelvo {

void installGiftPages(PageRegistry& pages) {
  pages.add(kGiftsPageRoute, [] { return MakeGiftsPage(); });
  pages.add<GiftRedeemArgs>(
      kGiftRedeemRoute, [](const GiftRedeemArgs& args) { return MakeGiftRedeemPage(args.code); });
  pages.add<GiftReadyArgs>(kGiftReadyPageRoute, [](const GiftReadyArgs& args) {
    return MakeGiftReadyPage(args.gift, args.justPaid);
  });
  pages.add<GiftPurchaseArgs>(kGiftPurchasePageRoute, [](const GiftPurchaseArgs& args) {
    return MakeGiftPurchasePage(args);
  });
}

void installGiftNeighbours() {
  homeViewSeams().giftButton.install([]() -> Widget {
    // Checked when the button is built, not at install, so the two install calls may come in
    // either order.
    if (!pages().has(kGiftsPageRoute)) return Widget();
    return GiftHomeButton();
  });
}

}  // namespace quelvo
