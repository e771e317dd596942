#include "services/my_vpn/protocols/russia_protocol_policy.h"

#include <exception>

#include "models/lenient_text.h"
#include "services/my_api/account_info_api.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

struct PolicyState {
  std::string networkCountry;
  bool loaded = false;
};

PolicyState& state() {
  static PolicyState s;
  return s;
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

Task<void> RussiaProtocolPolicy::load() {
  if (state().loaded) co_return;
  state().loaded = true;
  std::optional<std::string> stored;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs != nullptr) stored = prefs->getString(kRuProtocolPolicyCountryKey);
  } catch (const std::exception&) {
    co_return;  // the policy falls back to the interface language
  }
  if (state().networkCountry.empty()) state().networkCountry = stored.value_or("");
}

Task<void> RussiaProtocolPolicy::recordNetworkCountry(std::string countryCode) {
  const std::string country = upperAscii(trimText(countryCode));
  if (country.empty() || country == state().networkCountry) co_return;
  state().networkCountry = country;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs != nullptr) {
      Task<bool> write = prefs->setString(kRuProtocolPolicyCountryKey, country);
      (void)co_await write;
    }
  } catch (const std::exception&) {
    // Kept in memory; the next report stores it again.
  }
}

void RussiaProtocolPolicy::install() {
  AccountInfoApi::switchHooks().networkCountry = [](const std::string& country, int64_t revision) {
    if (revision != MyAPI::accountRevision().value()) return;  // a late answer for another account
    spawn(recordNetworkCountry(country), "network country");
  };
}

bool RussiaProtocolPolicy::likelyRussia(std::string_view languageCode) {
  const std::string& country = state().networkCountry;
  if (!country.empty()) return country == "RU";
  return lowerAscii(languageCode) == "ru";
}

bool RussiaProtocolPolicy::warnOnPick(std::string_view languageCode, VPNProtocolType picked,
                                      bool premiumAvailable) {
  if (picked == VPNProtocolType::quelvoKestrix || !premiumAvailable) return false;
  return likelyRussia(languageCode);
}

const std::string& RussiaProtocolPolicy::networkCountry() { return state().networkCountry; }

void RussiaProtocolPolicy::resetForTest() { state() = PolicyState{}; }

}  // namespace quelvo
