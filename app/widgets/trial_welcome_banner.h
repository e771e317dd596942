#pragma once
// The full-screen welcome that offers a new account the web-gateway trial (or, where only crypto
// can pay, a one-time crypto payment), and the trial texts and management link the checkout pages
// share with it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/my_purch/trial_offer.h"
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kTrialWelcomeMaxWidth = 560;
// Where the store branch manages its subscriptions.
inline constexpr const char* kTrialStoreManagementUrl =
    "https://apps.apple.com/account/subscriptions";

struct TrialWelcomeBannerOptions {
  TrialOffer offer;
  Widget extraAction;  // under the cancel text, when given
  std::function<void()> onTry, onOneTime, onLater, onClose, onShown;
};

class TrialWelcomeBanner : public StatefulWidget {
 public:
  explicit TrialWelcomeBanner(TrialWelcomeBannerOptions options) : o(std::move(options)) {}
  TrialWelcomeBannerOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "TrialWelcomeBanner"; }
};
Widget MakeTrialWelcomeBanner(TrialWelcomeBannerOptions options);

// "store_trial_then" with the offer's price text and period label.
std::string trialRenewalText(const TrialOffer& offer);
// The gateway wording with the first-charge date; without an offer the store's, date empty.
std::string trialCancelText(const TrialOffer* offer, std::string_view locale);
// Opens where the trial subscription is managed in the browser; a failed launch is ignored.
void manageTrialSubscription(const TrialOffer* offer);

}  // namespace quelvo
