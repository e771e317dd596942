/*
 * Shows who is asking to be linked or logged in under a code and lets the signed-in user approve
 * or refuse. The facts load first, and build then picks one view from the shared state: loading,
 * outcome, sign-in, confirmation or error. A choice runs through _decide or, when a matching
 * option must be picked, _decideMatch; both mark the page busy, send the answer and finish in
 * _failDecision or _endDecision. Closing clears the pending code and pops with true just for an
 * approval. The request time is worded by deviceLinkRequestTime, in local calendar days.
 */
#include "pages/device_link_page.h"

#include <glib.h>

#include <any>
#include <optional>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/device_link_info.h"
#include "pages/load_answer.h"
#include "pages/signed_in_load_state.h"
#include "services/device_links.h"
#include "services/my_api/device_approval_api.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/device_labels.h"
#include "utils/my_navigator.h"
#include "utils/non_empty_join.h"
#include "utils/page_registry.h"
#include "widgets/account/account_accents.h"
#include "widgets/account/account_page_frame.h"
#include "widgets/account/close_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/primary_loading.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class DeviceLinkPageState;

class DeviceLinkPage : public StatefulOf<DeviceLinkPage, DeviceLinkPageState> {
 public:
  explicit DeviceLinkPage(std::string c) : code(std::move(c)) {}
  // Sent unchanged with the load and with each decision, and shown to the user for comparison when
  // no match is needed.
  std::string code;  // normalised
  std::string typeName() const override { return "DeviceLinkPage"; }
};

const Color kWarningAmber = Color::rgb(0xFFB300);

// How a finished decision ended. A mismatch comes from _decideMatch alone and means that the
// request went through but the picked option was not accepted.
enum class Outcome { approved, denied, mismatch };

// Builds the time as the epoch plus microseconds, which keeps fractions of a second, and converts
// it to the local zone. The caller owns the result and must release it with g_date_time_unref.
GDateTime* localTime(std::chrono::system_clock::time_point t) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch());
  GDateTime* utc = g_date_time_new_from_unix_utc(0);
  GDateTime* at = g_date_time_add(utc, us.count());
  g_date_time_unref(utc);
  GDateTime* local = g_date_time_to_local(at);
  g_date_time_unref(at);
  return local;
}

// GLib returns null when it cannot format, which becomes an empty string here; g_free accepts that
// null. The time stays owned by the caller.
std::string formatted(GDateTime* t, const char* format) {
  gchar* text = g_date_time_format(t, format);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Numbers calendar days without a break across months and years, so subtracting two values counts
// the midnights between them. 31 January and 1 February differ by 1, where the days of the month
// alone would give -30.
int64_t julianDay(GDateTime* t) {
  GDate* date = g_date_new_dmy(static_cast<GDateDay>(g_date_time_get_day_of_month(t)),
                               static_cast<GDateMonth>(g_date_time_get_month(t)),
                               static_cast<GDateYear>(g_date_time_get_year(t)));
  const int64_t day = g_date_get_julian(date);
  g_date_free(date);
  return day;
}

// The label keeps its natural width and the value takes the rest of the row, aligned to the right
// edge.
Widget factRow(const char* key, const std::string& label, Widget value) {
  return Row({Text(label, {.style = {.size = 14.0, .color = app_colors::cardText}}),
              Expanded(Align({.alignment = Alignment::centerRight(), .child = std::move(value)}))},
             {.key = Key(key), .crossAxisAlignment = CrossAxisAlignment::center, .spacing = 12});
}

Widget factValue(const std::string& text) {
  return Text(text, {.style = {.family = std::string("Raleway"),
                               .size = 15.0,
                               .weight = FontWeight::semiBold,
                               .color = Colors::white},
                     .align = TextAlign::end});
}

// Signed out the page shows the sign-in view at once.
class DeviceLinkPageState : public SignedInLoadState<DeviceLinkPage> {
 public:
  DeviceLinkPageState() : SignedInLoadState("device link facts") {}

  Widget build(BuildContext&) override {
    Widgets children;
    // The order of these checks matters. An outcome comes before the sign-in check, so the result
    // of a decision stays readable even if the session ends. Facts that are no longer pending fall
    // through to the error view.
    if (_loading) {
      children = {SizedBox(0, 48), PrimaryLoading(28, Key("device-link-loading")),
                  AccountBodyText(tr("device_link_loading"))};
    } else if (_outcome) {
      children = _outcomeView();
    } else if (!MyAPI::auth()) {
      children = _signInView();
    } else if (_info && _info->isPending()) {
      children = _confirmationView();
    } else {
      children = _errorView();
    }
    return ClosePageFrame(
        Key("device-link-page"), Key("device-link-close-icon"),
        [this] { spawn(_close(), "device link close"); }, std::move(children));
  }

 private:
  // False while no facts are loaded, so it can be called in any state, and code behind it may read
  // _info.
  bool _isLogin() const { return _info && _info->kind == "login"; }

  // Needs _info to be set, which build has checked. A request that needs a match shows options to
  // pick from instead of the code and the approve button; the deny button is there in both cases.
  Widgets _confirmationView() {
    const DeviceLinkInfo& info = *_info;
    const bool login = _isLogin();
    const bool match = info.needsMatch();
    Widgets facts;
    // In the match case the user compares the options with the other device, so the code row is
    // left out.
    if (!match) {
      facts.push_back(
          factRow("device-link-code", tr("device_link_fact_code"),
                  Text(widget().code, {.style = {.family = std::string("DejaVu Sans Mono"),
                                                 .size = 22.0,
                                                 .weight = FontWeight::bold,
                                                 .color = Colors::white,
                                                 .letterSpacing = 2.0},
                                       .align = TextAlign::end})));
    }
    if (!info.deviceName.empty())
      facts.push_back(
          factRow("device-link-device", tr("device_link_fact_device"), factValue(info.deviceName)));
    // Empty parts are dropped before joining, so a request with just the app version 2.1 reads
    // "2.1" with no stray separators. The label functions are not called for empty values.
    const std::string platform = joinNonEmpty(
        {info.platform.empty() ? std::string() : platformLabel(info.platform), info.appVersion,
         info.install.empty() ? std::string() : installLabel(info.install)},
        " · ");
    if (!platform.empty())
      facts.push_back(
          factRow("device-link-platform", tr("device_link_fact_platform"), factValue(platform)));
    // The label follows the data: without a city the same row is titled as a country.
    if (const std::string place = info.place(); !place.empty()) {
      facts.push_back(factRow(
          "device-link-city",
          tr(info.city.empty() ? "login_approval_fact_country" : "login_approval_fact_city"),
          factValue(place)));
    }
    if (!info.ip.empty())
      facts.push_back(factRow("device-link-ip",
                              tr(login ? "login_approval_fact_ip" : "device_link_fact_ip"),
                              factValue(info.ip)));
    if (info.createdAt) {
      // The current time comes from the scheduler and not straight from the system clock, so the
      // wording follows the clock the scheduler supplies.
      facts.push_back(
          factRow("device-link-time", tr("login_approval_fact_time"),
                  factValue(deviceLinkRequestTime(*info.createdAt, scheduler().wallNow()))));
    }

    Widgets children{
        AccountMark(login ? app_icons::phoneLock : app_icons::tv, kAccountAccent),
        AccountTitleText(tr(login ? "login_approval_confirm_title" : "device_link_title"),
                         Key("device-link-title")),
        AccountBodyText(tr(match   ? "login_approval_match_confirm_lead"
                           : login ? "login_approval_confirm_lead"
                                   : "device_link_lead")),
        Container(
            {.key = Key("device-link-facts"),
             .padding = EdgeInsets::all(16),
             .decoration = BoxDecoration{.color = Color::argb(0x14FFFFFF),
                                         .radius = BorderRadius::circular(16)},
             .child = Column(std::move(facts),
                             {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})}),
        Row({Icon(Icons::warning, {.size = 22, .color = kWarningAmber}),
             Expanded(AccountBodyText(tr(match   ? "login_approval_match_warning"
                                         : login ? "login_approval_confirm_warning"
                                                 : "device_link_warning"),
                                      {}, TextAlign::start))},
            {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10})};
    // A failed decision leaves the facts in place, so its message appears here above the buttons
    // for another try.
    if (_error) children.push_back(AccountErrorBox(*_error, Key("device-link-action-error")));
    // While a decision is under way the progress view replaces all the buttons, and the early
    // return keeps them out.
    if (_busy) {
      children.push_back(PrimaryLoading(28, Key("device-link-working")));
      children.push_back(AccountBodyText(tr("device_link_working")));
      return children;
    }
    if (match) {
      Widgets options;
      // Each callback copies its option, because the loop variable refers into _info, which a
      // later load may replace or reset.
      for (const auto& option : info.matchOptions) {
        options.push_back(SizedBox(
            88, 64,
            OutlinedButton({.key = Key("device-link-match-" + option),
                            .label = option,
                            .onPressed = [this, option] { spawn(_decideMatch(option), "match"); },
                            .foreground = Colors::white,
                            .height = 64,
                            .expand = true,
                            .radius = BorderRadius::circular(16),
                            .textStyle = {.size = 26.0, .weight = FontWeight::bold}})));
      }
      children.push_back(Column(
          {AccountBodyText(tr("login_approval_match_pick"), Key("device-link-match-pick")),
           Row(std::move(options), {.mainAxisAlignment = MainAxisAlignment::center,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 12})},
          {.key = Key("device-link-match"), .mainAxisSize = MainAxisSize::min, .spacing = 12}));
    } else {
      // Approval by a single tap exists just for requests that need no match; the others have to
      // go through _decideMatch.
      children.push_back(PrimaryTextButton(
          {.key = Key("device-link-approve"),
           .text = tr(login ? "login_approval_confirm_approve" : "device_link_approve"),
           .onPressed = [this] { spawn(_decide(false), "approve"); }}));
    }
    // The argument true means deny; the request is the same one that approves.
    children.push_back(DangerOutlinedButton(
        Key("device-link-deny"), tr(login ? "login_approval_confirm_deny" : "device_link_deny"),
        [this] { spawn(_decide(true), "deny"); }));
    return children;
  }

  Widgets _outcomeView() {
    const Outcome outcome = *_outcome;
    const bool approved = outcome == Outcome::approved;
    // The approved texts are the starting values, and the branches below replace them for the
    // other outcomes.
    const char* title = "device_link_approved_title";
    const char* lead = "device_link_approved_lead";
    bool offerPassword = false;
    // A mismatch and a refused login can mean that someone else knows the password, so both offer
    // to change it. A refused device link, such as a TV, gets a plain close button.
    if (outcome == Outcome::mismatch) {
      title = "login_approval_match_denied_title";
      lead = "login_approval_match_denied_lead";
      offerPassword = true;
    } else if (outcome == Outcome::denied && _isLogin()) {
      title = "login_approval_blocked_title";
      lead = "login_approval_blocked_lead";
      offerPassword = true;
    } else if (outcome == Outcome::denied) {
      title = "device_link_denied_title";
      lead = "device_link_denied_lead";
    }
    Widgets children{AccountMark(approved ? Icons::check : app_icons::block,
                                 approved ? kAccountSuccess : kDangerColor),
                     AccountTitleText(tr(title), Key("device-link-outcome-title")),
                     AccountBodyText(tr(lead), Key("device-link-outcome-lead"))};
    auto close = [this] { spawn(_close(), "device link close"); };
    if (offerPassword) {
      children.push_back(PrimaryTextButton({.key = Key("device-link-change-password"),
                                            .text = tr("login_approval_change_password"),
                                            .onPressed = [this] { _changePassword(); }}));
      // Uses the same key as the close button in the other branch, so the control that finishes
      // the page has one key whatever the outcome.
      children.push_back(PlainOutlinedButton(Key("device-link-done"), tr("close"), close));
    } else {
      children.push_back(PrimaryTextButton(
          {.key = Key("device-link-done"), .text = tr("close"), .onPressed = close}));
    }
    return children;
  }

  // Declining to sign in goes through _close like the other exits, so it also clears the pending
  // code.
  Widgets _signInView() {
    return {AccountMark(Icons::lock, kAccountAccent),
            AccountBodyText(tr("device_link_error_unauthorized"), Key("device-link-sign-in-hint")),
            PrimaryTextButton({.key = Key("device-link-sign-in"),
                               .text = tr("accept_login_button"),
                               .onPressed = [this] { spawn(_signIn(), "device link sign-in"); }}),
            PlainOutlinedButton(Key("device-link-dismiss-signin"), tr("accept_later"),
                                [this] { spawn(_close(), "device link close"); })};
  }

  // Reached when loading failed or when the request is no longer pending. The generic text covers
  // the case where no message was stored.
  Widgets _errorView() {
    return {AccountMark(app_icons::linkOff, kDangerColor),
            AccountBodyText(_error ? *_error : tr("device_link_error_generic"),
                            Key("device-link-error")),
            PrimaryTextButton({.key = Key("device-link-close"),
                               .text = tr("close"),
                               .onPressed = [this] { spawn(_close(), "device link close"); }})};
  }

  Task<void> _load() override {
    // Taken before the first suspension, since the page can be closed during the request. After
    // each wait alive is tested first, so mounted() is not called on a destroyed state.
    const Alive alive = this->alive();
    Task<DataOrFailure<DeviceLinkInfo>> loading = DeviceApprovalApi::deviceLinkInfo(widget().code);
    const DataOrFailure<DeviceLinkInfo> result = co_await loading;
    if (!alive || !mounted()) co_return;
    setState([&] {
      takeLoadAnswer(result, _loading, _info, _error);
      // A failed load drops facts from an earlier one, so they cannot be approved. A success that
      // is not pending keeps its facts but gets the "used" message, and build then shows the error
      // view.
      if (!result.isSuccess()) {
        _info.reset();
      } else if (!_info->isPending()) {
        _error = tr("device_link_error_used");
      }
    });
    // Sent after the state is updated, and just for a pending login, the case in which the
    // confirmation view has something to ask. The place itself is not sent, merely whether there
    // is one.
    if (_isLogin() && _info->isPending()) {
      AppActionEvents::send("login_approval_confirm_shown",
                            {{"platform", _info->platform}, {"has_city", !_info->place().empty()}});
    }
  }

  // Handles both plain answers, with deny choosing between them. A call while another decision
  // runs returns at once, before an event is sent, so a double tap counts once.
  Task<void> _decide(bool deny) {
    if (_busy) co_return;
    // Events are limited to logins; linking another kind of device sends none from here.
    if (_isLogin())
      AppActionEvents::send(deny ? "login_approval_confirm_deny"
                                 : "login_approval_confirm_approve");
    _startDecision();
    const Alive alive = this->alive();
    Task<DataOrFailure<Nothing>> deciding =
        DeviceApprovalApi::approveDeviceLink(widget().code, deny);
    const DataOrFailure<Nothing> result = co_await deciding;
    if (!alive || !mounted()) co_return;
    if (!result.isSuccess()) {
      _failDecision(result.message()->display());
      co_return;
    }
    Task<void> ending = _endDecision(alive, deny ? Outcome::denied : Outcome::approved);
    co_await ending;
  }

  // Sends the picked option as the approval. There are three results: a failure returns to the
  // options with a message, an approval ends the page as approved, and anything else ends it as a
  // mismatch with no second pick.
  Task<void> _decideMatch(std::string match) {
    if (_busy) co_return;
    AppActionEvents::send("login_approval_confirm_approve", {{"match", true}});
    _startDecision();
    const Alive alive = this->alive();
    Task<LoginMatchResult> deciding = DeviceApprovalApi::approveLoginMatch(widget().code, match);
    const LoginMatchResult result = co_await deciding;
    if (!alive || !mounted()) co_return;
    if (result.outcome == LoginMatchOutcome::failed) {
      // A failure may come without a text, so the generic one stands in and the error box is not
      // left empty.
      _failDecision(result.message ? result.message->display() : tr("device_link_error_generic"));
      co_return;
    }
    Task<void> ending =
        _endDecision(alive, result.outcome == LoginMatchOutcome::approved ? Outcome::approved
                                                                          : Outcome::mismatch);
    co_await ending;
  }

  // Clears the message of an earlier attempt together with setting the flag, so an old error is
  // not shown beside the progress view.
  void _startDecision() {
    setState([this] {
      _busy = true;
      _error.reset();
    });
  }

  // Leaves _info and _outcome alone, which brings the confirmation view back with its buttons.
  void _failDecision(std::string message) {
    setState([&] {
      _busy = false;
      _error = std::move(message);
    });
  }

  // The decision was taken: the code is spent, and the page shows how it ended.
  Task<void> _endDecision(Alive alive, Outcome outcome) {
    // The code is cleared before the outcome is shown. _busy stays true during this wait, so the
    // decision buttons cannot return in between.
    Task<void> clearing = DeviceLinks::instance().clearPendingCode();
    co_await clearing;
    if (!alive || !mounted()) co_return;
    setState([&] {
      _busy = false;
      _outcome = outcome;
    });
  }

  Task<void> _close() {
    const Alive alive = this->alive();
    // Clearing happens on every way out through this method, including one without a decision, so
    // a dismissed code is not left pending.
    Task<void> clearing = DeviceLinks::instance().clearPendingCode();
    co_await clearing;
    if (!alive || !mounted()) co_return;
    // The opener receives a bool. An empty _outcome compares unequal to approved, so closing
    // before any decision gives false, as a refusal or a mismatch does.
    MyNavigator::pop(context(), std::any(_outcome == Outcome::approved));
  }

  void _changePassword() { spawn(pages().open(context(), kResetPasswordRoute), "reset password"); }

  // True from the start of a decision until it has failed or its outcome is stored; both decision
  // methods test it on entry.
  bool _busy = false;
  std::optional<DeviceLinkInfo> _info;
  // Set once a decision has finished and not reset afterwards, so from then on the page keeps
  // showing the outcome.
  std::optional<Outcome> _outcome;
  std::optional<std::string> _error;
};

}  // namespace

// Compares local calendar days and not elapsed hours. A request from 1 May 23:50 seen on 2 May at
// 00:10 gives days = 1 and reads as yesterday, though 20 minutes have passed.
std::string deviceLinkRequestTime(std::chrono::system_clock::time_point createdAt,
                                  std::chrono::system_clock::time_point now) {
  GDateTime* at = localTime(createdAt);
  GDateTime* today = localTime(now);
  const int64_t days = julianDay(today) - julianDay(at);
  const std::string time = formatted(at, "%H:%M");
  std::string out;
  if (days == 0) {
    out = tr("login_approval_today", {{"time", time}});
  } else if (days == 1) {
    out = tr("login_approval_yesterday", {{"time", time}});
  } else {
    // Covers older requests and also a createdAt on a later day than now, where days is negative.
    // A request from 1 May 09:05 seen on 3 May gives "01.05, 09:05"; the year is not shown.
    out = formatted(at, "%d.%m") + ", " + time;
  }
  // Both times came from localTime, which hands over ownership, so they are released here once the
  // text has been built.
  g_date_time_unref(at);
  g_date_time_unref(today);
  return out;
}

Widget MakeDeviceLinkPage(const std::string& code) { return make<DeviceLinkPage>(code); }

}  // namespace quelvo
