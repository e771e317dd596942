/*
 * Takes a connect link's payload to a claimed server on the account. A valid payload handed in
 * opens a confirm card; otherwise a link card is shown, and each edit or paste is parsed into the
 * same payload field the confirm card reads. Pressing add runs sign-in if needed, a duplicate
 * check against the cached services, the claim, the clearing of the stored link and a cache
 * refresh, in that order, then pops with true. One busy flag spans that whole run, and after its
 * awaits the code checks that the page still lives and shows before touching state.
 */
#include "pages/external_server_import_page.h"

#include <algorithm>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/open_sign_in.h"
#include "services/external_server_links.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/external_server_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class ExternalServerImportPageState;

class ExternalServerImportPage
    : public StatefulOf<ExternalServerImportPage, ExternalServerImportPageState> {
 public:
  // Only the starting value: the state copies it once in initState and works on its own copy from
  // then on.
  std::optional<std::string> payload;
  std::string typeName() const override { return "ExternalServerImportPage"; }
};

constexpr Logger kExternalServerImportPageLog("EXTERNAL SERVER");
constexpr double kMaxWidth = 460;
constexpr double kDimmed = 0.45;

Widget card(Key key, Widgets children) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .margin = EdgeInsets::symmetric(8, 0),
       .decoration =
           BoxDecoration{.color = app_colors::raisedTint, .radius = BorderRadius::circular(16)},
       .child = Column(std::move(children),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})});
}

// Left-aligned with an icon inside the link card; centred without the icon when it stands alone
// under the confirm card.
Widget errorBox(const std::string& text, Key key, bool centred) {
  Widgets row;
  if (!centred) row.push_back(Icon(Icons::error, {.size = 18, .color = app_colors::errorRed}));
  row.push_back(Flexible(Text(text, {.key = std::move(key),
                                     .style = {.size = 13.0, .color = app_colors::errorRed},
                                     .align = centred ? TextAlign::center : TextAlign::start})));
  return Container(
      {.padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = app_colors::errorRed.withAlpha(0.12),
                                   .border = BorderSide{.width = 1, .color = app_colors::errorRed},
                                   .radius = BorderRadius::circular(12)},
       .child = Row(std::move(row), {.mainAxisAlignment = centred ? MainAxisAlignment::center
                                                                  : MainAxisAlignment::start,
                                     .spacing = 8})});
}

// Hint text for the link field. The fallback host matters because front() on an empty list is
// undefined.
std::string exampleLink() {
  const auto hosts = EndpointConfig::current().siteHosts();
  const std::string host = hosts.empty() ? std::string("quelvovpn.com") : hosts.front();
  return "https://" + host + "/connect#...";
}

// What shows follows from two fields: payload_ brings the confirm card, editing_ the link card. A
// page opened with a valid payload starts with the first card alone, and one without starts with
// the second alone; both show once the user edits and the link parses.
class ExternalServerImportPageState : public State<ExternalServerImportPage> {
 public:
  void initState() override {
    // The keyring's text is not trusted: an entry that is no payload opens the link entry.
    payload_ = widget().payload;
    if (payload_ && !ExternalServerLinks::isValidPayload(*payload_)) payload_.reset();
    // Without a payload there is no confirm card, so editing must be on or the page would be
    // blank.
    editing_ = !payload_.has_value();
  }
  void dispose() override { link_.clear(); }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widgets column;
    if (payload_) column.push_back(_confirmCard());
    if (editing_) column.push_back(_linkCard());
    // The link card draws error_ itself, so this box is for the confirm card alone; showing both
    // would repeat the message under the same key.
    if (!editing_ && error_)
      column.push_back(errorBox(*error_, Key("external-server-error"), true));
    return PrimaryBackground(GestureDetector(
        {.onTap = [at] { MyNavigator::_dismissKeyboard(*at); },
         .child = Column({QuelvoAppBar({.title = AppBarTitleText(tr("external_server_title"))}),
                          Expanded(ScrollView(
                              {.child = Center(Container(
                                   {.maxWidth = kMaxWidth,
                                    .padding = EdgeInsets::symmetric(16, 16),
                                    .child = Column(std::move(column),
                                                    {.crossAxisAlignment =
                                                         CrossAxisAlignment::stretch})}))}))})}));
  }

  // For tests: the state as the page shows it.
  const std::optional<std::string>& payload() const { return payload_; }

 private:
  // Dereferences payload_, so build calls it only while one is set.
  Widget _confirmCard() {
    Widgets children{
        Row({Icon(app_icons::server, {.size = 20, .color = Colors::white}),
             Text(tr("external_server_ready_badge"),
                  {.style = {.size = 12.0, .color = Colors::white.withAlpha(0.7)}}),
             Text(tr("external_server_ip_label"),
                  {.style = {.size = 13.0, .color = Colors::white}})},
            {.spacing = 8}),
        Container(
            {.padding = EdgeInsets::all(12),
             .decoration = BoxDecoration{.color = Colors::black.withAlpha(0.2),
                                         .radius = BorderRadius::circular(12)},
             .child = Row({Flexible(Text(ExternalServerLinks::host(*payload_),
                                         {.key = Key("external-server-host"),
                                          .style = {.size = 26.0,
                                                    .weight = FontWeight::bold,
                                                    .color = Colors::white}})),
                           Text("EXTERNAL", {.key = Key("external-server-badge"),
                                             .style = {.size = 11.0,
                                                       .weight = FontWeight::semiBold,
                                                       .color = Colors::white.withAlpha(0.8)}})},
                          {.mainAxisAlignment = MainAxisAlignment::spaceBetween})}),
        Text(tr("external_server_confirm"), {.style = {.size = 14.0, .color = Colors::white}})};
    children.push_back(Center(BusyPrimaryButton(busy_, Key("external-server-loading"),
                                                {.key = Key("external-server-connect-btn"),
                                                 .text = tr("external_server_add"),
                                                 .onPressed = [this] { _connectNow(); }})));
    if (!editing_) {
      // Offered only until pressed: it opens the link card below while the current payload stays,
      // so the user can still confirm the first server. Nothing sets editing_ back to false.
      children.push_back(Center(TextButton({.key = Key("external-server-change-link"),
                                            .label = tr("external_server_change_link"),
                                            .icon = app_icons::edit,
                                            .onPressed = busy_ ? std::function<void()>() : [this] {
                                              setState([this] { editing_ = true; });
                                            }})));
    }
    return card(Key("external-server-confirm-card"), std::move(children));
  }

  Widget _linkCard() {
    Widgets children{
        Text(tr("external_server_intro"), {.style = {.size = 14.0, .color = Colors::white}}),
        TextField({.key = Key("external-server-link"),
                   .controller = &link_,
                   .label = tr("external_server_link"),
                   .hint = exampleLink(),
                   .keyboard = KeyboardKind::url,
                   .minLines = 2,
                   .maxLines = 4,
                   .suffix = IconButton(
                       {.key = Key("external-server-paste"),
                        .icon = app_icons::paste,
                        .onPressed = busy_ ? std::function<void()>() : [this] { _pasteNow(); },
                        .tooltip = "Paste"}),
                   .onChanged = [this](const std::string&) { _read(); }})};
    if (error_) children.push_back(errorBox(*error_, Key("external-server-error"), false));
    // Until a link parses there is no confirm card and so no working add button; this dimmed one
    // ignores taps and holds its place. Once payload_ is set it goes, and the confirm card above
    // brings the real button.
    if (!payload_) {
      children.push_back(Center(Opacity(
          kDimmed, IgnorePointer(PrimaryTextButton({.key = Key("external-server-add-dimmed"),
                                                    .text = tr("external_server_add"),
                                                    .onPressed = [] {}})))));
    }
    return card(Key("external-server-link-card"), std::move(children));
  }

  // Turns the field's text into payload_ and error_, never leaving both set. Blank text clears
  // both, so an emptied field is not reported as a bad link; text that yields no payload sets only
  // the error.
  void _read() {
    // _claim reads payload_ again after waiting for sign-in, so an edit must not reset it while a
    // claim is running.
    if (busy_) return;
    const std::string text = trimText(link_.text());
    setState([this, &text] {
      if (text.empty()) {
        payload_.reset();
        error_.reset();
        return;
      }
      payload_ = ExternalServerLinks::payloadFromText(text);
      if (payload_) {
        error_.reset();
      } else {
        error_ = tr("external_server_invalid");
      }
    });
  }

  void _pasteNow() { spawn(_pasteFromClipboard(), "external server paste"); }

  // Puts the clipboard's text into the field and parses it. With no clipboard service, no text or
  // only blanks it returns early, leaving what was typed before untouched.
  Task<void> _pasteFromClipboard() {
    auto clipboard = platformService<Clipboard>();
    if (!clipboard) co_return;
    const Alive alive = this->alive();
    auto reading = clipboard->readText();
    std::optional<std::string> text = co_await reading;
    // alive is tested first because _shown reads the context, which a disposed state can no longer
    // rely on.
    if (!alive || !_shown() || !text) co_return;
    const std::string pasted = trimText(*text);
    if (pasted.empty()) co_return;
    link_.setText(pasted);
    // Called after setText because _read parses the controller's text and not the pasted string.
    _read();
  }

  void _connectNow() { spawn(_connect(), "external server claim"); }

  // Wraps _claim so that busy_ is released however it ends: a plain return, a refusal or an
  // exception. The guard on entry makes a second press during a claim do nothing.
  Task<void> _connect() {
    if (busy_ || !payload_) co_return;
    const Alive alive = this->alive();
    setState([this] {
      busy_ = true;
      error_.reset();
    });
    // Held instead of thrown at once, so the button is freed before the exception travels on to
    // the spawned task.
    std::exception_ptr unexpected;
    try {
      co_await _claim(alive);
    } catch (...) {
      unexpected = std::current_exception();
    }
    // On success _claim has already lowered busy_ and popped the page, so this skips a rebuild of
    // a page that is leaving.
    if (alive && _shown() && busy_) setState([this] { busy_ = false; });
    if (unexpected) std::rethrow_exception(unexpected);
  }

  // Steps 3 to 6; answers with busy still set, which _connect releases.
  Task<void> _claim(Alive alive) {
    if (!MyAPI::_accessToken()) {
      Task<bool> signingIn = openSignIn(context());
      const bool signedIn = co_await signingIn;
      // A cancelled sign-in ends quietly with payload_ kept, so the user can press add again.
      if (!alive || !_shown() || !signedIn) co_return;
    }
    // A copy in the coroutine's own frame stays valid through the awaits below even if the page is
    // disposed meanwhile.
    const std::string payload = *payload_;
    // The same server claimed again would list twice: say it is there and send nothing.
    if (alreadyHeld(ExternalServerLinks::host(payload))) {
      setState([this] { error_ = tr("external_server_already_added"); });
      co_return;
    }
    auto claiming = ExternalServerApi::claimExternalServer(payload);
    DataOrFailure<ActiveService> result = co_await claiming;
    if (!alive || !_shown()) co_return;
    if (!result.isSuccess()) {
      // The refusal's text goes to error_ and the stored link is left alone, so the same server
      // can be tried again.
      setState([this, text = result.message()->display()] { error_ = text; });
      co_return;
    }
    kExternalServerImportPageLog.info("external server claimed");
    // Cleared only after the claim succeeded. The refresh comes next and is awaited before the
    // pop, so it has finished by the time the opener gets its result.
    auto clearing = ExternalServerLinks::clear();
    co_await clearing;
    auto refreshing = ActiveServicesCacheService::requestRefresh();
    co_await refreshing;
    if (!alive || !_shown()) co_return;
    // Set without setState, since the page is about to go; _connect reads it to know that nothing
    // is left to release.
    busy_ = false;
    MyNavigator::pop(context(), std::any(true));
  }

  // Compares with the last known list only and asks no server. No list yet counts as not held, so
  // the claim goes ahead. The address must match on an external service: a non-external one with
  // the same ipv4 does not block it, and null entries are skipped.
  static bool alreadyHeld(const std::string& host) {
    const std::optional<ActiveServiceList> held =
        ActiveServicesCacheService::lastKnownForCurrentAccount();
    if (!held) return false;
    return std::ranges::any_of(*held, [&](const ActiveServicePtr& service) {
      return service && service->ipv4 == host && service->isExternal();
    });
  }

  // False once the page's route is no longer active, which stops a late answer from changing or
  // popping it. A page without a route, such as one built on its own, counts as shown.
  bool _shown() {
    Route* route = routeOf(context());
    return route == nullptr || route->isActive();
  }

  TextEditingController link_;
  // Empty, or a payload that isValidPayload or payloadFromText accepted; raw text never gets here.
  std::optional<std::string> payload_;
  std::optional<std::string> error_;
  // True from the press until the claim ends, sign-in included; paste, change link and parsing are
  // off meanwhile.
  bool busy_ = false;
  bool editing_ = true;
};

}  // namespace

// The payload may be malformed: initState checks it and falls back to the link card.
Widget MakeExternalServerImportPage(std::optional<std::string> payload) {
  auto page = std::make_shared<ExternalServerImportPage>();
  page->payload = std::move(payload);
  return page;
}

}  // namespace quelvo
