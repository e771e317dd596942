// The trial's best-location page: opening, the run's life cycle, the choice and the events.
#include "features/nopay/settings/nopay_best_location_page.h"

#include <cmath>
#include <set>
#include <utility>

#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "models/vpn_name_entries.h"
#include "utils/my_navigator.h"

namespace quelvo {

namespace {

// Gives whole megabits for the log, or none when there is no download result, it is not valid or
// it carries no speed. Halves round away from zero: 87.5 becomes 88.
std::optional<int64_t> npBestRoundedMbps(const LocationLatency& e) {
  if (!e.download || !e.download->valid()) return std::nullopt;
  if (auto mbps = e.download->mbps()) return static_cast<int64_t>(std::llround(*mbps));
  return std::nullopt;
}

// Ends what open() set up, on the normal and the failing path alike. The controller goes first, as
// it was built on the probe that is closed after it.
void npBestCloseAfterOpen(const std::shared_ptr<BestLocationController>& controller,
                          const std::shared_ptr<NopayBypassProbe>& probe) {
  controller->dispose();
  probe->close();
}

}  // namespace

// Resolves to true only when the page closed with true, which _apply sends after a successful
// switch. Picking the current location closes with false, and leaving without a choice carries no
// bool, so both give false.
Task<bool> NopayBestLocationPage::open(BuildContext& context,
                                       std::shared_ptr<NopayEngineLocationSource> source,
                                       NopayBestLocationProbes probes) {
  source->engine().ui().tap(NpTarget::findBest);
  // One probe object is shared by the controller, which measures with it, and the page, which asks
  // it for the route to log. Probes passed in by the caller replace the defaults, yet the bypass
  // probe is closed here either way.
  auto probe =
      probes.bypass ? probes.bypass : std::make_shared<NopayBypassProbe>(kNopayBestSamples);
  auto download = probes.download ? probes.download : std::make_shared<HttpsDownloadProbe>();
  BestLocationControllerOptions options;
  options.rttSource = kNopayBestRttSource;
  auto controller = std::make_shared<BestLocationController>(source->countries(), download, probe,
                                                             std::move(options));
  std::any result;
  try {
    auto pushing = pages().open(context, kNopayBestLocationRoute,
                                NopayBestLocationArgs{source, controller, probe});
    result = co_await pushing;
  } catch (...) {
    npBestCloseAfterOpen(controller, probe);
    throw;
  }
  npBestCloseAfterOpen(controller, probe);
  // The pointer form of any_cast answers null for an empty or differently typed result instead of
  // throwing.
  const bool* applied = std::any_cast<bool>(&result);
  co_return applied != nullptr&&* applied;
}

void installNopayBestLocationPages(PageRegistry& pages) {
  pages.add<NopayBestLocationArgs>(kNopayBestLocationRoute, [](const NopayBestLocationArgs& a) {
    auto page = std::make_shared<NopayBestLocationPage>(a.source, a.controller, a.probe);
    page->key = Key("nopay-best-page");
    return Widget(page);
  });
}

void NopayBestLocationPageState::initState() {
  // Recorded before listening, so the first notification is compared with the phase the page
  // opened in.
  _phase = controller().phase;
  sub_ = controller().addListener([this] { _onChange(); });
}

void NopayBestLocationPageState::dispose() {
  // Stops the listener before the run is reported, so no change can reach a page that is going
  // away. A run still open at this point is logged as cancelled.
  sub_.reset();
  if (_running) _finished("cancelled");
}

// Logs on a change of phase only; progress notifications within one phase just redraw.
void NopayBestLocationPageState::_onChange() {
  const BestLocationPhase now = controller().phase;
  if (now != _phase) {
    if (now == BestLocationPhase::done) _finished("done");
    if (now == BestLocationPhase::failed) _finished("failed");
  }
  _phase = now;
  if (mounted()) setState();
}

// Begins a run and its started event. The flag and the clock are set before the controller starts,
// so even a run that ends at once is reported with a valid duration.
void NopayBestLocationPageState::_start(bool reuse) {
  if (controller().running()) return;
  setState([this] {
    _selected.reset();
    _error.reset();
    _runStart = scheduler().now();
    _running = true;
  });
  _log("nopay_best_location_started", {{"full", controller().fullCheck},
                                       {"locations", _targets()},
                                       {"via", _via()},
                                       {"switches_left", source().engine().view().switchesLeft}});
  spawn(controller().start(reuse), "nopay best location run");
}

// Reports before cancelling: the event then counts the results gathered so far, and a phase change
// caused by cancel() finds _running false and logs nothing more.
void NopayBestLocationPageState::_cancel() {
  _finished("cancelled");
  controller().cancel();
}

// Closes the run's log entry, at most once per _start: done, failed, cancel and dispose may all
// arrive here, and the first one clears _running.
void NopayBestLocationPageState::_finished(const std::string& result) {
  if (!_running) return;
  _running = false;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - _runStart);
  const auto ranked = controller().outcome().ranked;
  int reachable = 0, measured = 0, failed = 0;
  const LocationLatency* best = nullptr;
  std::optional<int64_t> currentMs;
  const auto current = source().currentId();
  // The first entry with a round-trip time becomes best, so this relies on the ranked order. The
  // current location's time is matched by package id alone, not by city. An entry counts as
  // measured or failed by its download, apart from being reachable.
  for (const auto& e : ranked) {
    if (e.rtt) {
      ++reachable;
      if (!best) best = &e;
      if (!currentMs && current && e.package.id == *current) currentMs = e.ms();
    }
    if (e.download && e.download->valid()) ++measured;
    if (e.download && e.download->reason) ++failed;
  }
  NopayJson props = {{"full", controller().fullCheck},
                     {"via", _via()},
                     {"result", result},
                     {"locations", controller().locations},
                     {"reachable", reachable},
                     {"speed_measured", measured},
                     {"speed_failed", failed},
                     {"ms", static_cast<int64_t>(elapsed.count())}};
  if (best) {
    props["best"] = _label(*best);
    props["best_ms"] = best->ms();
    if (auto mbps = npBestRoundedMbps(*best)) props["best_mbps"] = *mbps;
    props["best_is_current"] = _isCurrent(*best);
  }
  if (currentMs) props["current_ms"] = *currentMs;
  _log("nopay_best_location_finished", std::move(props));
}

// Takes the entry by value, because the coroutine still needs it after suspending, when the
// controller's list may have changed.
Task<void> NopayBestLocationPageState::_apply(LocationLatency entry, int position) {
  // A second tap during a switch is dropped, so only one switch runs from this page at a time.
  if (_applying) co_return;
  // Taken before the wait, together with a shared hold on the source, because the page may be gone
  // when the switch finishes.
  const Alive alive = this->alive();
  auto src = widget().source;
  NopayJson props = {{"to", _label(entry)}, {"place", position}, {"ms", entry.ms()}};
  const auto mbps = npBestRoundedMbps(entry);
  // Nothing to switch: the choice is logged as ok and the page closes with false.
  if (_isCurrent(entry)) {
    props["current"] = true;
    props["ok"] = true;
    if (mbps) props["mbps"] = *mbps;
    _log("nopay_best_location_chosen", std::move(props));
    MyNavigator::pop(context(), std::any(false));
    co_return;
  }
  setState([this] {
    _applying = true;
    _error.reset();
  });
  auto applying = src->apply(entry.package.id, context(), "best_apply");
  const bool ok = co_await applying;
  props["current"] = false;
  props["ok"] = ok;
  if (mbps) props["mbps"] = *mbps;
  if (!ok) props["err_code"] = src->waitMessage() ? "switch_wait" : "switch_failed";
  // The sink is the engine's, which outlives the page.
  try {
    src->engine().sink().log("nopay_best_location_chosen", std::move(props));
  } catch (const std::exception&) {
  }
  // The order matters: alive is tested first, since mounted() reads this object. If the page has
  // gone, the outcome is already logged and nothing else is touched.
  if (!alive || !mounted()) co_return;
  if (ok) {
    MyNavigator::pop(context(), std::any(true));
    co_return;
  }
  setState([&] {
    _applying = false;
    _error = src->failureMessage();
  });
}

void NopayBestLocationPageState::_log(const std::string& name, NopayJson props) {
  try {
    source().engine().sink().log(name, std::move(props));
  } catch (const std::exception&) {
    // Reporting never fails the page.
  }
}

// Counts packages that have both a probe address and a location. Two servers in one city make 2
// here but 1 in _places().
int NopayBestLocationPageState::_targets() const {
  int n = 0;
  for (const auto& c : controller().countries)
    for (const auto& p : c.packages)
      if (p.probeUrl && !p.probeUrl->empty() && p.location && !p.location->empty()) ++n;
  return n;
}

int NopayBestLocationPageState::_places() const {
  std::set<std::string> places;
  for (const auto& c : controller().countries)
    for (const auto& p : c.packages)
      if (p.probeUrl && !p.probeUrl->empty() && p.location && !p.location->empty())
        places.insert(c.id + "|" + p.cityId());
  return static_cast<int>(places.size());
}

std::string NopayBestLocationPageState::_via() const {
  return widget().probe->isBypass() ? "bypass" : "tunnel";
}

// Prefers the engine's label, then the package's location, then its id, so the log names the entry
// even when the option is unknown.
std::string NopayBestLocationPageState::_label(const LocationLatency& entry) const {
  if (auto o = source().option(entry.package.id); o && !o->label.empty()) return o->label;
  if (entry.package.location && !entry.package.location->empty()) return *entry.package.location;
  return entry.package.id;
}

std::string NopayBestLocationPageState::_countryName(const VpnCountry& country) {
  return country.displayName(Translations::language());
}

std::string NopayBestLocationPageState::_cityName(const VpnPackage& package) {
  return localizedCatalogName(vpnNameEntries(package.displayCityNames()), Translations::language())
      .value_or("");
}

// Shows the city, or the country when the city has no name or has the same name as the country.
std::string NopayBestLocationPageState::_place(const LocationLatency& entry) {
  const std::string country = _countryName(entry.country);
  const std::string city = _cityName(entry.package);
  return !city.empty() && city != country ? city : country;
}

// Another server in the current city also counts as current. If the current id is unset, or is a
// different package that cannot be located among the countries, the answer is false.
bool NopayBestLocationPageState::_isCurrent(const LocationLatency& entry) const {
  const auto current = source().currentId();
  if (!current) return false;
  if (entry.package.id == *current) return true;
  const auto found = NopayEngineLocationSource::locate(controller().countries, current);
  return found && entry.country.id == found->country.id &&
         entry.package.cityId() == found->city.cityId;
}

// Keeps the first entry of each country and city pair and preserves the order, so a list sorted
// best first keeps the best server of every city.
std::vector<LocationLatency> NopayBestLocationPageState::_perCity(
    const std::vector<LocationLatency>& entries) {
  std::set<std::string> seen;
  std::vector<LocationLatency> out;
  for (const auto& e : entries)
    if (seen.insert(e.country.id + "|" + e.package.cityId()).second) out.push_back(e);
  return out;
}

}  // namespace quelvo
