/*
 * Lets the owner share a service or the whole account by link, QR code or e-mail. Opening the page
 * requests an invitation link and, separately, the number of existing shares; switching the scope
 * requests both again. The link card, the two link buttons and the e-mail form all read the same
 * invitation state. Answers arrive after awaits, so each is checked against the page, and where it
 * matters the account and the latest request, before it changes anything. A service of the shared
 * tier gets a plain text and starts no requests.
 */
#include "pages/settings/share_vpn_page.h"

#include <memory>
#include <optional>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/service_location_label.h"
#include "models/service_share.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/share_tabs.h"
#include "pages/settings/sharing_page.h"
#include "pages/share_card.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/primary_loading.h"
#include "widgets/semantics.h"
#include "widgets/share_sheet/share_sheet.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// The size handed to the QR view; the white frame around it adds 10 on each side, so the tile
// comes to 188.
constexpr double kShareVpnQr = 168;

// Code points of a UTF-8 text, each as its bytes.
std::vector<std::string> shareVpnCodePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 shifted by 5 is 6, so 2 bytes; 0xE2 shifted by 4 is
    // 0xE, so 3; 0xF0 shifted by 3 is 0x1E, so 4. A stray continuation byte counts as 1, so the
    // loop moves forward on malformed text too.
    const size_t n = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
    // substr stops at the end of the string, so a sequence cut off there gives a shorter piece and
    // ends the loop.
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// A null service stands for the whole account and is never of the shared tier.
bool shareVpnIsSharedTier(const ActiveServicePtr& service) {
  return service && service->vpnTier == "shared";
}

// A free function taking all values as parameters, so an event can be sent without the page's
// state. The service property is left out altogether when there is no service.
void shareVpnEvent(const std::string& name, const std::string& via, ShareScope scope,
                   const std::optional<std::string>& serviceId, int64_t inviteId) {
  AppActionEvents::Props props = {{"scope", std::string(shareScopeName(scope))}, {"via", via}};
  if (serviceId) props["service_id"] = *serviceId;
  props["invite_id"] = inviteId;
  AppActionEvents::send(name, std::move(props));
}

}  // namespace

// Shortens a link for display: the scheme is dropped and a long rest is cut in the middle, so that
// its start and its last characters stay readable. The result is for reading; the QR code, copying
// and sending use the full link.
std::string shareVpnShortUrl(const std::string& url) {
  std::string rest = url;
  for (const char* scheme : {"https://", "http://"}) {
    const std::string s(scheme);
    if (rest.size() >= s.size() && lowerAscii(rest.substr(0, s.size())) == s) {
      rest = rest.substr(s.size());
      // At most one scheme is removed.
      break;
    }
  }
  // Counting code points rather than bytes keeps the cut from falling inside a multi-byte
  // character.
  const auto points = shareVpnCodePoints(rest);
  // With 34 points the text stays whole. With 35 it becomes the first 22, the ellipsis and the
  // last 6, which is 29 points with 7 dropped. The limit being above 28 also means that the two
  // parts never overlap.
  if (points.size() <= 34) return rest;
  std::string out;
  for (size_t i = 0; i < 22; ++i) out += points[i];
  out += "…";
  for (size_t i = points.size() - 6; i < points.size(); ++i) out += points[i];
  return out;
}

namespace {

class ShareVpnPageState;

// Carries just the service to share; the scope chosen on the page belongs to the state.
class ShareVpnPage : public StatefulOf<ShareVpnPage, ShareVpnPageState> {
 public:
  explicit ShareVpnPage(ActiveServicePtr s) : service(std::move(s)) {}
  ActiveServicePtr service;  // none: the whole account
  std::string typeName() const override { return "ShareVpnPage"; }
};

// Owns the invitation, the messages and the e-mail form. Work started from here runs as coroutines
// that may finish after the page has closed or after another scope was chosen.
class ShareVpnPageState : public quelvo::State<ShareVpnPage> {
 public:
  void initState() override {
    // A page opened for a service starts with that service's scope, although the user can widen it
    // to the account later.
    _scope = widget().service ? ShareScope::service : ShareScope::account;
    if (shareVpnIsSharedTier(widget().service)) {
      // The flag starts true and no request will clear it here, so it's cleared by hand before
      // leaving.
      _creating = false;
      return;
    }
    // The two requests are independent: a failed count doesn't hold up the link, nor the reverse.
    spawn(_createInvite(), "share invite");
    spawn(_loadUsage(), "share usage");
  }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    const bool sharedTier = shareVpnIsSharedTier(widget().service);
    Widgets children;
    if (sharedTier) {
      children.push_back(
          AccountBodyText(tr("shared_vpn_device_profile"), Key("share-vpn-shared-profile")));
    } else {
      children = _content(*at);
    }
    return BackPageFrame(Key("share-vpn-back"), [at] { MyNavigator::pop(*at); },
                         {.key = Key("share-vpn-page"),
                          .title = sharedTier ? std::string("SHARED") : tr("share_vpn"),
                          .children = std::move(children)});
  }

 private:
  // The rewritten link goes before the invitation's own address. An empty string means that there
  // is no link, which is what turns the buttons off.
  std::string _currentLink() const {
    if (_link) return *_link;
    if (_invite) return _invite->url;
    return {};
  }
  // In the account scope there is no id even when the page was opened from a service, so requests
  // and events then name no service.
  std::optional<std::string> _serviceId() const {
    if (_scope == ShareScope::service && widget().service) return widget().service->id;
    return std::nullopt;
  }
  void _event(const std::string& name, const std::string& via, std::optional<int64_t> inviteId) {
    // An id passed in wins, then that of the current invitation; 0 is sent when there is neither.
    const int64_t invite = inviteId ? *inviteId : (_invite ? _invite->inviteId : 0);
    shareVpnEvent(name, via, _scope, _serviceId(), invite);
  }

  // Requests a link for the current scope, rewrites its address and shows it. Used on opening,
  // after a scope switch and by the new-link button in the card.
  Task<void> _createInvite() {
    if (shareVpnIsSharedTier(widget().service)) co_return;
    setState([this] {
      _creating = true;
      // Old messages go at the start, so a note from an earlier attempt doesn't stand beside the
      // new request's outcome.
      _error.reset();
      _message.reset();
    });
    // Numbers this request so that the newest wins. If the user switches scope while request 1
    // runs, request 2 raises the counter, and the answer to 1 finds 1 against 2 and is dropped,
    // even when it arrives last.
    const int64_t generation = ++_generation;
    // Account and scope are recorded before the first await, because both can change while the
    // request is under way.
    const AccountRequestScope account = MyAPI::captureAccountRequestScope();
    const ShareScope requested = _scope;
    const Alive alive = this->alive();
    Task<DataOrFailure<ShareInviteCreated>> creating =
        ShareApi::createShareInvite(requested, _serviceId());
    const DataOrFailure<ShareInviteCreated> answer = co_await creating;
    std::string rewritten;
    if (answer.isSuccess()) {
      // The address is rewritten before any state changes, so the card goes straight from the
      // spinner to the final link. The checks below follow both awaits and so cover the time of
      // each.
      Task<std::string> resolving = QuelvoOutboundLinks::resolveText(answer.value()->url);
      rewritten = co_await resolving;
    }
    // The generation is a member, so it may be read only after the marker has shown that the state
    // still exists.
    if (!alive || !mounted() || generation != _generation) co_return;
    // The account changed during the request. The link belongs to the earlier account and is
    // discarded; with neither link nor error the card then shows the general error text and the
    // new-link button.
    if (!account.isCurrent()) {
      setState([this] {
        _creating = false;
        _invite.reset();
        _link.reset();
      });
      co_return;
    }
    if (_scope != requested) co_return;
    if (answer.isSuccess())
      _event("share_invite_create_submitted", "link", answer.value()->inviteId);
    setState([&] {
      _creating = false;
      if (answer.isSuccess()) {
        _invite = *answer.value();
        _link = rewritten;
      } else {
        _error = answer.message()->display();
      }
    });
  }

  void _switchScope(ShareScope scope) {
    // A tap on the tab already chosen would otherwise create another invitation for nothing.
    if (scope == _scope) return;
    // The scope is set before the requests start, because both of them read it.
    setState([this, scope] { _scope = scope; });
    spawn(_createInvite(), "share invite");
    spawn(_loadUsage(), "share usage");
  }

  // The rewritten link, or none when the page, the account or the link changed meanwhile.
  Task<std::optional<std::string>> _resolvedLink() {
    // The link is remembered as it was at the start; comparing it again after the await shows
    // whether a newer one has taken its place.
    const std::string link = _currentLink();
    if (link.empty()) co_return std::nullopt;
    const AccountRequestScope account = MyAPI::captureAccountRequestScope();
    const Alive alive = this->alive();
    Task<std::string> resolving = QuelvoOutboundLinks::resolveText(link);
    std::string rewritten = co_await resolving;
    if (!alive || !mounted() || !account.isCurrent() || _currentLink() != link)
      co_return std::nullopt;
    co_return rewritten;
  }

  // Puts the link on the clipboard. The event and the confirmation come after the write has
  // succeeded, so neither reports a copy that didn't happen.
  Task<void> _copyLink() {
    const Alive alive = this->alive();
    Task<std::optional<std::string>> resolving = _resolvedLink();
    const std::optional<std::string> text = co_await resolving;
    if (!alive || !text) co_return;
    auto clipboard = platformService<Clipboard>();
    // Without a clipboard service, or when the write is refused, the method ends quietly and the
    // page stays as it was.
    if (!clipboard || !clipboard->writeText(*text)) co_return;
    _event("share_invite_sent", "copy", std::nullopt);
    setState([this] { _message = tr("share_link_copied"); });
  }

  // Offers the link, set in a translated message, to the share sheet. The event waits until the
  // sheet's task has ended without an exception.
  Task<void> _sendLink() {
    const Alive alive = this->alive();
    Task<std::optional<std::string>> resolving = _resolvedLink();
    const std::optional<std::string> text = co_await resolving;
    if (!alive || !text) co_return;
    try {
      Task<ShareSheetResult> sharing =
          showShareSheet(context(), tr("share_message_text", {{"url", *text}}), tr("share_vpn"));
      co_await sharing;
      if (!alive || !mounted()) co_return;
      _event("share_invite_sent", "share_sheet", std::nullopt);
    } catch (const std::exception& e) {
      // The sheet may have been open for a long time, so the page is checked again before the
      // error is shown on it.
      if (!alive || !mounted()) co_return;
      setState([&] { _error = e.what(); });
    }
  }

  // Creates an invitation addressed to one person. Reached from the send button and from the
  // keyboard's send key, so the checks stand here and not in the widgets.
  Task<void> _sendEmailInvite() {
    if (shareVpnIsSharedTier(widget().service) || _sendingEmail) co_return;
    const std::string address = trimText(_emailController.text());
    // A light check to catch slips, not a validation: "a@b" goes through, while an empty field or
    // "ab" ends here without a message. Whether the address is acceptable is left to the server's
    // answer.
    if (address.empty() || address.find('@') == std::string::npos) co_return;
    setState([this] {
      // Set before the request is awaited, so a second press of the send key meets the check above
      // and doesn't send a second invitation.
      _sendingEmail = true;
      _error.reset();
      _message.reset();
    });
    const Alive alive = this->alive();
    // Copies, so the events describe what was actually requested even if the user switches scope
    // while waiting.
    const ShareScope scope = _scope;
    const std::optional<std::string> serviceId = _serviceId();
    Task<DataOrFailure<ShareInviteCreated>> creating =
        ShareApi::createShareInvite(scope, serviceId, address);
    const DataOrFailure<ShareInviteCreated> answer = co_await creating;
    // The invitation went out: its events are sent also when the page has closed meanwhile.
    if (answer.isSuccess()) {
      const int64_t invite = answer.value()->inviteId;
      shareVpnEvent("share_invite_create_submitted", "email", scope, serviceId, invite);
      shareVpnEvent("share_invite_sent", "email", scope, serviceId, invite);
    }
    if (!alive || !mounted()) co_return;
    setState([&] {
      _sendingEmail = false;
      if (answer.isSuccess()) {
        _invite = *answer.value();
        // Success closes and empties the form. On failure it stays open with the address in it,
        // ready for another try.
        _emailFormOpen = false;
        _emailController.clear();
        _message = tr("share_email_sent", {{"email", address}});
      } else {
        _error = answer.message()->display();
      }
    });
    spawn(_loadUsage(), "share usage");
  }

  // Counts the shares that concern the current scope, for the footer. A failure is silent and
  // leaves the earlier count or the plain label in place, since the number is only an extra.
  Task<void> _loadUsage() {
    if (shareVpnIsSharedTier(widget().service)) co_return;
    const Alive alive = this->alive();
    Task<DataOrFailure<OutgoingShares>> loading = ShareApi::getOutgoingShares();
    const DataOrFailure<OutgoingShares> answer = co_await loading;
    if (!alive || !mounted() || !answer.isSuccess()) co_return;
    const std::optional<std::string> id =
        widget().service ? std::optional<std::string>(widget().service->id) : std::nullopt;
    int64_t count = 0;
    // Shares of the whole account count against either scope; a service's own only against it.
    for (const OutgoingShare& s : answer.value()->shares) {
      // Take one account share, two of this service and one of another. The service scope counts 1
      // + 2 = 3, the account scope counts 1.
      if (s.scope == ShareScope::account ||
          (_scope == ShareScope::service && id && s.serviceId == id))
        ++count;
    }
    setState([this, count] {
      _usageCount = count;
      _usageLoaded = true;
    });
  }

  // ---- view ----
  Widgets _content(BuildContext& context) {
    // Builds the page from top to bottom out of the current state; the notes and the e-mail form
    // come and go with their fields.
    Widgets children;
    const ActiveServicePtr& service = widget().service;
    if (service) children.push_back(_serviceHeader(*service));
    children.push_back(AccountBodyText(
        tr(_scope == ShareScope::account ? "share_page_intro_account" : "share_page_intro"),
        Key("share-vpn-intro")));
    // The switch needs a service to offer; opened for the whole account, the page has a single
    // scope and leaves it out.
    if (service) children.push_back(_scopeSwitch());
    children.push_back(_linkCard());
    if (_message) children.push_back(_note(*_message, false, Key("share-vpn-message")));
    if (_error) children.push_back(_note(*_error, true, Key("share-vpn-error")));
    // The link's two actions, live once there is a link.
    const bool hasLink = !_currentLink().empty();
    // Both buttons differ in key, label, icon and method alone, so one helper builds their
    // options. The method comes as a member pointer and is spawned as a coroutine under the given
    // tag.
    const auto linkAction = [this, hasLink](const char* key, std::string label, IconData icon,
                                            Task<void> (ShareVpnPageState::*run)(),
                                            const char* tag) {
      // An empty function in onPressed is how the button is given no action while there is no
      // link.
      return ButtonOptions{.key = Key(key),
                           .label = std::move(label),
                           .icon = icon,
                           .onPressed = hasLink ? std::function<void()>([this, run, tag] {
                             spawn((this->*run)(), tag);
                           })
                                                : std::function<void()>(),
                           .height = 48,
                           .expand = true};
    };
    children.push_back(
        FilledButton(linkAction("share-vpn-send", tr("share_send_link"), Icons::share,
                                &ShareVpnPageState::_sendLink, "share send")));
    children.push_back(
        OutlinedButton(linkAction("share-vpn-copy", tr("share_copy_link"), Icons::contentCopy,
                                  &ShareVpnPageState::_copyLink, "share copy")));
    // The form replaces the button that opened it, so the two are never shown together.
    if (_emailFormOpen) {
      children.push_back(_emailForm());
    } else {
      children.push_back(OutlinedButton({.key = Key("share-vpn-email-open"),
                                         .label = tr("share_invite_email"),
                                         .icon = app_icons::alternateEmail,
                                         .onPressed = hasLink ? std::function<void()>([this] {
                                           setState([this] { _emailFormOpen = true; });
                                         })
                                                              : std::function<void()>(),
                                         .height = 48,
                                         .expand = true}));
    }
    children.push_back(_usageFooter(context));
    return children;
  }

  Widget _serviceHeader(const ActiveService& service) {
    const ServiceLocationLabel place = serviceLocationLabel(service, Translations::language());
    // A city is appended when it is known: "Germany" with "Berlin" reads "Germany, Berlin",
    // otherwise the name stands alone.
    const std::string where = place.city ? place.name + ", " + *place.city : place.name;
    Widgets lines{
        Text(where, {.key = Key("share-vpn-location"),
                     .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white},
                     .align = TextAlign::center})};
    // The address may be absent or present but empty; in both cases the line is omitted rather
    // than left blank.
    if (service.ipv4 && !service.ipv4->empty()) {
      lines.push_back(Text(*service.ipv4, {.key = Key("share-vpn-ipv4"),
                                           .style = {.size = 13.0, .color = app_colors::cardText},
                                           .align = TextAlign::center}));
    }
    return Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::center,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 4});
  }

  // The selected look follows _scope directly, so the tabs change in the same rebuild as the rest
  // of the page, without waiting for the new link.
  Widget _scopeTab(const std::string& label, ShareScope scope) {
    const bool selected = _scope == scope;
    return ShareTab(
        Key(std::string("share-vpn-scope-") + std::string(shareScopeName(scope))), selected, label,
        Text(label, {.style = {.size = 14.0,
                               .weight = FontWeight::semiBold,
                               .color = selected ? Colors::white : app_colors::cardText},
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis}),
        [this, scope] { _switchScope(scope); });
  }

  Widget _scopeSwitch() {
    return ShareTabs({_scopeTab(tr("share_scope_service"), ShareScope::service),
                      _scopeTab(tr("share_scope_account"), ShareScope::account)});
  }

  // Shows one of three things: a spinner, the link with its QR code, or an error with a button to
  // try again. The spinner is tested first, so a link from before isn't offered in the card while
  // a new one is being made.
  Widget _linkCard() {
    Widgets rows;
    const std::string link = _currentLink();
    if (_creating) {
      rows.push_back(Center(PrimaryLoading(28, Key("share-vpn-creating"))));
    } else if (!link.empty()) {
      // A QR code says nothing to a screen reader, so it is announced as an image with the hint as
      // its label. The white padding gives scanners the light margin they need on the dark card.
      rows.push_back(Center(Semantics(
          {.role = SemanticsRole::image,
           .label = tr("share_qr_hint"),
           .child = Container({.padding = EdgeInsets::all(10),
                               .decoration = BoxDecoration{.color = Colors::white,
                                                           .radius = BorderRadius::circular(12)},
                               .child = QrCodeView(link, kShareVpnQr, Key("share-vpn-qr"))})})));
      // The shortened form is for the eye; the code above holds the whole link.
      rows.push_back(
          Text(shareVpnShortUrl(link),
               {.key = Key("share-vpn-url"),
                .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                .maxLines = 1,
                .align = TextAlign::center}));
      rows.push_back(Text(
          tr("share_link_expires"),
          {.style = {.size = 12.5, .color = app_colors::cardText}, .align = TextAlign::center}));
      rows.push_back(Text(
          tr("share_qr_hint"),
          {.style = {.size = 12.5, .color = app_colors::cardText}, .align = TextAlign::center}));
    } else {
      // The general text covers the case where no link exists and no error was recorded, as after
      // a change of account.
      rows.push_back(Text(_error ? *_error : tr("unexpected_error"),
                          {.key = Key("share-vpn-card-error"),
                           .style = {.size = 14.0, .color = signal_colors::failure},
                           .align = TextAlign::center}));
      rows.push_back(Center(TextButton(
          {.key = Key("share-vpn-new-link"), .label = tr("share_new_link"), .onPressed = [this] {
             spawn(_createInvite(), "share invite");
           }})));
    }
    return ShareCard(Key("share-vpn-link-card"), std::move(rows), 10);
  }

  // One frame for both kinds of message: the flag picks the colour and the icon. The key goes to
  // the text, not to the box around it.
  Widget _note(const std::string& text, bool error, Key key) {
    const Color color = error ? signal_colors::failure : signal_colors::success;
    return Container(
        {.padding = EdgeInsets::all(12),
         .decoration =
             BoxDecoration{.color = color.withOpacity(0.12), .radius = BorderRadius::circular(12)},
         .child = Row(
             {Icon(error ? Icons::error : Icons::checkCircle, {.size = 20, .color = color}),
              Expanded(Text(
                  text, {.key = std::move(key), .style = {.size = 13.5, .color = Colors::white}}))},
             {.spacing = 10})});
  }

  // While sending, a spinner stands in place of the send button. The text field stays usable, and
  // its send key runs the same method as the button.
  Widget _emailForm() {
    Widget send =
        _sendingEmail
            ? Center(PrimaryLoading(24, Key("share-vpn-email-sending")))
            : FilledButton({.key = Key("share-vpn-email-send"),
                            .label = tr("share_email_send"),
                            .onPressed = [this] { spawn(_sendEmailInvite(), "share e-mail"); },
                            .height = 44,
                            .expand = true});
    // Cancel just hides the form. The controller is a field of the state, so a half-typed address
    // is there again when the form is reopened.
    return Column(
        {TextField({.key = Key("share-vpn-email"),
                    .controller = &_emailController,
                    .label = tr("email"),
                    .hint = tr("share_email_hint"),
                    .keyboard = KeyboardKind::email,
                    .action = TextInputAction::send,
                    .onSubmitted =
                        [this](const std::string&) { spawn(_sendEmailInvite(), "share e-mail"); }}),
         Row({Expanded(OutlinedButton(
                  {.key = Key("share-vpn-email-cancel"),
                   .label = tr("cancel"),
                   .onPressed = [this] { setState([this] { _emailFormOpen = false; }); },
                   .height = 44,
                   .expand = true})),
              Expanded(send)},
             {.spacing = 12})},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10});
  }

  Widget _usageFooter(BuildContext& context) {
    // Until a count has been loaded the label has no number, so the initial 0 is never shown as if
    // it were the result.
    const std::string label =
        _usageLoaded ? tr("share_manage_count", {{"used", std::to_string(_usageCount)}})
                     : tr("share_manage");
    const bool canOpen = pages().has(kSharingPageRoute);
    Widgets parts{Icon(app_icons::group, {.size = 20, .color = app_colors::cardText}),
                  Expanded(Text(label, {.key = Key("share-vpn-usage"),
                                        .style = {.size = 14.0, .color = Colors::white}}))};
    // The arrow promises that a tap leads somewhere, so it appears together with the tap target
    // alone.
    if (canOpen)
      parts.push_back(Icon(Icons::chevronRight, {.size = 22, .color = app_colors::cardText}));
    Widget row = Row(std::move(parts), {.spacing = 10});
    // A clear fill lets the whole row take the tap, not only its glyphs.
    Widget padded = Container(
        {.padding = EdgeInsets::symmetric(12, 4), .color = Colors::transparent, .child = row});
    // Without the sharing page the footer only counts.
    if (!canOpen) return padded;
    BuildContext* at = &context;
    // The service is captured by value, so the tap opens the sharing page for the service this row
    // was built with.
    return MakeTvFocusable(
        {.key = Key("share-vpn-manage"),
         .child = std::move(padded),
         .onTap = [at, service = widget().service] { openSharingPage(*at, {.service = service}); },
         .radius = 12,
         .semanticLabel = label});
  }

  ShareScope _scope = ShareScope::account;
  std::optional<ShareInviteCreated> _invite;
  // The invitation's address after rewriting; kept apart from the invitation, which still holds
  // the address as the server sent it.
  std::optional<std::string> _link;
  // Grows by one with each link request; an answer with an older number is ignored.
  int64_t _generation = 0;
  bool _creating = true;
  std::optional<std::string> _error;
  std::optional<std::string> _message;
  bool _emailFormOpen = false;
  bool _sendingEmail = false;
  // Lives with the state rather than the form, since the form is rebuilt and removed while its
  // text has to last.
  TextEditingController _emailController;
  int64_t _usageCount = 0;
  // Stays true after the first successful load, so later failures keep the last known number on
  // show.
  bool _usageLoaded = false;
};

}  // namespace

// Pass null to share the whole account. The page then has no service header and no scope switch.
Widget MakeShareVpnPage(ActiveServicePtr service) {
  return std::make_shared<ShareVpnPage>(std::move(service));
}

}  // namespace quelvo
