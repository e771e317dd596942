// The free page's derived values and the route: the saved configuration applied, a route
// proposed, the split rules for a connect, the Russian entry city and the action problem.
#include <algorithm>
#include <regex>
#include <set>
#include <utility>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_personal_offer.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

namespace {

bool freeRouteIsMode(const std::string& mode) {
  return mode == "auto" || mode == "mow" || mode == "led" || mode == "ovb";
}

}  // namespace

std::string freeVpnNormalMode(const std::string& text) {
  const std::string mode = lowerAscii(trimAscii(text));
  return freeRouteIsMode(mode) ? mode : "";
}

// The scope is captured on the first call and then kept, so current() compares with the account in
// use at that time, not with the latest one.
const AccountRequestScope& FreeVpnPageState::accountScope() {
  if (!scope) scope = MyAPI::captureAccountRequestScope();
  return *scope;
}

bool FreeVpnPageState::current() { return mounted() && accountScope().isCurrent(); }

// alive is read before self is touched, because the test may run after the page is gone and self
// would dangle by then.
std::function<bool()> FreeVpnPageState::currentOf(FreeVpnPageState* self, Alive alive) {
  return [self, alive] { return alive && self->current(); };
}

// The pointer leads into _locations, so don't hold it once that list is replaced or grows.
// Unavailable cities are found too.
const FreeVpnLocation* FreeVpnPageState::_location(int64_t cityId) const {
  for (const auto& l : _locations)
    if (l.cityId == cityId) return &l;
  return nullptr;
}

// Without a policy home is "", so each available city with a country passes. With home "RU" an
// available "DE" city stays and an "RU" one is dropped.
std::vector<FreeVpnLocation> FreeVpnPageState::_exits() const {
  std::vector<FreeVpnLocation> out;
  const std::string home = _policy ? _policy->countryCode : "";
  for (const auto& l : _locations)
    if (l.available && !l.countryCode.empty() && l.countryCode != home) out.push_back(l);
  return out;
}

// The last city is the exit, whether the route has one city or two. Unlike _exits(), this needs a
// policy to say what counts as abroad.
bool FreeVpnPageState::validExit() const {
  if (!_policy || _cityIds.empty()) return false;
  const FreeVpnLocation* exit = _location(_cityIds.back());
  return exit && exit->available && !exit->countryCode.empty() &&
         exit->countryCode != _policy->countryCode;
}

bool FreeVpnPageState::_noSeats() const {
  return !_loading && !_locations.empty() && _exits().empty();
}

// One city is a direct exit, two are entry then exit. For {5, 9} just 9 is checked for
// availability and country; 5 only has to differ from it.
bool FreeVpnPageState::_validSettings() const {
  if (!_policy || _cityIds.empty() || _cityIds.size() > 2) return false;
  if (_cityIds.size() == 2 && _cityIds[0] == _cityIds[1]) return false;
  return validExit();
}

bool FreeVpnPageState::_freeActive() {
  const auto& id = MyVPN::state().activeServiceId;
  return id && id->starts_with("free:");
}

std::vector<std::string> FreeVpnPageState::_domainList() const {
  static const std::regex separators("[\\s,;]+");
  std::vector<std::string> out;
  const std::string text = lowerAscii(_domains.text());
  // Index -1 yields the text between separators. A leading separator gives an empty first piece,
  // hence the length test: ", A.com; b.com" becomes a.com and b.com.
  for (std::sregex_token_iterator it(text.begin(), text.end(), separators, -1), end; it != end;
       ++it)
    if (it->length() > 0) out.push_back(*it);
  return out;
}

// Order counts: {5, 9} differs from {9, 5}, and so do the same domains typed in another order.
// Their spacing and letter case don't count, as _domainList() evens them out.
std::string FreeVpnPageState::_settingsFingerprint() const {
  nlohmann::ordered_json f;
  f["city_ids"] = _cityIds;
  f["country"] = _policy ? nlohmann::ordered_json(_policy->countryCode) : nullptr;
  f["rules"] = nlohmann::ordered_json::array();
  for (const auto& r : _rules) f["rules"].push_back(nlohmann::ordered_json::parse(r.dump()));
  f["domains"] = _domainList();
  return f.dump();
}

bool FreeVpnPageState::_settingsSaved() const {
  return _savedLoaded && _savedFingerprint == _settingsFingerprint();
}

std::vector<FreeDomesticPolicy> FreeVpnPageState::_directPolicies() const {
  std::vector<FreeDomesticPolicy> out;
  if (!_capabilities) return out;
  bool chosenListed = false;
  for (const auto& code : _capabilities->directCountryCodes()) {
    if (auto p = _capabilities->policyFor(code)) {
      if (_policy && p->countryCode == _policy->countryCode) chosenListed = true;
      out.push_back(std::move(*p));
    }
  }
  // A chosen policy that the capabilities don't list goes first, so the current choice is still
  // among those returned.
  if (_policy && !chosenListed) out.insert(out.begin(), *_policy);
  return out;
}

FreeUpsellPtr FreeVpnPageState::_upsell() const {
  FreeUpsellPtr upsell = _capabilities ? _capabilities->upsell : nullptr;
  if (!upsell || !upsell->hasSums()) return upsell;
  // Compared by pointer: once new capabilities bring another upsell object, the routed one no
  // longer belongs to it and a copy without sums is returned.
  if (_routingUpsell == upsell && _routedUpsell) return _routedUpsell;
  return std::make_shared<const FreeUpsell>(upsell->withoutSums());
}

// Needs _locations and _capabilities filled first, as cities and country are looked up in them.
// The cities come before the rules, which are sorted by comparing with _cityIds[0].
void FreeVpnPageState::_applySaved(const nlohmann::json& saved) {
  const auto revision = saved.find("config_revision");
  _configRevision =
      revision != saved.end() && revision->is_string() && !revision->get<std::string>().empty()
          ? std::optional<std::string>(revision->get<std::string>())
          : std::nullopt;
  _loadedCityIds.clear();
  const auto ids = saved.find("city_ids");
  if (ids != saved.end() && ids->is_array()) {
    for (const auto& id : *ids)
      if (id.is_number_integer()) _loadedCityIds.push_back(id.get<int64_t>());
    // The route is taken whole or not at all: three ids, a non-integer or an unknown city leave
    // _cityIds as it was. [5, 9] sets entry 5; [5, 5] shrinks to {5} with entry 0, meaning no
    // entry.
    bool usable = ids->size() <= 2;
    CityIds route;
    for (const auto& id : *ids) {
      if (!id.is_number_integer() || !_location(id.get<int64_t>())) usable = false;
      if (!usable) break;
      if (std::find(route.begin(), route.end(), id.get<int64_t>()) == route.end())
        route.push_back(id.get<int64_t>());
    }
    if (usable) {
      _cityIds = route;
      _entryCityId = route.size() == 2 ? route[0] : 0;
    }
  }
  const auto country = saved.find("domestic_country_code");
  if (country != saved.end() && country->is_string())
    _policy = _capabilities ? _capabilities->policyFor(country->get<std::string>()) : std::nullopt;
  const auto rules = saved.find("split_rules");
  if (rules != saved.end() && rules->is_array()) {
    std::vector<std::string> typed;
    for (const auto& rule : *rules) {
      if (!rule.is_object()) continue;
      const auto dest = rule.find("destination_city_id");
      const auto domains = rule.find("domains");
      // The reverse of _rulesOrNull(): with cities {5, 9}, the domains of a rule for 5 return to
      // the text field, while a rule for 9 stays in _rules.
      if (_cityIds.size() == 2 && dest != rule.end() && dest->is_number_integer() &&
          dest->get<int64_t>() == _cityIds[0] && domains != rule.end() && domains->is_array()) {
        for (const auto& d : *domains)
          if (d.is_string()) typed.push_back(d.get<std::string>());
      } else {
        _rules.push_back(rule);
      }
    }
    std::string text;
    for (const auto& d : typed) text += (text.empty() ? "" : "\n") + d;
    _domains.setText(text);
    _splitEnabled = !typed.empty() || !_rules.empty();
  }
  _savedLoaded = true;
  // Taken last and from the fields as applied, not the raw json, so values dropped above don't
  // make the page look edited.
  _savedFingerprint = _settingsFingerprint();
}

void FreeVpnPageState::_applyRecommendations() {
  if (!_capabilities) return;
  _policy = _capabilities->policyFor(_capabilities->recommendedCountryCode);
  if (!_policy) {
    const auto direct = _directPolicies();
    if (!direct.empty()) _policy = direct.front();
  }
  std::vector<FreeVpnLocation> home;
  if (_policy)
    for (const auto& l : _locations)
      if (l.available && l.countryCode == _policy->countryCode) home.push_back(l);
  if (!home.empty()) {
    std::optional<FreeVpnLocation> entry;
    const auto recommended = _capabilities->recommendedEntryCityId;
    // For RU the entry mode is tried before the recommended city. Elsewhere only a recommended
    // city among the available home ones counts; failing that, the first home city is used.
    if (_policy->countryCode == "RU") {
      entry = FreeVpnPage::resolvePreferredFreeRuEntry(_locations, _ruEntryMode, recommended);
    } else {
      for (const auto& l : home)
        if (recommended && l.cityId == *recommended) entry = l;
    }
    _entryCityId = (entry ? *entry : home.front()).cityId;
  }
  // An existing route is kept; only an empty one is filled. Entry 5 and exit 9 give {5, 9}, entry
  // 0 gives {9}.
  if (!_cityIds.empty() || !_policy) return;
  const auto exits = _exits();
  if (exits.empty()) return;
  const auto exit = pickDefaultFreeExit(_capabilities.get(), _entryCityId, exits);
  if (!exit) return;
  if (_entryCityId != 0 && _entryCityId != exit->cityId)
    _cityIds = {_entryCityId, exit->cityId};
  else
    _cityIds = {exit->cityId};
}

void FreeVpnPageState::_adoptOwnSave() {
  const auto saved = FreeVpnConnection::takeLastSaved();
  if (!saved || !mounted()) return;
  // Revision and cities are taken over together, so _citiesAsLoaded() holds again after the page's
  // own save.
  _configRevision = saved->revision;
  _loadedCityIds = saved->cityIds;
  if (_cityIds != saved->cityIds) _cityIds = saved->cityIds;
}

std::optional<FreeVpnPageState::Rules> FreeVpnPageState::_rulesOrNull() const {
  const std::vector<std::string> typed = _domainList();
  nlohmann::json domains = nlohmann::json::array();
  if (!typed.empty()) {
    // The typed domains are checked by parsing a throwaway profile made of them; the rule below
    // then uses the parsed directDomains, not the typed text.
    RecordJson profile = {{"version", "user-v1"},
                          {"country_code", _policy ? _policy->countryCode : "ZZ"},
                          {"direct_domains", typed}};
    const auto valid = FreeDomesticPolicy::fromJson(profile);
    if (!valid) return std::nullopt;
    // Typed domains go to the entry city, so a one-city route has nowhere to send them. No value
    // means the rules can't be used; an empty list means there are none.
    if (_cityIds.size() != 2) return std::nullopt;
    domains = valid->directDomains;
  }
  for (const auto& rule : _rules) {
    const auto dest = rule.find("destination_city_id");
    // A rule must aim at a city of the present route: after {5, 9} becomes {5, 7}, one remaining
    // rule for 9 refuses the whole set.
    if (dest == rule.end() || !dest->is_number_integer() ||
        std::find(_cityIds.begin(), _cityIds.end(), dest->get<int64_t>()) == _cityIds.end())
      return std::nullopt;
  }
  Rules out = _rules;
  if (!typed.empty())
    out.push_back({{"domains", domains}, {"destination_city_id", _cityIds.front()}});
  return out;
}

void FreeVpnPageState::_setProblem(std::optional<FreeVpnError> error,
                                   std::optional<std::string> text,
                                   std::optional<std::string> permissionDetail) {
  // Clearing leaves _notice alone, while setting a problem removes it, so an earlier notice
  // doesn't stand beside the problem.
  _problem = error;
  if (!error) {
    _problemText.reset();
    _permissionDetail.reset();
    return;
  }
  _problemText = text ? *text : error->describe(_capabilities.get()).display();
  _permissionDetail = std::move(permissionDetail);
  _notice.reset();
}

// Tries the wanted city, then the recommended one, then the first candidate. With mow and led
// available, mode "led" gives led; "ovb" gives the recommended city if it is a candidate, else the
// first.
std::optional<FreeVpnLocation> FreeVpnPage::resolvePreferredFreeRuEntry(
    const std::vector<FreeVpnLocation>& locations, const std::string& mode,
    std::optional<int64_t> recommendedEntryCityId, std::optional<int64_t> excludeExitCityId) {
  std::vector<const FreeVpnLocation*> candidates;
  for (const auto& l : locations)
    if (l.available && l.countryCode == "RU" &&
        (!excludeExitCityId || l.cityId != *excludeExitCityId))
      candidates.push_back(&l);
  if (candidates.empty()) return std::nullopt;
  const std::string wanted = lowerAscii(trimAscii(mode));
  if (!wanted.empty() && wanted != "auto") {
    for (const auto* c : candidates) {
      const auto code = c->cityCode ? c->cityCode : FreeVpnLocation::inferRuCityCode(c->label);
      if (code == wanted) return *c;
    }
  }
  if (recommendedEntryCityId)
    for (const auto* c : candidates)
      if (c->cityId == *recommendedEntryCityId) return *c;
  return *candidates.front();
}

}  // namespace quelvo
