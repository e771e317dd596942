/*
 * Chooses between three sources of an owner. The confirmed one is a single process-wide record
 * that noteTrialOfferOwner replaces whole and trialAnalyticsOwner reads.
 */
#include "services/my_api/trial_analytics_owner.h"

#include "services/my_api/gateway_trial_offer_api.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {
struct Confirmed {
  std::string owner;
  int64_t revision = -1;
};
Confirmed& confirmed() {
  static Confirmed c;
  return c;
}
}  // namespace

std::optional<std::string> trialAnalyticsOwner() {
  if (!MyAPI::_accessToken()) return std::nullopt;
  if (auto offer = GatewayTrialOfferApi::trialOfferOwner(); offer && !offer->clientId.empty())
    return offer->clientId;
  const auto& c = confirmed();
  // A note made at revision 4 stops counting once the account revision is 5, so an earlier
  // account's answer names nobody.
  if (!c.owner.empty() && c.revision == MyAPI::accountRevision().value()) return c.owner;
  std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  if (!owner.empty()) return owner;
  return std::nullopt;
}

void noteTrialOfferOwner(std::string owner, int64_t accountRevision) {
  confirmed() = Confirmed{std::move(owner), accountRevision};
}

void resetTrialOfferOwnerForTest() { confirmed() = Confirmed{}; }

}  // namespace quelvo
