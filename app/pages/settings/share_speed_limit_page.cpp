/*
 * Shows and edits the speed limits of one share: a limit for the guest as a whole and one for each
 * of the guest's devices. The state loads the limits when it starts and on a pull to refresh, and
 * its body is drawn from the last answer. Guest edits happen on the page, device edits in a bottom
 * sheet, and both save through one method whose answer replaces the loaded data. Because requests
 * and the sheet can outlast the page, callbacks carry a marker that tells whether the state still
 * exists.
 */
#include "pages/settings/share_speed_limit_page.h"

#include <any>

#include "localization/translations.h"
#include "pages/load_answer.h"
#include "services/my_api/share_request.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/primary_loading.h"
#include "widgets/scroll.h"
#include "widgets/signal_colors.h"
#include "widgets/speed_limit/speed_limit_editor.h"
#include "widgets/speed_limit/speed_limit_texts.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

class ShareSpeedLimitPageState;

// Holds just the arguments; everything that changes lives in the state, which reads them through
// its widget.
class ShareSpeedLimitPage : public StatefulOf<ShareSpeedLimitPage, ShareSpeedLimitPageState> {
 public:
  explicit ShareSpeedLimitPage(ShareSpeedLimitPageArgs a) : args(std::move(a)) {}
  ShareSpeedLimitPageArgs args;
  std::string typeName() const override { return "ShareSpeedLimitPage"; }
};

// Pending and none share the neutral blue, since neither is a success or a failure. Listing them
// without a default lets the compiler warn when a new state is added and not handled.
Color speedPageStateColor(SpeedLimitState state) {
  switch (state) {
    case SpeedLimitState::applied:
      return signal_colors::softSuccess;
    case SpeedLimitState::unsupported:
      return Color::argb(0xFFE0B25C);
    case SpeedLimitState::failed:
      return signal_colors::softFailure;
    case SpeedLimitState::pending:
    case SpeedLimitState::none:
      break;
  }
  return signal_colors::quietBlue;
}

Widget speedPageText(const std::string& text, double size, Color color, Key key = {},
                     FontWeight weight = FontWeight::regular) {
  return Text(text,
              {.key = std::move(key), .style = {.size = size, .weight = weight, .color = color}});
}

// Children are stretched to the full width while the column stays as tall as its content, which
// suits both the cards and the shrink-wrapped sheet.
Widget speedPageColumn(Widgets children, Key key = {}, double spacing = 6) {
  return Column(std::move(children), {.key = std::move(key),
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = spacing});
}

// The dot and its text take the same colour from one call, so they can't disagree. A radius of 4
// on an 8 by 8 box makes the dot round.
Widget speedPageStateRow(const ShareSpeedLimitDevice& device) {
  const Color color = speedPageStateColor(device.state);
  return Row({Container({.width = 8,
                         .height = 8,
                         .decoration =
                             BoxDecoration{.color = color, .radius = BorderRadius::circular(4)}}),
              Expanded(speedPageText(speedLimitStateText(device.state), 12.5, color,
                                     Key("speed-limit-device-state-" + device.deviceId)))},
             {.spacing = 8});
}

// A save from a sheet whose page has gone.
Task<std::optional<std::string>> speedPageGone() { co_return tr("unexpected_error"); }

// The page is in one of three views: loading, a note when there is no usable data, or the editors.
// All are derived from _loading, _data and _error, so changes to these go through setState.
class ShareSpeedLimitPageState : public State<ShareSpeedLimitPage> {
 public:
  void initState() override {
    _event("speed_limit_opened", "share_guest");
    spawn(_load(), "share speed limit");
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    return BackPageFrame(Key("share-speed-limit-back"), [at] { MyNavigator::pop(*at); },
                         {.key = Key("share-speed-limit-page"),
                          .title = tr("speed_limit_title"),
                          .children = _body(),
                          .onRefresh = [this] { return _load(); }});
  }

 private:
  const ShareSpeedLimitPageArgs& args() const { return widget().args; }

  // Sends a telemetry event with the share's common properties. The extras are merged last, so an
  // extra with the same name as a common property replaces it.
  void _event(const std::string& name, const std::string& scope,
              AppActionEvents::Props extra = AppActionEvents::Props::object()) {
    AppActionEvents::Props props = {{"scope", scope}, {"share_id", args().share.id}};
    // The surface is reported with the opening event alone, not with a submitted save.
    if (name == "speed_limit_opened") props["surface"] = "app";
    // Without a service the property is still sent, as an empty value, so the key is present in
    // both cases.
    props["service_id"] =
        args().serviceId ? AppActionEvents::Props(*args().serviceId) : AppActionEvents::Props();
    for (auto it = extra.begin(); it != extra.end(); ++it) props[it.key()] = it.value();
    AppActionEvents::send(name, std::move(props));
  }

  // Serves the first load and the pull to refresh. A refresh doesn't set _loading again, so the
  // content already shown stays in place while the request runs.
  Task<void> _load() {
    const Alive alive = this->alive();
    Task<DataOrFailure<ShareSpeedLimit>> loading =
        ShareApi::getShareSpeedLimit(args().share.id, args().serviceId);
    const DataOrFailure<ShareSpeedLimit> answer = co_await loading;
    // The marker is tested before mounted(), because mounted() is itself a call on this state and
    // may not be made once the state is gone.
    if (!alive || !mounted()) co_return;
    setState([&] { takeLoadAnswer(answer, _loading, _data, _error); });
  }

  // Saves a limit for one device, or for the guest as a whole when deviceId is empty. The result
  // is what the editor expects: no value for success, otherwise the message to show.
  Task<std::optional<std::string>> _save(SpeedLimit limit, std::optional<std::string> deviceId) {
    const Alive alive = this->alive();
    Task<DataOrFailure<ShareSpeedLimit>> saving =
        ShareApi::putShareSpeedLimit(args().share.id, limit, deviceId, args().serviceId);
    const DataOrFailure<ShareSpeedLimit> answer = co_await saving;
    const std::optional<std::string> failure =
        answer.isSuccess() ? std::nullopt : std::optional(answer.message()->display());
    AppActionEvents::Props extra = {{"mode", std::string(speedLimitModeName(limit.mode))},
                                    {"ok", answer.isSuccess()}};
    // The error code is added on failure alone; a successful save is marked by ok being true.
    if (failure) extra["error"] = speedLimitErrorCode(failure);
    _event("speed_limit_submitted", deviceId ? "share_device" : "share_guest", std::move(extra));
    if (failure) co_return failure;
    // A success without a value in the answer leaves the shown data as it was and still counts as
    // saved.
    if (alive && mounted() && answer.value()) {
      setState([&] {
        _data = *answer.value();
        // The counter is part of each device card's key, so after a device save "0_abc" becomes
        // "1_abc" and the cards are built anew. A guest save leaves the keys as they are.
        if (deviceId) ++_cardGeneration;
      });
    }
    co_return std::nullopt;
  }

  // The sheet's context, when given, is closed before the recreate action runs.
  std::function<void()> _recreate(BuildContext* sheet) {
    // No recreate action was passed in, so an empty function is returned and the hint gets nothing
    // to run.
    if (!args().recreate) return nullptr;
    // The page's context is taken now, as the recreate action must run on the page: a sheet's
    // context is closed by then.
    BuildContext* page = &context();
    const Alive alive = this->alive();
    return [this, alive, sheet, page] {
      // The button may sit in a sheet that outlives the page, in which case a press does nothing.
      if (!alive) return;
      AppActionEvents::Props props = AppActionEvents::Props::object();
      props["service_id"] =
          args().serviceId ? AppActionEvents::Props(*args().serviceId) : AppActionEvents::Props();
      AppActionEvents::send("speed_limit_recreate_clicked", std::move(props));
      // A copy is taken before the sheet closes, so the call after the pop relies on local values
      // and not on the arguments held by the widget.
      auto recreate = args().recreate;
      if (sheet) MyNavigator::pop(*sheet);
      recreate(*page);
    };
  }

  Widgets _body() {
    // The order of these checks matters: before the first answer _data is empty too, and without
    // this line a page still loading would show the unavailable note.
    if (_loading) return {Padding(EdgeInsets::symmetric(0, 32), Center(PrimaryLoading(28)))};
    // Covers both a load that brought no data and an answer saying that limits are not available
    // for this share.
    if (!_data || !_data->available) return {_note()};
    // The guest editor offers unlimited and limit but not inherit, because the guest limit is the
    // one that devices inherit from.
    Widgets out{
        _guestHeader(),
        SpeedLimitKestrixNote(),
        speedPageText(tr("speed_limit_guest_section"), 15, Colors::white, {}, FontWeight::semiBold),
        speedPageText(tr("speed_limit_guest_hint"), 12.5, app_colors::cardText),
        MakeSpeedLimitEditor(
            {.key = Key("speed-limit-guest-editor"),
             .value = _data->guest,
             .modes = {SpeedLimitMode::unlimited, SpeedLimitMode::limit},
             .onSave = [this](SpeedLimit limit) { return _save(limit, std::nullopt); },
             .keyPrefix = "speed-limit-guest"}),
        speedPageText(tr("speed_limit_devices_title"), 15, Colors::white, {},
                      FontWeight::semiBold)};
    // The message takes the place of the cards, so the section title is never left without
    // anything under it.
    if (_data->devices.empty()) {
      out.push_back(speedPageText(tr("speed_limit_devices_empty"), 12.5, app_colors::cardText,
                                  Key("speed-limit-devices-empty")));
    }
    for (const ShareSpeedLimitDevice& device : _data->devices) out.push_back(_deviceCard(device));
    return out;
  }

  Widget _note() {
    // Red is kept for a load that failed with nothing to show. An answer that says limits are
    // unavailable is no failure and gets the quiet blue.
    const bool red = !_data && _error;
    const Color color = red ? signal_colors::softFailure : signal_colors::quietBlue;
    return Container(
        {.padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = color.withOpacity(0.14),
                           .border = BorderSide{.width = 1, .color = color.withOpacity(0.5)},
                           .radius = BorderRadius::circular(12)},
         .child = speedPageText(_error ? *_error : tr("speed_limit_unavailable"), 13.5, color,
                                Key("speed-limit-note"))});
  }

  Widget _guestHeader() {
    Widgets lines{
        Text(args().share.granteeEmailMasked,
             {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
              .maxLines = 1,
              .overflow = TextOverflow::ellipsis})};
    // The name is optional; without it the header is the masked e-mail alone.
    if (!args().vpnName.empty()) {
      lines.push_back(
          speedPageText(args().vpnName, 12.5, app_colors::cardText, Key("speed-limit-vpn-name")));
    }
    return Row({Icon(Icons::person, {.size = 24, .color = Colors::white}),
                Expanded(speedPageColumn(std::move(lines), {}, 2))},
               {.spacing = 12});
  }

  // Joins label and service, for example "Phone" and "Work" to "Phone · Work". An empty label
  // gives the translated placeholder, and an empty service name adds nothing, not even the
  // separator.
  std::string _deviceName(const ShareSpeedLimitDevice& device) const {
    std::string name = device.label.empty() ? tr("speed_limit_device_unnamed") : device.label;
    if (!device.serviceName.empty()) name += " · " + device.serviceName;
    return name;
  }

  Widget _deviceCard(const ShareSpeedLimitDevice& device) {
    Widgets lines{
        Text(_deviceName(device), {.key = Key("speed-limit-device-name-" + device.deviceId),
                                   .style = {.size = 15.0, .color = Colors::white},
                                   .maxLines = 1,
                                   .overflow = TextOverflow::ellipsis}),
        speedPageText(speedLimitSummary(device.speedLimit, tr("speed_limit_mode_inherit_guest")),
                      12.5, app_colors::cardText)};
    // The line is left out when the server reports no effective limit, so the card then shows the
    // chosen setting and its state alone.
    if (device.effective) {
      lines.push_back(speedPageText(
          tr("speed_limit_effective", {{"value", speedLimitValueText(*device.effective)}}), 12.5,
          app_colors::cardText));
    }
    lines.push_back(speedPageStateRow(device));
    // The hint acts on its own, so it sits beside the card's tap target rather than inside it.
    Widget target = MakeTvFocusable(
        {.key = Key(std::to_string(_cardGeneration) + "_" + device.deviceId),
         .child = Container(
             {.key = Key("speed-limit-device-" + device.deviceId),
              .color = Colors::transparent,  // the whole card takes the tap
              .child = Row({Icon(app_icons::devices, {.size = 22, .color = Colors::white}),
                            Expanded(speedPageColumn(std::move(lines), {}, 4)),
                            Icon(Icons::chevronRight, {.size = 22, .color = app_colors::cardText})},
                           {.spacing = 12})}),
         .onTap = [this, device] { spawn(_editDevice(device), "device speed limit"); },
         .radius = 14,
         .semanticLabel = _deviceName(device)});
    Widgets column{std::move(target)};
    // The inset of 34 is the icon's width of 22 plus the row's spacing of 12, which puts the hint
    // under the card's text.
    if (device.state == SpeedLimitState::unsupported) {
      column.push_back(
          Padding(EdgeInsets::only(34, 0, 0, 0),
                  SpeedLimitRecreateHint(_recreate(nullptr), Key("speed-limit-recreate-hint"))));
    }
    return Container({.padding = EdgeInsets::all(14),
                      .decoration = BoxDecoration{.color = app_colors::cardTint,
                                                  .radius = BorderRadius::circular(14)},
                      .child = speedPageColumn(std::move(column), {}, 8)});
  }

  // The device is taken by value because the coroutine waits for the sheet to close, and a refresh
  // or save can replace the list it came from meanwhile.
  Task<void> _editDevice(ShareSpeedLimitDevice device) {
    _event("speed_limit_opened", "share_device");
    BottomSheetOptions o;
    o.name = "speed-limit-device-sheet";
    const Alive alive = this->alive();
    // The name is worked out before the sheet opens, since the builder may run again when the page
    // can no longer be asked.
    const std::string name = _deviceName(device);
    // The sheet sits on the root navigator: it may outlive the page, so it reaches the page only
    // while that is there.
    o.builder = [this, alive, device, name](BuildContext& sheet) -> Widget {
      BuildContext* at = &sheet;
      Widgets column{speedPageText(tr("speed_limit_device_title"), 17, Colors::white, {},
                                   FontWeight::semiBold),
                     speedPageText(name, 14, app_colors::cardText)};
      if (device.state == SpeedLimitState::unsupported) {
        column.push_back(speedPageText(speedLimitStateText(device.state), 13,
                                       speedPageStateColor(device.state)));
        // The marker is checked at each build of the sheet, and the returned action checks it
        // again when pressed. The sheet's own context goes along so that the action can close it
        // first.
        column.push_back(SpeedLimitRecreateHint(alive ? _recreate(at) : nullptr,
                                                Key("speed-limit-sheet-recreate-hint")));
      }
      column.push_back(speedPageText(tr("speed_limit_device_hint"), 12.5, app_colors::cardText));
      const std::string deviceId = device.deviceId;
      // A device has the third mode, inherit, which hands it back to the guest limit; its label
      // says so.
      column.push_back(MakeSpeedLimitEditor(
          {.key = Key("speed-limit-device-editor"),
           .value = device.speedLimit,
           .modes = {SpeedLimitMode::inherit, SpeedLimitMode::unlimited, SpeedLimitMode::limit},
           .inheritLabel = tr("speed_limit_mode_inherit_guest"),
           .onSave =
               [this, alive, deviceId](SpeedLimit limit) {
                 // Checked when the user saves, not when the sheet is built. If the page has gone,
                 // the editor gets an error text in place of a request.
                 return alive ? _save(limit, deviceId) : speedPageGone();
               },
           .keyPrefix = "speed-limit-device"}));
      column.push_back(SpeedLimitKestrixNote());
      return ScrollView({.child = Padding(EdgeInsets::all(20),
                                          speedPageColumn(std::move(column),
                                                          Key("speed-limit-device-sheet"), 12)),
                         .shrinkWrap = true});
    };
    Task<std::any> showing = showModalBottomSheetRaw(context(), std::move(o));
    co_await showing;
  }

  // Starts true so that the first build, before the request has answered, shows the spinner.
  bool _loading = true;
  std::optional<ShareSpeedLimit> _data;
  std::optional<std::string> _error;
  int64_t _cardGeneration = 0;
};

}  // namespace

Widget MakeShareSpeedLimitPage(ShareSpeedLimitPageArgs args) {
  return make<ShareSpeedLimitPage>(std::move(args));
}

}  // namespace quelvo
