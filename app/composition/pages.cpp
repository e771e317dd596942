/*
 * Keeps the process's single page registry and fills it from the modules' install functions. The
 * first call of pages() creates the registry in its process slot and runs installPages over it;
 * later calls return the same object. Emptying the slot makes the next call build and register
 * everything again.
 */
#include "composition/pages.h"

#include <memory>

#include "composition/oskel_wiring.h"
#include "composition/purchase_entry_wiring.h"
#include "features/autofix/autofix_page.h"
#include "features/nopay/checkout/nopay_yours_page.h"
#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/settings/nopay_best_location_page.h"
#include "features/nopay/settings/nopay_server_settings_page.h"
#include "features/pair_entry/entry_choice_page.h"
#include "pages/announcements_page.h"
#include "pages/business/business_page.h"
#include "pages/change_ip_pick_dialog.h"
#include "pages/change_location/change_location_page.h"
#include "pages/connection_check_page.h"
#include "pages/free_vpn_page/free_vpn_page_wiring.h"
#include "pages/gifts/gift_wiring.h"
#include "pages/home/view/trial_welcome.h"
#include "pages/past_due_sheet.h"
#include "pages/payment_history/oskel_transactions_page.h"
#include "pages/purchase/subscription_page.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "pages/reset_password_page.h"
#include "pages/service_history_page/service_history_page.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/sharing/sharing_wiring.h"
#include "pages/split/location_split_page.h"
#include "pages/support_page.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"

namespace quelvo {
// The parameter hides the function pages() inside this body, so the installers receive the
// registry being filled, whoever owns it.
void installPages(PageRegistry& pages) {
  installSettingsPages(pages);
  installBusinessPages(pages);
  installSharingPages(pages);
  installPurchasePages(pages);
  installPurchaseEntryPages(pages);
  installChangeLocationPages(pages);
  installTrialWelcomePages(pages);
  installLocationSplitPages(pages);
  installResetPasswordPages(pages);
  installInboxPages(pages);
  installServiceRenewalPages(pages);
  installSupportPages(pages);
  installConnectionCheckPages(pages);
  installAutofixPages(pages);
  installGiftPages(pages);
  installRecurringSubscriptionPages(pages);
  installPastDuePages(pages);
  installChangeIpPickPages(pages);
  installServiceHistoryPages(pages);
  installFreeVpnPages(pages);
  installPaymentHistoryPages(pages);
  installPairEntryPages(pages);
  installNopaySettingsPages(pages);
  installNopayBestLocationPages(pages);
  installNopayPickingPages(pages);
  installNopayEndedPages(pages);
  installNopayQuizPages(pages);
  installNopayYoursPages(pages);
  installNopayGatePages(pages);
  installNopayTestDrivePages(pages);
  // After the settings' pages: the assistant's split tunneling screen is their route.
  installOskelPages(pages);
}

// The slot is held by reference, so the registry stored through it is the one later calls find.
PageRegistry& pages() {
  auto& r = processSlot<PageRegistry>();
  if (!r) {
    // The slot is filled before the installers run. An installer that itself called pages() would
    // get this registry, still partly filled, and not start a second installation.
    r = std::make_unique<PageRegistry>();
    installPages(*r);
  }
  return *r;
}

// Destroys the registry, so a reference obtained from pages() before this must not be used
// afterwards.
void PageRegistry::resetForTest() { processSlot<PageRegistry>().reset(); }

}  // namespace quelvo
