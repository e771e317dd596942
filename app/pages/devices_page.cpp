/*
 * Shows the account's sessions as cards and signs out one of them or all but the current one. The
 * load coroutine fills the page's fields, and build turns those fields into either a spinner or
 * the list. A sign-out asks for confirmation first, marks what is being revoked so that the
 * buttons change, calls the API, edits the local list and then loads again, so the backend's list
 * replaces the local guess. Each coroutine checks that the page still exists after a wait before
 * it touches any field. The label helpers at the end work without the page.
 */
#include "pages/devices_page.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/account_session.h"
#include "models/lenient_text.h"
#include "pages/load_answer.h"
#include "services/my_api/account_sessions_api.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/device_labels.h"
#include "utils/my_navigator.h"
#include "utils/non_empty_join.h"
#include "widgets/account/account_accents.h"
#include "widgets/account/account_page_frame.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/primary_loading.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class DevicesPageState;

class DevicesPage : public StatefulOf<DevicesPage, DevicesPageState> {
 public:
  std::string typeName() const override { return "DevicesPage"; }
};

TextStyle lineStyle() {
  return {.family = std::string("Raleway"), .size = 13.0, .color = app_colors::dimText};
}

// The card heading and the confirmation dialog both take the name from here, so a session without
// a device name reads the same in both.
std::string deviceTitle(const AccountSession& s) {
  return s.deviceName.empty() ? platformLabel(s.platform) : s.deviceName;
}

// The skeletons "yMMMd" and "Hm" leave the order of the parts to the language; "H" asks for the
// 24-hour clock, and seconds are left out.
std::string dateTime(std::chrono::system_clock::time_point t) {
  const std::string language = Translations::language();
  return formatDateTimeSkeleton(t, "yMMMd", language) + ", " +
         formatDateTimeSkeleton(t, "Hm", language);
}

// The outlined red button of a sign-out.
Widget DevicesPageActionButton(Key key, const std::string& label, std::function<void()> onPressed) {
  // An empty callback is passed on as it is; _list and _card use one while the button must not
  // start a sign-out.
  return DangerOutlinedButton(std::move(key), label, std::move(onPressed));
}

class DevicesPageState : public State<DevicesPage> {
 public:
  void initState() override {
    TrialOfferAnalytics::screenView("devices");
    // initState cannot wait, so the load runs on its own; _loading starts as true and covers the
    // time until the answer.
    spawn(_load(), "devices");
  }

  Widget build(BuildContext& context) override {
    // The back callback runs after build has returned, so it captures a pointer to the context and
    // not the local reference.
    BuildContext* at = &context;
    Widgets children;
    // The spinner replaces the whole list, messages included. _reload therefore raises _loading
    // only when there are no cards to keep on screen.
    if (_loading) {
      children = {SizedBox(0, 48), PrimaryLoading(28, Key("devices-loading"))};
    } else {
      children = _list();
    }
    return BackPageFrame(Key("devices-back"), [at] { MyNavigator::pop(*at); },
                         {.key = Key("devices-page"),
                          .title = tr("devices_nav_title"),
                          .children = std::move(children),
                          .maxWidth = 560,
                          .onRefresh = [this] { return _reload(); }});
  }

 private:
  // Message and error stand above the cards and do not replace them, so a failed sign-out leaves
  // the sessions visible below its error.
  Widgets _list() {
    Widgets children{AccountBodyText(tr("devices_description"), {}, TextAlign::start)};
    if (_message) children.push_back(AccountBodyText(*_message, Key("devices-message")));
    if (_error)
      children.push_back(Text(*_error, {.key = Key("devices-error"),
                                        .style = {.size = 14.0, .color = kDangerColor},
                                        .align = TextAlign::center}));
    // After a failed load an empty list says nothing about the account, so the "none" text is held
    // back while an error is shown.
    if (_sessions.empty() && !_error)
      children.push_back(AccountBodyText(tr("devices_none"), Key("devices-none")));
    for (const auto& session : _sessions) children.push_back(_card(session));
    const bool others = std::any_of(_sessions.begin(), _sessions.end(),
                                    [](const AccountSession& s) { return !s.current; });
    if (others) {
      // Signing out all the others has to wait while either kind of sign-out is running; until
      // then the button gets an empty callback.
      const bool enabled = !_revokingOthers && !_revokingId;
      children.push_back(DevicesPageActionButton(
          Key("devices-disconnect-others"), tr("devices_disconnect_others"),
          enabled ? std::function<void()>([this] { spawn(_disconnectOthers(), "sign out others"); })
                  : nullptr));
    }
    return children;
  }

  Widget _card(const AccountSession& s) {
    // The id becomes part of the widget keys, which keeps the parts of one card distinct from
    // those of the next.
    const std::string id = std::to_string(s.id);
    TextStyle title{.family = std::string("Raleway"),
                    .size = 16.0,
                    .weight = FontWeight::semiBold,
                    .color = Colors::white};
    Widgets head{Flexible(Text(deviceTitle(s), {.style = title}))};
    if (s.current) {
      head.push_back(Container({.key = Key("devices-current-" + id),
                                .padding = EdgeInsets::symmetric(8, 2),
                                .decoration = BoxDecoration{.color = kAccountAccent.withAlpha(0.25),
                                                            .radius = BorderRadius::circular(8)},
                                .child = Text(tr("devices_current_badge"),
                                              {.style = {.size = 12.0, .color = Colors::white}})}));
    }
    Widgets lines{Row(std::move(head), {.spacing = 8})};
    // Emptiness is tested before each label helper is called, so a missing field adds an empty
    // string and not the label of an empty value. A version "2.5.1+123" enters the line as "2.5.1
    // (123)".
    lines.push_back(Text(
        joinNonEmpty({s.platform.empty() ? std::string() : platformLabel(s.platform),
                      s.appVersion.empty() ? std::string()
                                           : tr("devices_app_version",
                                                {{"version", devicesVersionLabel(s.appVersion)}}),
                      s.install.empty() ? std::string() : installLabel(s.install)},
                     " · "),
        {.key = Key("devices-build-" + id), .style = lineStyle()}));
    if (!s.ip.empty())
      lines.push_back(Text(tr("devices_ip", {{"ip", s.ip}}),
                           {.key = Key("devices-ip-" + id), .style = lineStyle()}));
    lines.push_back(
        Text(tr("devices_login_method", {{"method", devicesLoginMethodLabel(s.loginMethod)}}),
             {.style = lineStyle()}));
    if (s.lastSeenAt)
      lines.push_back(Text(tr("devices_last_seen", {{"date", dateTime(*s.lastSeenAt)}}),
                           {.key = Key("devices-last-seen-" + id), .style = lineStyle()}));
    if (s.createdAt)
      lines.push_back(Text(tr("devices_signed_in_on", {{"date", dateTime(*s.createdAt)}}),
                           {.style = lineStyle()}));
    // The current session gets a hint and no button, so this page cannot sign out its own device.
    // An empty _revokingId equals no id, which makes a separate has-value test needless in the
    // second case.
    if (s.current) {
      lines.push_back(Text(tr("devices_current_hint"), {.style = lineStyle()}));
    } else if (_revokingId == s.id) {
      lines.push_back(PrimaryLoading(20, Key("devices-revoking-" + id)));
    } else {
      // The callback outlives this call, and a later load or erase may replace the element behind
      // s, so id and name are copied.
      const int64_t sessionId = s.id;
      const std::string name = deviceTitle(s);
      lines.push_back(DevicesPageActionButton(
          Key("devices-disconnect-" + id), tr("devices_disconnect"),
          _revokingOthers ? std::function<void()>()
                          : std::function<void()>([this, sessionId, name] {
                              spawn(_disconnect(sessionId, name), "sign out session");
                            })));
    }
    return Container(
        {.key = Key("devices-card-" + id),
         .padding = EdgeInsets::all(16),
         .decoration =
             BoxDecoration{.color = Color::argb(0x14FFFFFF),
                           .border = s.current ? BorderSide{.width = 1.5, .color = kAccountAccent}
                                               : BorderSide{},
                           .radius = BorderRadius::circular(16)},
         .child = Column(std::move(lines),
                         {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 6})});
  }

  Task<void> _load() {
    // Taken before the wait, because the page may be destroyed during it. The token lives in the
    // coroutine's own frame, so it is tested first and mounted(), which needs a living page, only
    // after it.
    const Alive alive = this->alive();
    Task<DataOrFailure<std::vector<AccountSession>>> loading =
        AccountSessionsApi::getAccountSessions();
    const DataOrFailure<std::vector<AccountSession>> result = co_await loading;
    if (!alive || !mounted()) co_return;
    setState([&] { takeLoadAnswer(result, _loading, _sessions, _error); });
  }

  // A refresh keeps the present cards on screen and shows the spinner only for an empty list. The
  // message goes because it speaks of an earlier sign-out.
  Task<void> _reload() {
    setState([this] {
      _loading = _sessions.empty();
      _message.reset();
    });
    Task<void> loading = _load();
    co_await loading;
  }

  // Asks the user to confirm a disconnect; true once confirmed on a page still shown.
  Task<bool> _confirmDisconnect(std::string body, std::string key, const char* yesKey,
                                const char* titleKey) {
    const Alive alive = this->alive();
    Task<std::optional<bool>> asking =
        showAppConfirmDialog(context(), std::move(body), std::move(key), tr(yesKey), tr(titleKey),
                             dangerConfirmExtras());
    const std::optional<bool> confirmed = co_await asking;
    // A dialog closed without an answer gives an empty optional, which counts as no. Since the
    // page is checked here too, a caller that receives true may use its fields at once.
    co_return confirmed == true && alive&& mounted();
  }

  // id and device are taken by value, since the coroutine needs them after the card that started
  // it may be gone.
  Task<void> _disconnect(int64_t id, std::string device) {
    const Alive alive = this->alive();
    Task<bool> asking =
        _confirmDisconnect(tr("devices_disconnect_confirm_body", {{"device", device}}),
                           "devices-disconnect-confirm-" + std::to_string(id),
                           "devices_disconnect_confirm_yes", "devices_disconnect_confirm_title");
    if (!co_await asking) co_return;
    // Set only after the confirmation, so a declined dialog leaves the earlier message or error in
    // place.
    setState([&] {
      _revokingId = id;
      _message.reset();
      _error.reset();
    });
    Task<DataOrFailure<Nothing>> revoking = AccountSessionsApi::revokeAccountSession(id);
    const DataOrFailure<Nothing> result = co_await revoking;
    if (!alive || !mounted()) co_return;
    // The mark is removed on both outcomes, otherwise the card would keep its spinner after a
    // failure. On success the card disappears at once, without waiting for the next load.
    setState([&] {
      _revokingId.reset();
      if (result.isSuccess()) {
        std::erase_if(_sessions, [id](const AccountSession& s) { return s.id == id; });
        _message = tr("devices_disconnected_message");
      } else {
        _error = result.message()->display();
      }
    });
    // This load leaves _loading alone, so the list is brought up to date without a spinner.
    if (result.isSuccess()) spawn(_load(), "devices");
  }

  Task<void> _disconnectOthers() {
    const Alive alive = this->alive();
    // Counted for the question only: three sessions including this one ask about 2. The closing
    // message uses the number the API returns, which can differ if the shown list was out of date.
    const auto count = std::count_if(_sessions.begin(), _sessions.end(),
                                     [](const AccountSession& s) { return !s.current; });
    Task<bool> asking = _confirmDisconnect(
        tr("devices_disconnect_others_confirm_body", {{"count", std::to_string(count)}}),
        "devices-disconnect-others-confirm", "devices_disconnect_others_confirm_yes",
        "devices_disconnect_others_confirm_title");
    if (!co_await asking) co_return;
    setState([&] {
      _revokingOthers = true;
      _message.reset();
      _error.reset();
    });
    Task<DataOrFailure<int64_t>> revoking = AccountSessionsApi::revokeOtherAccountSessions();
    const DataOrFailure<int64_t> result = co_await revoking;
    if (!alive || !mounted()) co_return;
    setState([&] {
      _revokingOthers = false;
      if (result.isSuccess()) {
        // Same rule as on the server call: whatever is not the current session goes, and the
        // current card stays.
        std::erase_if(_sessions, [](const AccountSession& s) { return !s.current; });
        _message =
            trPlural("devices_disconnected_others_message", static_cast<double>(*result.value()));
      } else {
        _error = result.message()->display();
      }
    });
    if (result.isSuccess()) spawn(_load(), "devices");
  }

  std::vector<AccountSession> _sessions;
  bool _loading = true;
  // Session whose sign-out is running; its card shows a spinner in place of the button.
  std::optional<int64_t> _revokingId;
  bool _revokingOthers = false;
  // Notice of the last successful sign-out, cleared by a refresh or when the next confirmed
  // sign-out starts.
  std::optional<std::string> _message;
  // Shared by failed loads and failed sign-outs, so the later one wins.
  std::optional<std::string> _error;
};

}  // namespace

std::string devicesVersionLabel(const std::string& version) {
  // Splits at the first "+" only: "1.0+2+3" gives "1.0 (2+3)". With nothing before or after the
  // sign, as in "+123" or "2.5+", brackets would be empty or stand alone, so the text is returned
  // unchanged.
  const auto plus = version.find('+');
  if (plus == std::string::npos || plus == 0 || plus + 1 >= version.size()) return version;
  return version.substr(0, plus) + " (" + version.substr(plus + 1) + ")";
}

std::string devicesLoginMethodLabel(const std::string& method) {
  // Only the comparison ignores case; an unknown method is returned with the spelling it came
  // with.
  const std::string lower = lowerAscii(method);
  if (lower == "password") return tr("devices_login_password");
  if (lower == "qr") return tr("devices_login_qr");
  if (lower == "google") return tr("devices_login_google");
  if (lower == "apple") return tr("devices_login_apple");
  if (lower == "telegram") return tr("devices_login_telegram");
  if (lower == "link") return tr("devices_login_link");
  return method;
}

Widget MakeDevicesPage() { return make<DevicesPage>(); }

}  // namespace quelvo
