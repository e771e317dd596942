// The process-wide state of the account calls: the seams, the services observer and partial
// flag, the trial offer's owner and the premium protocol's port maps.
#include "services/my_api/account_api_state.h"

#include "services/my_api/account_api.h"

namespace quelvo {

AccountApiState& accountApiState() {
  static AccountApiState state;
  return state;
}

AccountSwitchHooks& AccountApi::switchHooks() { return accountApiState().switches; }
ServicesHooks& AccountApi::servicesHooks() { return accountApiState().services; }
void AccountApi::resetForTest() { accountApiState() = AccountApiState{}; }

bool AccountApi::lastServicesSummaryPartial() {
  return accountApiState().lastServicesSummaryPartial;
}
void AccountApi::setActiveServicesObserver(ActiveServicesObserver observer) {
  accountApiState().activeServicesObserver = std::move(observer);
}

std::optional<TrialOfferOwner> AccountApi::trialOfferOwner() {
  const auto& owner = accountApiState().trialOfferOwner;
  if (!owner || owner->revision != MyAPI::accountRevision().value()) return std::nullopt;
  return owner;
}

std::map<std::string, std::string>& AccountApi::_kestrixPortOverrides() {
  return accountApiState().portOverrides;
}
std::map<std::string, bool>& AccountApi::_kestrixOnlyPort22() {
  return accountApiState().onlyPort22;
}

}  // namespace quelvo
