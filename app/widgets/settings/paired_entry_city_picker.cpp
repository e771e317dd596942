/*
 * Shows a row of entry city chips for a service and carries a pick through to the server, the
 * caches and the connection. The state starts from the service record, and a fetched state then
 * takes over and decides whether the picker is visible at all. A pick is sent, its answer is
 * merged into the fetched state, the cached profiles and services are dropped, and the reconnects
 * come last. Calls to the outside go through replaceable seams. Since each wait can outlast the
 * widget or its service, code after a wait checks that it still applies before it touches the
 * state.
 */
#include "widgets/settings/paired_entry_city_picker.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "utils/process_instance.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/signal_colors.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr auto kUpdatedFor = std::chrono::seconds(2);
constexpr auto kFailureFor = std::chrono::seconds(3);

// Codes are compared in this form, so " Auto " and "auto" are the same mode.
std::string normalized(std::string_view code) {
  return lowerAscii(place_text::trimmed(std::string(code)));
}

// Compares exactly, so a code from outside has to go through normalized first.
bool isMode(std::string_view code) {
  return std::find(std::begin(kEntryCityModes), std::end(kEntryCityModes), code) !=
         std::end(kEntryCityModes);
}

// This and the next functions are what the seams call by default. They take the id by value, so
// the started task doesn't depend on the caller's string.
Task<DataOrFailure<ServiceEntryCitiesState>> loadCities(std::string id) {
  return ServiceApi::getServiceEntryCities(std::move(id));
}
Task<DataOrFailure<ChangeEntryCityResult>> changeCity(std::string id, std::string mode) {
  return ServiceApi::changeServiceEntryCity(std::move(id), std::move(mode));
}
Task<void> dropProfile(std::string id) { return KestrixProfileCache::invalidate(std::move(id)); }
Task<void> dropServices(std::string id) {
  return ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(std::move(id));
}
// _defaultReconnect: only awaits the engine's reconnect.
Task<bool> reconnect(std::string id) { return MyVPN::reconnectIfActive(std::move(id)); }

// Keeps the fetched state, the selected mode, the cities known to be assigned and a cooldown. The
// chips are drawn from these on each build, so a change to one of them has to go through setState
// to become visible.
class PairedEntryCityPickerState : public State<PairedEntryCityPicker> {
 public:
  void initState() override {
    const ActiveService& s = service();
    // The record fills the row at once, and the fetch started below corrects it when it answers.
    _selectedMode = _initialMode(s);
    _rememberAssignedCity(s.entryCity.value_or(""));
    _rememberAssignedCity(s.entryCityMode.value_or(""));
    spawn(_fetchState(), "entry cities");
  }

  void didUpdateWidget(const PairedEntryCityPicker& old) override {
    const ActiveService& was = *old.args.service;
    const ActiveService& now = service();
    if (was.id == now.id) {
      _rememberAssignedCity(now.entryCity.value_or(""));
      _rememberAssignedCity(now.entryCityMode.value_or(""));
      const std::string mode = normalized(now.entryCityMode.value_or(""));
      // The record's mode is taken over when the record itself changed. A rebuild with the same
      // record thus leaves a mode picked here alone, and a change in progress is not overridden.
      if (now.entryCityMode != was.entryCityMode && !mode.empty() && !_busy) _selectedMode = mode;
      return;
    }
    // Another service: the old fetched state and assigned cities must go first, or the new service
    // would be shown with the availability of the previous one.
    _entryState.reset();
    _assignedCities.clear();
    _selectedMode = _initialMode(now);
    _rememberAssignedCity(now.entryCity.value_or(""));
    _rememberAssignedCity(now.entryCityMode.value_or(""));
    spawn(_fetchState(), "entry cities");
  }

  void dispose() override { _cooldownTimer.cancel(); }

  Widget build(BuildContext& context) override {
    if (!_shouldShow()) return SizedBox(0, 0);
    return _content(context);
  }

 private:
  const ActiveService& service() const { return *widget().args.service; }

  static std::string _initialMode(const ActiveService& s) {
    const std::string mode = normalized(s.entryCityMode.value_or(""));
    // An empty or unknown mode falls back to auto, so there is a selected chip from the start.
    return isMode(mode) ? mode : "auto";
  }

  void _rememberAssignedCity(std::string_view city) {
    const std::string code = normalized(city);
    // Auto is a mode but not a city, and a code without a chip would be of no use here.
    if (code.empty() || code == "auto" || !isMode(code)) return;
    _assignedCities.insert(code);
  }

  Task<void> _fetchState() {
    // Kept for comparison after the wait, because the widget may show another service by then.
    const std::string id = place_text::trimmed(service().id);
    if (id.empty()) co_return;
    const Alive alive = this->alive();
    // A placeholder, as the result is assigned inside the try block and read after it.
    DataOrFailure<ServiceEntryCitiesState> result =
        DataOrFailure<ServiceEntryCitiesState>::failure(UserText::of(""));
    try {
      Task<DataOrFailure<ServiceEntryCitiesState>> loading =
          pairedEntryCitySeams().getServiceEntryCities(id);
      result = co_await loading;
    } catch (...) {
      // Cancellation must pass on; other exceptions end the fetch quietly and leave the picker on
      // what the record says.
      rethrowIfCancelled();
      co_return;
    }
    // An answer that arrives after the widget is gone or has moved to another service is dropped.
    if (!alive || place_text::trimmed(service().id) != id) co_return;
    if (!result.isSuccess() || !result.value()) co_return;
    const ServiceEntryCitiesState state = *result.value();
    setState([&] {
      _entryState = state;
      _rememberAssignedCity(state.currentCity);
      _rememberAssignedCity(state.selectedMode);
      const std::string selected = normalized(state.selectedMode);
      // A mode without a chip leaves the current selection as it is.
      if (isMode(selected)) _selectedMode = selected;
    });
    _startCooldown(state.cooldownRemainingSeconds);
  }

  void _startCooldown(int64_t seconds) {
    // Zero or less starts nothing and leaves a running cooldown untouched.
    if (seconds <= 0) return;
    // The cooldown is kept twice, as a wall clock deadline and as a count of ticks; _cooldownLeft
    // takes the smaller of the two.
    _cooldownUntil = scheduler().wallNow() + std::chrono::seconds(seconds);
    _cooldownSeconds = seconds;
    _cooldownTimer.cancel();
    const Alive alive = this->alive();
    _cooldownTimer = scheduler().periodic(std::chrono::seconds(1), [this, alive] {
      if (!alive) return;
      --_cooldownSeconds;
      if (_cooldownLeft() <= 0) {
        _cooldownTimer.cancel();
        // Clearing the deadline makes _cooldownLeft give 0 from here on, even if the clock is set
        // back later.
        _cooldownUntil.reset();
      }
      // Nothing more to change: the empty update is there to redraw the countdown and, at its end,
      // to enable the chips again.
      setState([] {});
    });
  }

  // Never slower than the wall clock, never faster than the ticks.
  int64_t _cooldownLeft() const {
    if (!_cooldownUntil || _cooldownSeconds < 1) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*_cooldownUntil -
                                                                            scheduler().wallNow())
                          .count();
    if (left <= 0) return 0;
    // Rounds up, so 1500 ms left read as 2 seconds and the text doesn't reach zero early. The tick
    // count caps a clock that was set back: 10 ticks into 30 seconds, a clock moved back by a
    // minute gives 80 seconds left, but the result is 20.
    return std::min<int64_t>((left + 999) / 1000, _cooldownSeconds);
  }

  bool _isCityAvailable(std::string_view mode) const {
    const std::string code = normalized(mode);
    // The selected mode and the assigned cities stay available whatever the fetched state says, so
    // a city the service already uses isn't greyed out.
    if (code == "auto" || code == _selectedMode || _assignedCities.contains(code)) return true;
    if (_entryState) return _entryState->isCityAvailable(code);
    // Until a state has been fetched, nothing is known to be unavailable.
    return true;
  }

  bool _shouldShow() const {
    // Once fetched, the state decides alone: an unpaired answer hides the picker even if the
    // record or the arguments suggested a pair.
    if (_entryState) return _entryState->paired;
    return widget().args.autoPairEntry || service().hasPairedEntryCity();
  }

  Task<void> _selectMode(std::string mode) {
    // The same conditions already disable the chips, but a tap may come from a chip drawn before
    // the last change, so they are tested again here.
    if (_busy || mode == _selectedMode || _cooldownLeft() >= 1) co_return;
    const std::string id = service().id;
    const Alive alive = this->alive();
    // Set before the request starts, so a second pick returns at the check above while this one is
    // waiting.
    setState([&] { _busy = true; });
    Task<DataOrFailure<ChangeEntryCityResult>> changing =
        pairedEntryCitySeams().changeServiceEntryCity(id, mode);
    const DataOrFailure<ChangeEntryCityResult> result = co_await changing;
    if (!alive) co_return;
    if (!result.isSuccess() || !result.value()) {
      setState([&] { _busy = false; });
      const int64_t* seconds = result.detailsAs<int64_t>();
      // For a cooldown the failure details carry the seconds left, and the countdown replaces the
      // message. Without a positive number it is reported like other failures.
      if (result.code() == "entry_city_cooldown" && seconds && *seconds > 0) {
        // Wrapped in setState so that the countdown appears now and not with the first tick a
        // second later.
        setState([&] { _startCooldown(*seconds); });
        co_return;
      }
      _showMessage(result.message() ? result.message()->display() : tr("unexpected_error"),
                   "entry-city-failure-snackbar", kFailureFor);
      co_return;
    }
    const ChangeEntryCityResult changed = *result.value();
    setState([&] {
      _busy = false;
      // The cities of the state about to be replaced are remembered first, so the one just left
      // stays available.
      if (_entryState) {
        _rememberAssignedCity(_entryState->currentCity);
        _rememberAssignedCity(_entryState->selectedMode);
      }
      _rememberAssignedCity(changed.currentCity);
      _rememberAssignedCity(changed.selectedMode);
      const std::string selected = normalized(changed.selectedMode);
      // The answer may name a mode without a chip; the requested one is then shown as selected.
      _selectedMode = isMode(selected) ? selected : mode;
      if (_entryState) {
        // Works on a copy and overwrites only what the answer carries: an empty id or city keeps
        // its earlier value, and the rest of the fetched state stays as it was.
        ServiceEntryCitiesState next = *_entryState;
        next.paired = changed.paired;
        if (!changed.entryServiceId.empty()) next.entryServiceId = changed.entryServiceId;
        if (!changed.exitServiceId.empty()) next.exitServiceId = changed.exitServiceId;
        if (!changed.currentCity.empty()) next.currentCity = changed.currentCity;
        next.selectedMode = _selectedMode;
        _entryState = std::move(next);
      }
    });
    // The invalidations and reconnects are for the service the change was started for.
    const auto other = [&](const std::string& sid) { return !sid.empty() && sid != id; };
    // The caches are cleared before the reconnects, so that these don't start from a profile of
    // the previous city. From here on the work continues even if the picker has gone, since the
    // change is already made on the server.
    Task<void> dropping = pairedEntryCitySeams().invalidateProfile(id);
    co_await dropping;
    if (other(changed.entryServiceId)) {
      Task<void> entry = pairedEntryCitySeams().invalidateProfile(changed.entryServiceId);
      co_await entry;
    }
    if (other(changed.exitServiceId)) {
      Task<void> exit = pairedEntryCitySeams().invalidateProfile(changed.exitServiceId);
      co_await exit;
    }
    Task<void> services = pairedEntryCitySeams().invalidateServices(id);
    co_await services;
    // Just the message depends on the widget; the reconnects below run either way.
    if (alive) _showMessage(tr("entry_city_updated"), "entry-city-updated-snackbar", kUpdatedFor);
    Task<bool> reconnecting = pairedEntryCitySeams().reconnect(id);
    co_await reconnecting;
    // A separate exit service is reconnected as well, while a separate entry service only had its
    // profile dropped.
    if (other(changed.exitServiceId)) {
      Task<bool> exit = pairedEntryCitySeams().reconnect(changed.exitServiceId);
      co_await exit;
    }
  }

  void _showMessage(std::string text, const char* key, Duration lasts) {
    if (!mounted()) return;
    SnackBarHostState* bars = snackBarsOf(context());
    // The nearest host is preferred and the root one is the fallback; with neither, the message is
    // dropped.
    if (!bars) bars = rootSnackBars();
    if (bars) bars->show({.key = Key(key), .message = std::move(text), .duration = lasts});
  }

  Widget _chip(std::string_view mode) {
    const std::string m(mode);
    const bool selected = m == _selectedMode;
    const bool available = _isCityAvailable(m);
    // The selected chip stays enabled outside a change or cooldown, but a tap on it ends at the
    // first check of _selectMode.
    const bool enabled = !_busy && _cooldownLeft() == 0 && (available || selected);
    const Color color = selected    ? Colors::white
                        : available ? app_colors::muted
                                    : app_colors::muted.withOpacity(0.4);
    Widget label = Text(tr(entryCityLabelKey(m)),
                        {.style = {.size = 14,
                                   .weight = selected ? FontWeight::bold : FontWeight::regular,
                                   .color = color}});
    Widget chip = Container(
        {.padding = EdgeInsets::symmetric(14, 8),
         .decoration = BoxDecoration{.color = selected ? signal_colors::onCourse.withOpacity(0.35)
                                                       : app_colors::cardTint,
                                     .border = {.width = 1,
                                                .color = selected ? signal_colors::onCourse
                                                                  : app_colors::hairline},
                                     .stadium = true},
         .child = std::move(label)});
    return GestureDetector({.key = Key("entry-city-chip-" + m),
                            .onTap = enabled ? std::function<void()>([this, m] {
                              spawn(_selectMode(m), "entry city");
                            })
                                             : std::function<void()>(),
                            .child = std::move(chip)});
  }

  Widget _cooldownText() const {
    return Text(trArgs("entry_city_cooldown", {_clock(_cooldownLeft())}),
                {.key = Key("entry-city-cooldown"),
                 .style = {.size = 13, .color = app_colors::muted, .height = 1.35}});
  }

  static std::string _clock(int64_t seconds) { return PairedEntryCityPicker::_clock(seconds); }

  Widget _content(BuildContext&) {
    Widgets heading{
        Icon(Icons::locationOn, {.size = 20, .color = signal_colors::onCourse}), SizedBox(8, 0),
        Expanded(
            Text(tr("entry_city_server_title"),
                 {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}}))};
    if (_busy)
      heading.push_back(Spinner({.key = Key("entry-city-busy"), .thickness = 2, .size = 16}));
    Widgets chips;
    // The chips follow the order of the mode list, so the selection doesn't move them around.
    for (std::string_view mode : kEntryCityModes) chips.push_back(_chip(mode));
    Widgets column{Row(std::move(heading)), SizedBox(0, 12),
                   Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})};
    // The same limit as in _selectMode, so the countdown is visible exactly while it blocks a
    // pick.
    if (_cooldownLeft() >= 1) {
      column.push_back(SizedBox(0, 10));
      column.push_back(_cooldownText());
    }
    return Container(
        {.padding = EdgeInsets::all(16),
         .decoration = BoxDecoration{.color = Color::argb(0x1AFFFFFF),
                                     .border = {.width = 1, .color = Color::argb(0x26FFFFFF)},
                                     .radius = BorderRadius::circular(16)},
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min})});
  }

  // Empty until a fetch succeeds; a completed change updates it but doesn't create it.
  std::optional<ServiceEntryCitiesState> _entryState;
  std::string _selectedMode = "auto";
  std::set<std::string> _assignedCities;
  bool _busy = false;
  std::optional<WallTime> _cooldownUntil;
  // Seconds left by ticks, lowered once per tick; meaningful together with _cooldownUntil.
  int64_t _cooldownSeconds = 0;
  ScopedTimer _cooldownTimer;
};

}  // namespace

// Each seam pairs a name with its default function. The last one is written with its full
// namespace because the member called reconnect would otherwise hide the function of that name.
PairedEntryCitySeams::PairedEntryCitySeams()
    : getServiceEntryCities("MyAPI::getServiceEntryCities", loadCities),
      changeServiceEntryCity("MyAPI::changeServiceEntryCity", changeCity),
      invalidateProfile("KestrixProfileCache::invalidate", dropProfile),
      invalidateServices("ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation",
                         dropServices),
      reconnect("MyVPN::reconnectIfActive", ::quelvo::reconnect) {}

PairedEntryCitySeams& pairedEntryCitySeams() { return processInstance<PairedEntryCitySeams>(); }

void PairedEntryCitySeams::resetForTest() { renewProcessInstance<PairedEntryCitySeams>(); }

std::string PairedEntryCityPicker::_clock(int64_t seconds) {
  // A negative value is shown as 0:00. Minutes are not carried into hours: 125 seconds give "2:05"
  // and 3700 give "61:40".
  if (seconds < 0) seconds = 0;
  const int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::unique_ptr<StateBase> PairedEntryCityPicker::createState() const {
  return std::make_unique<PairedEntryCityPickerState>();
}

Widget MakePairedEntryCityPicker(PairedEntryCityPickerArgs args) {
  return make<PairedEntryCityPicker>(std::move(args));
}

}  // namespace quelvo
