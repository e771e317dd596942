// The named recorders with fixed schemas: trial offers, purchases, screens and sign-in failures.
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"

namespace quelvo {

using namespace telemetry_detail;

// Builds the props of events with fixed keys and hands them on for recording. Screen views and
// sign-in failures are started in the background, while the purchase and trial offer recorders
// return a task and use the account signed in at the call. Two setters put optional callbacks in
// the shared state, which the recorders test before calling.
void TrialOfferAnalytics::screenView(const std::string& screen) {
  ClientDiagnostics::setScreen(screen);
  Json props;
  props["screen"] = screen;
  spawn(noteFailure(recordAnywhere("screen_view", props), "screen_view"), "telemetry record");
}

void TrialOfferAnalytics::authFailed(const std::string& name, TelemetryProps extra,
                                     const std::string& method,
                                     const std::optional<std::string>& reason) {
  // A missing reason and an empty one both become "unknown".
  std::string r = reason.value_or("");
  if (r.empty()) r = "unknown";
  // The first 80 characters, not bytes.
  size_t chars = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    // UTF-8 continuation bytes start with the bits 10, so only the other bytes begin a character.
    // The text is cut where the 81st begins: 81 two-byte letters are cut at byte 160, leaving 80
    // whole ones.
    if ((static_cast<unsigned char>(r[i]) & 0xC0) != 0x80 && chars++ == 80) {
      r.resize(i);
      break;
    }
  }
  Json props = extra.is_object() ? extra : Json::object();
  if (const auto& correlation = st().authCorrelation) {
    const Json correlated = correlation(name);
    if (correlated.is_object()) {
      // Correlation values replace the caller's extras, while method and reason are set afterwards
      // so neither source can override them.
      for (auto it = correlated.begin(); it != correlated.end(); ++it) props[it.key()] = it.value();
    }
  }
  props["method"] = method;
  props["reason"] = r;
  spawn(noteFailure(recordAnywhere(name, props), "auth failure"), "telemetry record");
}

Task<void> TrialOfferAnalytics::recordPurchase(std::string name, std::string productId,
                                               PurchaseArgs args) {
  Json props;
  props["placement"] = "checkout";
  props["product_id"] = productId;
  const auto& shared = st().sharedProduct;
  // Without an installed test every product counts as "personal".
  props["vpn_tier"] = shared && shared(productId) ? "shared" : "personal";
  if (args.detail && !args.detail->empty()) props["detail"] = *args.detail;
  if (args.reason) props["reason"] = *args.reason;
  if (args.observation) {
    for (const auto& [key, value] : args.observation->props(args.stage).items()) props[key] = value;
  }
  // Set after the observation's props, so an explicit result or duration replaces a value found
  // there.
  if (args.ok) props["ok"] = *args.ok;
  if (args.elapsedMs) props["elapsed_ms"] = *args.elapsedMs;
  co_await _enqueue(trialAnalyticsOwner(), eventEnvelope(name, std::move(props)));
}

Task<void> TrialOfferAnalytics::record(std::string name, TrialOfferFacts offer,
                                       std::string placement, std::optional<std::string> reason) {
  Json props;
  props["placement"] = placement;
  props["offer_version"] = "trial_welcome_v1";
  props["product_id"] = offer.productId;
  props["trial_days"] = offer.trialDays;
  props["term_months"] = offer.termMonths;
  props["billing"] = "gateway";
  // The route key is left out altogether for other offers.
  if (offer.cryptoOnly) props["route"] = "crypto_one_time";
  if (reason) props["reason"] = *reason;
  co_await _enqueue(trialAnalyticsOwner(), eventEnvelope(name, std::move(props)));
}

// Replaces any earlier test; an empty function removes it.
void TrialOfferAnalytics::setSharedProductTest(std::function<bool(const std::string&)> test) {
  st().sharedProduct = std::move(test);
}

// authFailed calls this with the event name at each failure and ignores a result that is not an
// object.
void TrialOfferAnalytics::setAuthCorrelation(std::function<Json(const std::string&)> props) {
  st().authCorrelation = std::move(props);
}

}  // namespace quelvo
