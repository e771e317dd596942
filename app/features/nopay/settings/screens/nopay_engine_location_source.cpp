/*
 * Presents the engine's flat list of exits as the countries, cities and packages that location
 * pages read, and turns a chosen exit id back into an engine switch. Options are read from the
 * engine for each question and not stored, so answers follow the engine's state at that moment.
 * Exit ids tie the two sides together: a package carries its option's id, and apply() looks that
 * id up again before switching.
 */
#include "features/nopay/settings/screens/nopay_engine_location_source.h"

#include <algorithm>
#include <set>
#include <utility>

#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/settings/nopay_bypass_probe.h"
#include "features/nopay/settings/nopay_sysext_prompt.h"
#include "features/nopay/ui/nopay_tr.h"
#include "models/place_text.h"

namespace quelvo {

namespace {

// The name is filed under "en" whatever language it is written in.
std::vector<VpnNameModel> npSrcEnglishName(const std::string& name) {
  return {VpnNameModel{.lang = "en", .name = name}};
}

// An option without a city goes by its country's name.
std::string npSrcPlaceOf(const NopayLocationOption& o) {
  return o.cityName.empty() ? o.countryName : o.cityName;
}

VpnPackage npSrcPackageOf(const NopayLocationOption& o, const std::string& code, size_t position,
                          size_t total) {
  VpnPackage p;
  p.id = o.id;
  p.names = npSrcEnglishName(npSrcPlaceOf(o));
  Pricing pricing;
  pricing.id = "nopay";
  pricing.price = "0";
  pricing.pricingId = "nopay";
  p.pricing = {pricing};
  if (!o.region.empty()) p.location = o.region;
  // Case and outer spaces are evened out, so "Berlin" and " berlin" fall into one city,
  // "np-DE-berlin". The country code keeps cities of the same name in two countries apart.
  p.rawCityId = "np-" + code + "-" + lowerAscii(place_text::trimmed(npSrcPlaceOf(o)));
  p.cityNames = p.names;
  // Turns list order into a falling number: of 5 options the first gets 5 and the last 1, never 0.
  p.ready = static_cast<int64_t>(total - position);
  p.queue = 0;
  if (o.ruOpen) p.ruReach = "ok";
  p.probeUrl = o.probeUrl;
  return p;
}

// Only the engine (which lives for the process) is used after a wait, never the source.
Task<bool> npSrcApplyOption(NopayEngine& engine, std::optional<NopayLocationOption> option,
                            BuildContext* context, Alive page) {
  // An id that matched no option ends here as a failure, before the engine is asked.
  if (!option) co_return false;
  // The exit already in use counts as success and starts no switch.
  if (option->current) co_return true;
  auto switching = engine.switchTo(*option);
  if (co_await switching) co_return true;
  // The switch may outlast the page; without this test the dialog below could use a context that
  // is gone.
  if (!page) co_return false;
  // The view names the issue only while the offer shows; a switch runs later, so ask the side.
  const auto live = nopayLiveSide(engine);
  const auto issue = live ? live->sysextIssue() : std::nullopt;
  if (!issue) co_return false;
  // A copy, so the callable stays valid during the wait even if the slot is given another answer.
  NopaySysextPrompt prompt = nopaySysextPrompt();
  if (!prompt) co_return false;
  auto asking = prompt(*context, *issue);
  const bool retry = co_await asking;
  // The page is tested again because it may have closed while the dialog was open.
  if (!retry || !page) co_return false;
  auto turning = engine.turnOn();
  co_return co_await turning;
}

}  // namespace

// Takes the guard from the context's own state if it has one, else from the nearest state above
// it.
Alive nopayPageAlive(BuildContext& context) {
  if (auto* own = dynamic_cast<StatefulElement*>(&context)) return own->state().alive();
  if (auto* above = context.findAncestorState<StateBase>()) return above->alive();
  return Alive();
}

std::vector<NopayLocationOption> NopayEngineLocationSource::options() const {
  if (dynamic_cast<NopayEngineOff*>(&engine_)) return {};
  // The engine answers from what it holds; an answer still under way counts as none yet.
  auto reading = engine_.locationOptions();
  // This order keeps get() for a reading that has finished without failing.
  if (!reading.done() || reading.failed()) return {};
  return reading.get();
}

std::optional<std::string> NopayEngineLocationSource::currentId() const {
  for (const auto& o : options())
    if (o.current) return o.id;
  return std::nullopt;
}

std::optional<NopayLocationOption> NopayEngineLocationSource::option(const std::string& id) const {
  // Returns a copy, since the list searched ends with the call.
  for (auto& o : options())
    if (o.id == id) return o;
  return std::nullopt;
}

std::string NopayEngineLocationSource::countryId(std::string_view code) {
  return "np-" + upperAscii(code);
}

// Groups options by upper-cased code, in order of first appearance: de, US, DE gives DE with
// positions 0 and 2, then US with 1. Members point into the local list, which must stay unchanged
// until the countries are built.
std::vector<VpnCountry> NopayEngineLocationSource::countries() const {
  const auto all = options();
  struct Group {
    std::string code;
    std::vector<std::pair<size_t, const NopayLocationOption*>> members;
  };
  std::vector<Group> groups;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string code = upperAscii(all[i].country);
    auto at =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.code == code; });
    if (at == groups.end()) {
      groups.push_back({code, {}});
      at = std::prev(groups.end());
    }
    at->members.emplace_back(i, &all[i]);
  }
  std::vector<VpnCountry> out;
  for (const auto& g : groups) {
    VpnCountry c;
    c.id = countryId(g.code);
    c.flag = lowerAscii(g.code);
    c.mobilePriceGroup = "";
    // The group's first option supplies both the default exit and the country's name.
    c.defaultPackageId = g.members.front().second->id;
    c.names = npSrcEnglishName(g.members.front().second->countryName);
    for (const auto& [position, o] : g.members) {
      // The position is the one in the whole list, not in the group, so the numbers derived from
      // it compare across countries.
      c.packages.push_back(npSrcPackageOf(*o, g.code, position, all.size()));
      if (o->recommended) c.recommended = true;
      if (o->ruOpen) c.ruReach = "ok";
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<NopayEngineLocationSource::Located> NopayEngineLocationSource::locate(
    const std::vector<VpnCountry>& countries, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const auto& country : countries)
    for (const auto& city : country.cities())
      for (const auto& p : city.packages)
        if (p.id == *id) return Located{city, country};
  return std::nullopt;
}

std::optional<std::string> NopayEngineLocationSource::exitOf(
    const VpnCountry& country, const std::optional<VpnCity>& city) const {
  // If the current exit is in the city it is kept, so picking the city in use causes no move to
  // its default. Otherwise the city's default is taken, then the country's.
  if (city) {
    if (const auto current = currentId())
      for (const auto& p : city->packages)
        if (p.id == *current) return current;
    if (auto p = city->defaultPackage()) return p->id;
  }
  if (auto p = country.defaultPackage()) return p->id;
  return std::nullopt;
}

bool NopayEngineLocationSource::canSwitch() const {
  const auto& view = engine_.view();
  return view.switchesUnlimited || view.switchesLeft > 0;
}

bool NopayEngineLocationSource::canFindBest() const {
  if (!canSwitch()) return false;
  // One option with both a probe address and a region is enough.
  for (const auto& o : options())
    if (o.probeUrl && !o.probeUrl->empty() && !o.region.empty()) return true;
  return false;
}

std::optional<std::string> NopayEngineLocationSource::hint() const {
  const auto& view = engine_.view();
  if (view.switchesUnlimited) return std::nullopt;
  // Zero left is handled before the plural text, which is used from two upwards.
  if (view.switchesLeft < 1) return npTr("switches_none");
  if (view.switchesLeft == 1) return npTr("switches_one");
  return trPlural("nopay.a.switches_many", static_cast<double>(view.switchesLeft),
                  {{"n", std::to_string(view.switchesLeft)}});
}

std::optional<std::string> NopayEngineLocationSource::waitMessage() const {
  const auto& wait = engine_.view().switchWaitSeconds;
  if (!wait) return std::nullopt;
  return npTr("switch_wait", {{"n", std::to_string(*wait)}});
}

std::string NopayEngineLocationSource::failureMessage() const {
  if (auto wait = waitMessage()) return *wait;
  return npTr("apply_failed");
}

Task<bool> NopayEngineLocationSource::apply(std::string exitId, BuildContext& context,
                                            std::string tap) {
  // The tap is reported before the lookup, so it counts even if the exit is not found. A name that
  // matches no target is reported as applyLocation.
  engine_.ui().tap(
      nopayMatchWire<NpTarget>(std::string_view(tap)).value_or(NpTarget::applyLocation));
  return npSrcApplyOption(engine_, option(exitId), &context, nopayPageAlive(context));
}

std::optional<LocationRtt> NopayEngineLocationSource::rttFor(
    const VpnCountry& country, const std::optional<VpnCity>& city) const {
  const auto& packages = city ? city->packages : country.packages;
  std::set<std::string> ids;
  for (const auto& p : packages) ids.insert(p.id);
  std::vector<std::string> regions;
  // Options without a region are left out, as the cached times are looked up by region.
  for (const auto& o : options())
    if (ids.count(o.id) && !o.region.empty()) regions.push_back(o.region);
  return LocationRttCache::bestOf(regions);
}

Widget NopayEngineLocationSource::rttLabel(const VpnCountry& country,
                                           const std::optional<VpnCity>& city) const {
  return NopayRttLabel::of(*this, country, city);
}

ProbeFactory NopayEngineLocationSource::rttProbe() const { return &NopayRttLabel::probe; }

Widget NopayRttLabel::of(const NopayEngineLocationSource& source, const VpnCountry& country,
                         const std::optional<VpnCity>& city) {
  std::string key = "nopay-rtt-" + country.id;
  if (city) key += "-" + city->cityId;
  const auto& packages = city ? city->packages : country.packages;
  return LocationRttLabel::noteOf(packages, source.rttFor(country, city), key);
}

ProbeLease NopayRttLabel::probe() {
  auto probe = std::make_shared<NopayBypassProbe>(kNopayPickerSamples);
  // The closing function and the lease share the probe, so it stays alive while either is held.
  return {[probe] { probe->close(); }, probe};
}

}  // namespace quelvo
