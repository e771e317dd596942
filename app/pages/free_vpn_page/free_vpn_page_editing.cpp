// How the free page's controls edit the route: the home country, the exit, the entry with its
// switch, split routing with its presets and rules; and the route's label.
#include <algorithm>
#include <utility>

#include "localization/ascii_trim.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"

namespace quelvo {

namespace {

bool freeEditRuleTargets(const nlohmann::json& rule, int64_t cityId) {
  const auto dest = rule.find("destination_city_id");
  return dest != rule.end() && dest->is_number_integer() && dest->get<int64_t>() == cityId;
}

}  // namespace

std::optional<std::string> FreeVpnPageState::_savedRouteLabel() const {
  std::string out;
  for (int64_t id : _cityIds) {
    const FreeVpnLocation* l = _location(id);
    if (!l) continue;
    const std::string label = trimAscii(l->label);
    if (label.empty()) continue;
    out += (out.empty() ? "" : " — ") + label;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string FreeVpnPageState::_presetName(const TrafficPreset& preset) {
  return preset.localizedName(canonicalLanguageCode(Translations::language()));
}

std::vector<TrafficPreset> FreeVpnPageState::_offeredPresets() const {
  std::vector<TrafficPreset> out;
  const std::string home = _policy ? "country:" + _policy->countryCode : std::string();
  for (const auto& p : _presets) {
    if (!home.empty() && p.id == home) continue;
    const bool used = std::any_of(_rules.begin(), _rules.end(), [&](const nlohmann::json& r) {
      const auto id = r.find("preset_id");
      return id != r.end() && id->is_string() && id->get<std::string>() == p.id;
    });
    if (!used) out.push_back(p);
  }
  return out;
}

std::string FreeVpnPageState::_ruleLabel(const nlohmann::json& rule) const {
  const auto id = rule.find("preset_id");
  if (id != rule.end() && id->is_string()) {
    for (const auto& p : _presets)
      if (p.id == id->get<std::string>()) return _presetName(p);
    return id->get<std::string>();
  }
  std::string out;
  const auto domains = rule.find("domains");
  if (domains != rule.end() && domains->is_array())
    for (const auto& d : *domains)
      if (d.is_string()) out += (out.empty() ? "" : ", ") + d.get<std::string>();
  return out;
}

void FreeVpnPageState::_clearSplit() {
  _splitEnabled = false;
  _domains.clear();
  _rules.clear();
}

void FreeVpnPageState::_chooseDirectCountry(const std::string& countryCode) {
  if (!_capabilities) return;
  for (const auto& p : _directPolicies()) {
    if (p.countryCode != countryCode) continue;
    setState([&] {
      _policy = p;
      if (!_cityIds.empty() && !validExit()) {
        _cityIds.clear();
        _entryCityId = 0;
        _applyRecommendations();
      }
    });
    return;
  }
}

void FreeVpnPageState::_chooseExit(int64_t cityId) {
  setState([&] {
    const int64_t entry = _entryCityId;
    _cityIds.clear();
    if (entry == cityId) {
      _entryCityId = 0;
      // A one-city route carries no split rules, and the editor for them is gone.
      _clearSplit();
    } else if (entry != 0) {
      _cityIds.push_back(entry);
    }
    _cityIds.push_back(cityId);
  });
}

void FreeVpnPageState::_setEntryEnabled(bool on) {
  setState([&] {
    if (!on) {
      _entryCityId = 0;
      if (!_cityIds.empty()) _cityIds = {_cityIds.back()};
      _clearSplit();
      return;
    }
    const std::optional<int64_t> exit =
        _cityIds.empty() ? std::nullopt : std::optional<int64_t>(_cityIds.back());
    const FreeVpnLocation* first = nullptr;
    const FreeVpnLocation* home = nullptr;
    for (const auto& l : _locations) {
      if (!l.available || (exit && l.cityId == *exit)) continue;
      if (!first) first = &l;
      if (!home && _policy && l.countryCode == _policy->countryCode) home = &l;
    }
    const FreeVpnLocation* entry = home ? home : first;
    if (!entry) return;
    _entryCityId = entry->cityId;
    if (exit) _cityIds = {entry->cityId, *exit};
  });
}

void FreeVpnPageState::_chooseEntry(int64_t cityId) {
  setState([&] {
    const int64_t old = _entryCityId;
    _entryCityId = cityId;
    if (cityId != 0) {
      for (auto& rule : _rules)
        if (freeEditRuleTargets(rule, old)) rule["destination_city_id"] = cityId;
    } else {
      _splitEnabled = false;
      _domains.clear();
      std::erase_if(_rules, [&](const nlohmann::json& r) { return freeEditRuleTargets(r, old); });
    }
    if (_cityIds.empty()) return;
    const int64_t exit = _cityIds.back();
    _cityIds.clear();
    if (cityId != 0 && cityId != exit) _cityIds.push_back(cityId);
    _cityIds.push_back(exit);
  });
}

void FreeVpnPageState::_setSplit(bool on) {
  setState([&] {
    if (on)
      _splitEnabled = true;
    else
      _clearSplit();
  });
}

void FreeVpnPageState::_addPreset(const std::string& presetId) {
  if (_cityIds.size() != 2) return;
  setState([&] {
    _rules.push_back({{"preset_id", presetId}, {"destination_city_id", _cityIds.front()}});
  });
}

void FreeVpnPageState::_removeRule(size_t index) {
  if (index >= _rules.size()) return;
  setState([&] { _rules.erase(_rules.begin() + static_cast<std::ptrdiff_t>(index)); });
}

}  // namespace quelvo
