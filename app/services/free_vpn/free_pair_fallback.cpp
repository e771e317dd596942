#include "services/free_vpn/free_pair_fallback.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

constexpr Logger kFreePairLog("FreePair");

constexpr std::array kFreePairTunnelReasons = {
    "carrier_timeout", "carrier_closed",  "carrier_socket",   "start_timeout",
    "timeout",         "kestrix_timeout", "node_unreachable", "carrier"};
constexpr std::array kFreePairRuCodes = {"ovb1", "kaz1", "led1", "mow1", "mow2",
                                         "ovb",  "kaz",  "led",  "mow"};
constexpr std::array kFreePairIrCodes = {"ist1", "dxb1", "hel1", "fra1",
                                         "ist",  "dxb",  "hel",  "fra"};
constexpr std::array kFreePairIrCountries = {"TR", "AE", "FI", "DE"};

bool freePairHasFallback(const std::string& country) { return country == "RU" || country == "IR"; }

std::vector<std::string_view> freePairCodesOf(const std::string& country) {
  if (country == "RU") return {kFreePairRuCodes.begin(), kFreePairRuCodes.end()};
  if (country == "IR") return {kFreePairIrCodes.begin(), kFreePairIrCodes.end()};
  return {};
}

bool freePairIsTunnelReason(std::string_view code) {
  return std::find(kFreePairTunnelReasons.begin(), kFreePairTunnelReasons.end(), code) !=
         kFreePairTunnelReasons.end();
}

const Regex& freePairTokenPattern() {
  static const Regex pattern = *Regex::compile("^([a-z][a-z0-9_]{2,47})(?=$|[:\\s(])");
  return pattern;
}

std::string freePairOwnerNow() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// "city_ids" of one or two integers, none otherwise.
std::optional<std::vector<int64_t>> freePairCityIds(const nlohmann::json* value) {
  if (!value || !value->is_array() || value->empty() || value->size() > 2) return std::nullopt;
  std::vector<int64_t> ids;
  for (const auto& v : *value) {
    if (!v.is_number_integer()) return std::nullopt;
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
    ids.push_back(v.get<int64_t>());
  }
  return ids;
}

struct FreePairSources {
  FreeVpnCapabilities capabilities;
  nlohmann::json config;
};

Task<std::optional<FreePairSources>> freePairSources(AccountRequestScope scope, OwnerTest test) {
  if (auto snapshot = FreeVpnConnection::recentSavedSnapshot())
    co_return FreePairSources{std::move(snapshot->capabilities), std::move(snapshot->config)};
  const auto reading = FreeVpnApi::freeVpnRequest("config", scope, test);
  const auto asking = FreeVpnApi::freeVpnRequest("capabilities", scope, test);
  const auto config = co_await reading;
  const auto capabilities = co_await asking;
  if (!test().value_or(false)) co_return std::nullopt;
  if (!config.isSuccess() || !capabilities.isSuccess() || !capabilities.value())
    co_return std::nullopt;
  auto parsed = FreeVpnCapabilities::fromJson(*capabilities.value());
  if (!parsed) co_return std::nullopt;
  nlohmann::json saved = config.value() ? *config.value() : nlohmann::json::object();
  co_return FreePairSources{std::move(*parsed), std::move(saved)};
}

Task<std::optional<FreePairPlan>> freePairPlan(FreePairFallback::IsCurrent isCurrent) {
  if (!isCurrent() || !MyAPI::auth()) co_return std::nullopt;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto current = [scope, isCurrent] {
    return scope.isCurrent() && MyAPI::auth() && isCurrent();
  };
  const OwnerTest test = [current]() -> std::optional<bool> { return current(); };
  const auto reading = freePairSources(scope, test);
  const std::optional<FreePairSources> sources = co_await reading;
  if (!sources) co_return std::nullopt;

  const nlohmann::json& config = withinJsonDepth(sources->config);
  if (!config.is_object()) co_return std::nullopt;
  const auto cityIds = freePairCityIds(jsonMember(config, "city_ids"));
  const nlohmann::json* country = jsonMember(config, "domestic_country_code");
  const std::string countryCode =
      country && country->is_string() ? country->get<std::string>() : std::string();
  std::vector<nlohmann::json> splitRules;
  const nlohmann::json* rules = jsonMember(config, "split_rules");
  if (rules && !rules->is_null()) {
    if (!rules->is_array()) co_return std::nullopt;
    for (const auto& r : *rules) {
      if (!r.is_object()) co_return std::nullopt;
      splitRules.push_back(r);
    }
  }
  if (!cityIds || !freePairHasFallback(countryCode) || !sources->capabilities.ready())
    co_return std::nullopt;
  const auto policy = sources->capabilities.policyFor(countryCode);
  if (!policy) co_return std::nullopt;
  const int64_t exit = cityIds->back();

  const auto listing = FreeVpnApi::freeVpnRequest("locations", scope, test);
  const auto marking = cityIds->size() == 1
                           ? FreePairFallback::isExplicitSingle(freePairOwnerNow(), exit)
                           : readyTask(false);
  const auto locations = co_await listing;
  const bool explicitSingle = co_await marking;
  if (!current() || !locations.isSuccess()) co_return std::nullopt;
  static const nlohmann::json kFreePairNoList;
  const nlohmann::json* list =
      locations.value() ? jsonMember(*locations.value(), "locations") : nullptr;
  const auto pair =
      FreePairFallback::pairFor(&sources->capabilities, *cityIds, countryCode,
                                FreeVpnLocation::listFromJson(list ? *list : kFreePairNoList, {}));
  if (!pair) co_return std::nullopt;
  co_return FreePairPlan{exit, *pair, *policy, std::move(splitRules), explicitSingle};
}

}  // namespace

Task<std::optional<bool>> FreePairFallback::retryOnHome(std::optional<std::string> failureText,
                                                        IsCurrent isCurrent,
                                                        std::function<Task<bool>()> reconnect) {
  if (!isTunnelFailure(failureText)) co_return std::nullopt;
  const auto planning = planFromSaved(isCurrent);
  const std::optional<FreePairPlan> plan = co_await planning;
  if (!plan || !isCurrent()) co_return std::nullopt;
  const std::string reason = reasonCode(failureText);
  FreeVpnConnection::useRouteOnNextAllocate(plan->cityIds, plan->exitCityId);
  bool connected = false;
  try {
    const auto reconnecting = reconnect();
    connected = co_await reconnecting;
  } catch (...) {
    FreeVpnConnection::clearRouteOverride();
    throw;
  }
  FreeVpnConnection::clearRouteOverride();
  if (connected && !plan->explicitSingle) {
    const auto saving = persist(*plan);
    const bool persisted = co_await saving;
    track(free_events::kPlacementHome, true, false, persisted, reason);
  } else {
    track(free_events::kPlacementHome, connected, plan->explicitSingle, false, reason);
  }
  co_return connected;
}

Task<std::optional<FreePairPlan>> FreePairFallback::planFromSaved(IsCurrent isCurrent) {
  try {
    const auto planning = freePairPlan(std::move(isCurrent));
    co_return co_await planning;
  } catch (const std::exception& e) {
    kFreePairLog.warn("no plan: {}", e.what());
  }
  co_return std::nullopt;
}

std::optional<FreePairFallback::CityIds> FreePairFallback::pairFor(
    const FreeVpnCapabilities* capabilities, const CityIds& cityIds, const std::string& countryCode,
    const std::vector<FreeVpnLocation>& locations) {
  if (cityIds.empty() || cityIds.size() > 2 || !freePairHasFallback(countryCode))
    return std::nullopt;
  const std::optional<int64_t> entry =
      cityIds.size() == 2 ? std::optional<int64_t>(cityIds.front()) : std::nullopt;
  const int64_t exit = cityIds.back();
  const auto exitAt = std::find_if(locations.begin(), locations.end(),
                                   [&](const FreeVpnLocation& l) { return l.cityId == exit; });
  if (exitAt == locations.end() || exitAt->countryCode.empty() ||
      exitAt->countryCode == countryCode)
    return std::nullopt;
  const std::optional<int64_t> recommended =
      capabilities ? capabilities->recommendedEntryCityId : std::nullopt;
  const bool useRecommended = recommended && recommended != entry;
  auto codeOf = [](const FreeVpnLocation& l) { return lowerAscii(l.cityCode.value_or("")); };
  auto pairWith = [exit](int64_t e) { return CityIds{e, exit}; };

  std::vector<const FreeVpnLocation*> domestic, others;
  for (const auto& l : locations) {
    if (!l.available || l.cityId == exit || (entry && l.cityId == *entry)) continue;
    others.push_back(&l);
    if (l.countryCode == countryCode) domestic.push_back(&l);
  }
  const auto codes = freePairCodesOf(countryCode);
  if (!domestic.empty()) {
    if (useRecommended) {
      for (const auto* l : domestic)
        if (l->cityId == *recommended) return pairWith(l->cityId);
    }
    if (entry) {
      for (const auto code : codes)
        for (const auto* l : domestic)
          if (codeOf(*l) == code) return pairWith(l->cityId);
    }
    return pairWith(domestic.front()->cityId);
  }
  if (others.empty()) return std::nullopt;
  if (useRecommended) {
    for (const auto* l : others)
      if (l->cityId == *recommended) return pairWith(l->cityId);
  }
  for (const auto code : codes) {
    for (const auto* l : others)
      if (codeOf(*l) == code || lowerAscii(l->label).starts_with(code)) return pairWith(l->cityId);
  }
  if (countryCode == "IR") {
    for (const auto* l : others)
      if (std::find(kFreePairIrCountries.begin(), kFreePairIrCountries.end(), l->countryCode) !=
          kFreePairIrCountries.end())
        return pairWith(l->cityId);
  }
  return std::nullopt;
}

Task<bool> FreePairFallback::persist(FreePairPlan plan) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto saving =
      FreeVpnConnection::saveConfiguration(plan.cityIds, plan.policy, plan.splitRules, scope,
                                           [scope] { return scope.isCurrent() && MyAPI::auth(); });
  const bool saved = co_await saving;
  if (saved) {
    const auto remembering = rememberChoice(plan.cityIds, true, freePairOwnerNow());
    co_await remembering;
  }
  co_return saved;
}

Task<void> FreePairFallback::rememberChoice(CityIds cityIds, bool isExplicit, std::string owner) {
  if (owner.empty()) co_return;
  const std::string key = kFreeSingleExplicitPrefix + owner;
  try {
    const auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!prefs) co_return;
    if (cityIds.size() == 1 && isExplicit) {
      const auto writing = prefs->setInt(key, cityIds.front());
      (void)co_await writing;
    } else {
      const auto removing = prefs->remove(key);
      (void)co_await removing;
    }
  } catch (const std::exception& e) {
    kFreePairLog.warn("marker not stored: {}", e.what());
  }
}

Task<bool> FreePairFallback::isExplicitSingle(std::string owner, int64_t cityId) {
  if (owner.empty()) co_return false;
  try {
    const auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!prefs) co_return false;
    const auto held = prefs->getInt(kFreeSingleExplicitPrefix + owner);
    co_return held&&* held == cityId;
  } catch (const std::exception&) {
  }
  co_return false;
}

bool FreePairFallback::isTunnelFailure(const std::optional<std::string>& failureText) {
  if (!failureText || failureText->empty()) return false;
  if (failureText->starts_with("free_error:")) return false;
  return freePairIsTunnelReason(reasonCode(failureText));
}

std::string FreePairFallback::reasonCode(const std::optional<std::string>& failureText) {
  const std::string text = trimAscii(failureText.value_or(""));
  if (text.empty()) return "other";
  const std::string code = KestrixAttemptFacts::errorCode(text);
  if (code != "other") return code;
  std::string lower = lowerAscii(text);
  if (lower.starts_with("connect."))
    lower.erase(0, 8);
  else if (lower.starts_with("error:"))
    lower.erase(0, 6);
  if (lower == "kestrix_carrier") return "carrier";
  const auto match = freePairTokenPattern().match(lower);
  if (!match) return code;
  const std::string token = match->group(1);
  return freePairIsTunnelReason(token) ? token : code;
}

void FreePairFallback::track(const std::string& placement, bool connected, bool explicitSingle,
                             bool persisted, const std::string& after) {
  TelemetryProps props = TelemetryProps::object();
  props["placement"] = placement;
  props["route_points"] = 2;
  props["auto_pair_fallback"] = true;
  props["outcome"] = connected ? "connected" : "failed";
  props["persisted"] = persisted;
  props["explicit_single"] = explicitSingle;
  props["after"] = after;
  FreeAnalytics::track(free_events::kConnectAttempt, std::move(props));
}

}  // namespace quelvo
