#include "services/links/launch_links.h"

#include "features/business/business_links.h"
#include "features/gift/gift_links.h"
#include "services/device_links.h"
#include "services/external_server_links.h"
#include "services/free_vpn/free_vpn_links.h"
#include "services/links/pending_links.h"
#include "services/promo_links.h"
#include "services/purchase_links.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"

namespace quelvo {

Task<void> offerLaunchLinks(std::vector<std::string> args, bool firstLaunch) {
  if (firstLaunch) {
    NavigatorState* ready = co_await navigatorWhenReady(oskelNavigatorKey());
    if (!ready) co_return;
  }
  for (const std::string& arg : args) {
    // A connect link is only kept pending, never claimed without the user; no later handler
    // sees it.
    if (ExternalServerLinks::payloadFromText(arg)) {
      spawn(ExternalServerLinks::consider(arg), "external server link");
      continue;
    }
    // A gift code is only kept pending; the redeem page asks the user.
    if (GiftLinks::codeFromText(arg)) {
      spawn(GiftLinks::instance().consider(arg), "gift link");
      continue;
    }
    // An invitation link only stores and announces its token; joining needs the user's consent.
    if (BusinessLinks::tokenFromUri(arg)) {
      spawn(BusinessLinks::instance().consider(arg), "company invitation link");
      continue;
    }
    // The free page's link only raises its pending flag; the shell opens the page.
    if (FreeVpnLinks::consider(arg)) continue;
    // A purchase link waits for the root; the later handlers still see the link, and a promo
    // code it carries is kept for the purchase page (the invitation, server and gift links went
    // their own way above).
    PurchaseLinks::consider(arg, "link");
    spawn(PromoLinks::consider(arg), "promo link");
    // A share invitation is only kept pending; the accept page asks the user.
    if (auto token = shareTokenFromAppLink(arg)) {
      spawn(setPendingShareToken(std::move(*token)), "share link");
      continue;
    }
    Task<bool> considering = DeviceLinks::instance().consider(arg);
    if (co_await considering) co_return;
  }
}

}  // namespace quelvo
