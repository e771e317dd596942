/*
 * Fetches the trial offer for the current account, remembers a deferral of it, and converts offers
 * to and from JSON. Both loaders share one routine that checks the access token and account data
 * before asking the gateway. The deferral lives in process memory and is tied to the account
 * revision.
 */
#include "services/trial_welcome.h"

#include <exception>
#include <memory>
#include <string>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/checkout/checkout_account_info.h"
#include "services/install_channel.h"
#include "services/my_api/gateway_trial_offer_api.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

constexpr Logger kTrialWelcomeLog("TRIAL");

std::optional<int64_t>& trialWelcomeDeferredRevision() {
  static std::optional<int64_t> revision;
  return revision;
}

Task<std::optional<TrialOffer>> trialWelcomeLoad(std::optional<int> termMonths, bool window) {
  if (!MyAPI::_accessToken()) co_return std::nullopt;
  auto channel = InstallChannelService::current();
  (void)co_await channel;
  auto reading = checkoutAccountInfo(kTrialWelcomeAccountWait, kTrialWelcomeLog, "the trial offer");
  const std::optional<AccountInfo> info = co_await reading;
  // Missing account data does not rule the offer out; the gateway decides then. Known data must
  // allow a trial at checkout and, for the window, the offer window as well.
  if (info && (!info->trialAtCheckout || (window && !info->trialOfferWindow)))
    co_return std::nullopt;
  // The window asks with 0, the same value as when no term is given.
  auto asking = GatewayTrialOfferApi::gatewayTrialOffer(window ? 0 : termMonths.value_or(0));
  std::optional<GatewayTrialOffer> gateway = co_await asking;
  // Spawned so that the offer does not wait for telemetry; it runs even when the gateway has no
  // offer.
  spawn(TrialOfferAnalytics::flush(), "trial offer telemetry");
  if (!gateway) co_return std::nullopt;
  co_return TrialOffer(std::make_shared<const GatewayTrialOffer>(std::move(*gateway)),
                       info ? upperCodeText(info->checkoutCountry) : std::string());
}

}  // namespace

Task<std::optional<TrialOffer>> TrialWelcome::loadOffer(std::optional<int> termMonths) {
  return trialWelcomeLoad(termMonths, false);
}

Task<std::optional<TrialOffer>> TrialWelcome::loadWindowOffer() {
  return trialWelcomeLoad(std::nullopt, true);
}

void TrialWelcome::markDeferred() {
  // Storing the revision instead of a flag lets the deferral lapse by itself: deferred at revision
  // 4, it no longer holds at 5.
  trialWelcomeDeferredRevision() = MyAPI::accountRevision().value();
}

bool TrialWelcome::deferred() {
  const auto& revision = trialWelcomeDeferredRevision();
  return revision && *revision == MyAPI::accountRevision().value();
}

void TrialWelcome::resetForTest() { trialWelcomeDeferredRevision().reset(); }

nlohmann::json trialOfferJson(const TrialOffer& offer) {
  nlohmann::json out = offer.offer()->toJson();
  // The country sits beside the gateway's own fields, so trialOfferFromJson() can read both from
  // one object.
  out["checkout_country"] = offer.checkoutCountry();
  return out;
}

std::optional<TrialOffer> trialOfferFromJson(const nlohmann::json& value) {
  auto gateway = GatewayTrialOffer::fromJson(value);
  if (!gateway) return std::nullopt;
  // A missing or non-text country stays empty and does not reject the offer.
  std::string country;
  if (const auto it = value.find("checkout_country"); it != value.end() && it->is_string())
    country = upperCodeText(it->get<std::string>());
  return TrialOffer(std::make_shared<const GatewayTrialOffer>(std::move(*gateway)),
                    std::move(country));
}

}  // namespace quelvo
