#pragma once
// The web-gateway trial offer of a signed-in account, for checkout and for the home screen's
// full-screen welcome, and the in-memory note that the user put the welcome off for this account.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/task.h"
#include "services/my_purch/trial_offer.h"

namespace quelvo {

// How long the offer waits for the account information before it goes on without it.
inline constexpr auto kTrialWelcomeAccountWait = std::chrono::seconds(6);

class TrialWelcome {
 public:
  // The checkout's offer (none: no trial); termMonths picks the term when the checkout has one.
  static Task<std::optional<TrialOffer>> loadOffer(std::optional<int> termMonths = std::nullopt);
  // The home screen's offer: also obeys the account's offer-window switch; never asks for a term.
  static Task<std::optional<TrialOffer>> loadWindowOffer();

  // Remembers the current account revision as deferred; any later revision ends it.
  static void markDeferred();
  static bool deferred();

  static void resetForTest();
};

// The offer as the home screen keeps it: the backend's form with "checkout_country".
nlohmann::json trialOfferJson(const TrialOffer& offer);
// Reads trialOfferJson back; none unless it is an eligible offer.
std::optional<TrialOffer> trialOfferFromJson(const nlohmann::json& value);

}  // namespace quelvo
