/*
 * Reads the split presets, keeps those for a country and hands out a sorted copy. The cache is
 * filled only after a complete read, so a failed one leaves it unset and the next call asks again.
 * A successful read that yields no country is kept like any other.
 */
#include "pages/change_location/rule_countries_cache.h"

#include <algorithm>
#include <regex>

#include "foundation/log.h"
#include "models/location_split_config.h"
#include "services/my_api/location_split_api.h"

namespace quelvo {

namespace {
constexpr Logger kRuleCountriesLog("ChangeLocationBest");
}  // namespace

Task<std::vector<RuleCountry>> RuleCountriesCache::load(AccountRequestScope scope,
                                                        std::string language,
                                                        std::function<bool()> current) {
  if (countries_) co_return *countries_;
  std::vector<RuleCountry> list;
  try {
    auto asking = LocationSplitApi::locationSplitRequest("/presets", scope, current);
    const nlohmann::json reply = co_await asking;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_array()) co_return std::vector<RuleCountry>{};
    static const std::regex kCountryPreset("^country:[A-Z]{2}$");
    for (const auto& item : *data) {
      // One item that is not an object discards the whole reply, whereas a preset with another
      // kind of id is merely skipped.
      if (!item.is_object()) co_return std::vector<RuleCountry>{};
      const TrafficPreset preset = TrafficPreset::fromJson(RecordJson(item));
      if (!std::regex_match(preset.id, kCountryPreset)) continue;
      auto named = preset.names.find(language);
      // The prefix is 8 characters long, so "country:DE" gives "DE"; the match above guarantees
      // those two letters.
      list.push_back(
          {preset.id.substr(8), named != preset.names.end() ? named->second : preset.name});
    }
  } catch (const std::exception& e) {
    kRuleCountriesLog.info("rule countries unavailable: {}", e.what());
    co_return std::vector<RuleCountry>{};
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const RuleCountry& x, const RuleCountry& y) { return x.name < y.name; });
  // `current` holds the page alive: only then is this cache still there.
  if (!current()) co_return std::vector<RuleCountry>{};
  countries_ = list;
  co_return list;
}

}  // namespace quelvo
