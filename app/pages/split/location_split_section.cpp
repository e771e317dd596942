/*
 * Draws the split routing card of one service and runs its two background jobs. Building reads the
 * state fields alone; a load fills the scheme from the device's copy, the shared watch or the
 * server, and an edit opens the editor page and waits for its answer. A saved answer goes to the
 * shared watch first and then starts a new load, which reads it from there. Both jobs capture what
 * they started with and test it again after their waits, because the card, its service or the
 * account may change meanwhile.
 */
#include "pages/split/location_split_section.h"

#include <exception>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "pages/split/location_split_page.h"
#include "pages/split/location_split_view.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_missing_exits.h"
#include "services/split_routing/split_prefs.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/split_scheme_lines.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

// Strict on purpose of the reply's shape: without a data object it throws, which the scheme load
// catches, so the card keeps the scheme it had.
LocationSplitConfig locationSplitSectionConfigOf(const nlohmann::json& reply) {
  const nlohmann::json* data = jsonMember(reply, "data");
  if (!data || !data->is_object()) throw StateError("Invalid split tunneling response");
  return LocationSplitConfig::fromJson(RecordJson(*data));
}

// Lenient where the configuration reader is strict: a missing or malformed list gives no presets
// and items that are not objects are skipped, so a bad catalogue does not cost the card its
// scheme.
std::vector<TrafficPreset> catalogOf(const nlohmann::json& reply) {
  std::vector<TrafficPreset> out;
  const nlohmann::json* data = jsonMember(reply, "data");
  if (!data || !data->is_array()) return out;
  for (const auto& item : *data)
    if (item.is_object()) out.push_back(TrafficPreset::fromJson(RecordJson(item)));
  return out;
}

std::string errorTextOf(const std::exception& e) {
  if (const auto* state = dynamic_cast<const StateError*>(&e))
    return "Bad state: " + state->message();
  return e.what();
}

}  // namespace

void LocationSplitSectionState::initState() {
  enabled = widget().o.service && widget().o.service->splitTunneling;
  // An account change ends the edit under way and hides its progress bar and error. The scheme is
  // not loaded again here.
  accountRevision_ = MyAPI::accountRevision().addListener([this] {
    if (!mounted()) return;
    setState([&] { _retireEdit(); });
  });
  spawn(_loadScheme(), "split scheme");
}

void LocationSplitSectionState::didUpdateWidget(const LocationSplitSection& old) {
  // Services are compared as pointers, so a refreshed object with the same id also retires the
  // edit and loads again, while a change of callbacks alone does neither.
  if (old.o.service == widget().o.service) return;
  _retireEdit();
  enabled = widget().o.service && widget().o.service->splitTunneling;
  spawn(_loadScheme(), "split scheme");
}

void LocationSplitSectionState::dispose() {
  accountRevision_.reset();
  _retireEdit();
}

// Raising the generation makes the holds test of a waiting edit false, so its late answer is
// dropped. It does not redraw by itself; the account listener wraps it in setState for that.
void LocationSplitSectionState::_retireEdit() {
  ++editGeneration;
  editing = false;
  errorText.reset();
  errorOrigin.reset();
  errorCurrent = nullptr;
}

// The stored error is tested at each build, so one whose edit or origin is no longer current stays
// hidden even before its fields are cleared.
bool LocationSplitSectionState::_errorShown() const {
  return errorText && errorOrigin && errorOrigin->isCurrent() && errorCurrent && errorCurrent();
}

Widget LocationSplitSectionState::build(BuildContext&) {
  std::function<void(bool)> onSwitch;
  std::function<void()> onOpen;
  // During an edit both handlers stay empty, which leaves the switch, the row and the routes
  // button without an action and keeps a second editor from opening over the first.
  if (!editing) {
    onSwitch = [this](bool on) { spawn(edit(on), "split edit"); };
    onOpen = [this] {
      // Opening from a card that is off asks for on, so the editor starts with this service as the
      // entry. From a card that is on it passes no wish and the entry stays as loaded.
      spawn(edit(enabled ? std::nullopt : std::optional<bool>(true)), "split edit");
    };
  }
  Widgets titles{
      Text(tr("split_tunneling"),
           {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}})};
  if (!scheme) {
    titles.push_back(
        Text(tr("location_split_summary"), {.key = Key("location-split-summary"),
                                            .style = {.size = 13, .color = SplitColors::muted}}));
  }
  std::function<void()> toggle;
  // The row's toggle carries no value, so the one shown at this build is captured and inverted.
  if (onSwitch) toggle = [onSwitch, enabled = enabled] { onSwitch(!enabled); };
  Widget row = GestureDetector(
      {.key = Key("location-split-row"),
       .onTap = onOpen,
       .enabled = !editing,
       .child =
           Row({Expanded(Column(std::move(titles), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 2})),
                SizedBox(12, 0),
                Switch({.key = Key("location-split-switch"),
                        .value = enabled,
                        .onChanged = onSwitch,
                        .activeColor = SplitColors::accent})})});
  row = ControlRow({.title = tr("split_tunneling"),
                    .subtitle = scheme ? "" : tr("location_split_summary"),
                    .checked = enabled,
                    .onToggle = std::move(toggle),
                    .child = std::move(row)});
  Widgets column{row};
  if (scheme) column.push_back(SplitSchemeLines({.exits = *scheme, .presets = schemePresets}));
  column.push_back(TextByIconButton(
      {.key = Key("location-split-routes"),
       .text = tr("location_split_routes"),
       .onPressed = onOpen,
       .borderColor = Colors::white.withAlpha(0.2),
       .icon = Icon(app_icons::directions, {.size = 20, .color = Colors::white})}));
  if (editing)
    column.push_back(ProgressBar({.key = Key("location-split-editing"), .thickness = 2}));
  if (_errorShown()) {
    // The notice gets its own copy of the test, since the field is set to null when the edit is
    // retired.
    std::function<bool()> test = errorCurrent;
    column.push_back(
        BodySimpleText({.key = Key("location-split-error"),
                        .text = *errorText,
                        .color = brand::red,
                        .fontSize = 13,
                        .textAlign = TextAlign::start,
                        .origin = errorOrigin,
                        .stillShown = [test]() -> std::optional<bool> { return test && test(); }}));
  }
  return splitCard(std::move(column), Key("location-split-section"), std::nullopt, 10);
}

Task<void> LocationSplitSectionState::_loadScheme() {
  const Alive alive = this->alive();
  const ActiveServicePtr service = widget().o.service;
  if (!service) co_return;
  // The alive flag comes first: once the state is gone, nothing may be read through this.
  auto same = [alive, this, service] {
    return alive && mounted() && widget().o.service == service;
  };
  std::optional<LocationSplitConfig> local;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!same()) co_return;
    const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
    if (prefs && isSplitTunnelPerDeviceOnly(*prefs, owner))
      local = readLocalLocationSplitConfig(*prefs, owner);
  } catch (const std::exception&) {
    // Unreadable preferences count as having no device copy, and the load goes on with the other
    // sources.
    if (!alive) co_return;
  }
  if (!same()) co_return;
  if (local) {
    // The device copy overrides the service's own flag. If it names another entry, say 9 on the
    // card of service 7, the card shows off and no scheme, unless the service is an auto pair
    // entry, which still gets a scheme.
    if (local->entryServiceId != service->id && !service->isRuAutoPairEntry) {
      setState([&] {
        enabled = false;
        scheme.reset();
      });
      co_return;
    }
    setState([&] { enabled = local->entryServiceId == service->id; });
  } else if (!service->splitTunneling && !service->isRuAutoPairEntry) {
    if (scheme) setState([&] { scheme.reset(); });
    co_return;
  }
  // Taken after the early returns, so a load that gets this far outdates the earlier ones still
  // waiting for replies.
  const int64_t generation = ++loadGeneration;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::function<bool()> holds = [same, this, generation] {
    return same() && loadGeneration == generation;
  };
  try {
    // The device copy wins over the watch's configuration. A service that reaches this point
    // without a copy and without split tunneling makes no configuration or catalogue request and
    // uses what the watch holds.
    std::optional<LocationSplitConfig> config =
        local ? local : SplitMissingExitsWatch::instance().config;
    std::vector<TrafficPreset> presets = config ? config->presets : std::vector<TrafficPreset>{};
    if (local || service->splitTunneling) {
      // A configuration for another entry does not describe this service, so it is replaced by a
      // fresh read, as is a missing one.
      if (!config || config->entryServiceId != service->id) {
        auto reading = LocationSplitApi::locationSplitRequest("", scope, holds);
        const nlohmann::json reply = co_await reading;
        if (!holds()) co_return;
        config = locationSplitSectionConfigOf(reply);
      }
      auto cataloguing = LocationSplitApi::locationSplitRequest("/presets", scope, holds);
      const nlohmann::json catalogue = co_await cataloguing;
      if (!holds()) co_return;
      // Taken again because the configuration may just have been replaced. Its own presets come
      // before those of the catalogue.
      presets = config->presets;
      for (TrafficPreset& p : catalogOf(catalogue)) presets.push_back(std::move(p));
    }
    ActiveServicesArgs servicesArgs;
    servicesArgs.accountScope = scope;
    servicesArgs.isCurrent = [holds]() -> std::optional<bool> { return holds(); };
    auto listing = ActiveServicesApi::getActiveServices(servicesArgs);
    const DataOrFailure<ActiveServiceList> services = co_await listing;
    if (!holds()) co_return;
    // When the listing fails, a list of this service alone still lets a scheme be built.
    ActiveServiceList list = services.isSuccess() ? services.value().value_or(ActiveServiceList{})
                                                  : ActiveServiceList{service};
    std::optional<SplitExits> built = splitExitsOf(service, list, config);
    // The scheme and its presets are replaced in one step, so no build pairs a new scheme with old
    // presets.
    setState([&] {
      scheme = std::move(built);
      schemePresets = std::move(presets);
    });
  } catch (const std::exception&) {
    // Scheme loads never show errors: the card keeps what it showed.
  }
}

// The switch does not move when tapped: the wish changes the configuration handed to the editor,
// and enabled follows only after the page returns a saved one. Closing the page without saving
// leaves the card as it was.
Task<void> LocationSplitSectionState::edit(std::optional<bool> wish) {
  const Alive alive = this->alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const NoticeOrigin origin = NoticeOrigin::capture();
  const int64_t generation = ++editGeneration;
  const ActiveServicePtr service = widget().o.service;
  // Everything the edit depends on is captured before the first wait. A new edit, another account,
  // another service object or an unmounted card each makes this false for good or until things
  // match again.
  std::function<bool()> holds = [alive, this, scope, generation, service] {
    return alive && mounted() && scope.isCurrent() && editGeneration == generation &&
           widget().o.service == service;
  };
  if (!service || !holds()) co_return;
  setState([&] {
    editing = true;
    errorText.reset();
    errorOrigin.reset();
    errorCurrent = nullptr;
  });
  std::optional<LocationSplitConfig> saved;
  std::optional<std::string> failure;
  try {
    auto loading = loadLocationSplitEditor(scope, holds);
    std::optional<LocationSplitPageArgs> args = co_await loading;
    if (args && holds()) {
      // An absent wish equals neither true nor false, so it changes nothing. Off clears the entry
      // only if it is this service: with entry 9, switching off on service 7 leaves 9 in place.
      if (wish == true) args->config->entryServiceId = service->id;
      if (wish == false && args->config->entryServiceId == service->id)
        args->config->entryServiceId.clear();
      args->currentServiceId = service->id;
      // The editor may call this after the card is gone, so the state is tested before the widget
      // is read.
      args->onServiceSettingsResult = [alive, this](const std::any& r) {
        if (alive && mounted() && widget().o.onServiceSettingsResult)
          widget().o.onServiceSettingsResult(r);
      };
      auto pushed = pages().open(context(), kLocationSplitPageRoute, *args);
      const std::any answer = co_await pushed;
      // The pointer form of any_cast gives null for another type or an empty answer, so a page
      // closed without a configuration leaves saved empty.
      if (const auto* c = std::any_cast<LocationSplitConfig>(&answer)) saved = *c;
    }
  } catch (const std::exception& e) {
    failure = errorTextOf(e);
  }
  if (!alive) co_return;
  if (saved && holds()) {
    enabled = saved->entryServiceId == service->id;
    // Must come before the load, which takes its configuration from the watch and would otherwise
    // draw the previous one.
    SplitMissingExitsWatch::instance().adoptConfig(*saved);
    spawn(_loadScheme(), "split scheme");
    if (widget().o.onChanged) widget().o.onChanged();
  }
  // The owner's callback above may have removed the card, so both are tested again.
  if (!alive || !mounted()) co_return;
  if (failure && holds()) {
    errorText = *failure;
    errorOrigin = origin;
    // The error lives as long as this edit is the latest: the next one raises the generation and
    // the test turns false. No setState is needed here, since a holding edit reaches the one
    // below.
    errorCurrent = holds;
  }
  // A retired edit must not clear the flag, which may by now belong to a newer edit.
  if (editGeneration == generation) setState([&] { editing = false; });
}

std::unique_ptr<StateBase> LocationSplitSection::createState() const {
  return std::make_unique<LocationSplitSectionState>();
}

Widget MakeLocationSplitSection(LocationSplitSectionOptions options) {
  return make<LocationSplitSection>(std::move(options));
}

}  // namespace quelvo
