/*
 * Decides whether to invite the user of a free tunnel to the community, and carries out the three
 * answers the card offers. The card starts hidden, and a check started by initState makes it
 * visible once the tunnel, the account and the stored times allow it. The steps that wait are
 * static coroutines given the state pointer and a liveness token, and they test both again after a
 * wait before going on. Stored times are kept under keys built from the owner of the account
 * scope, so accounts do not share them.
 */
#include "widgets/free/free_community_card.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/scheduler.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/free_vpn/free_analytics.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/prefs/prefs.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/free/free_elements.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

// Wall time, not a steady clock: the values are stored and compared days later, possibly by
// another run of the app.
int64_t freeCommunityNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             scheduler().wallNow().time_since_epoch())
      .count();
}

Widget freeCommunityButton(const char* key, const std::string& label,
                           std::function<void()> onPressed) {
  return MakeTvFocusRing(TextButton({.key = Key(key),
                                     .label = label,
                                     .onPressed = std::move(onPressed),
                                     .foreground = kFreeLilac}),
                         12);
}

}  // namespace

bool freeCommunityInviteLinkAllowed(const std::string& link) {
  if (link.empty()) return false;
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // These strings belong to the GUri and can be null when the part is absent, so they are tested
  // before use and the GUri is released only after the last comparison.
  const char* scheme = g_uri_get_scheme(uri);
  const char* user = g_uri_get_userinfo(uri);
  const char* host = g_uri_get_host(uri);
  const char* path = g_uri_get_path(uri);
  bool ok = scheme && lowerAscii(scheme) == "https" && !user && host && path &&
            std::string_view(path).starts_with("/r/");
  if (ok) {
    const auto hosts = EndpointConfig::current().siteHosts();
    // Only the link's side is lowercased, so an entry of siteHosts has to be lowercase to match.
    ok = std::find(hosts.begin(), hosts.end(), lowerAscii(host)) != hosts.end();
  }
  g_uri_unref(uri);
  return ok;
}

Widget FreeCommunityPanel(FreeCommunityPanelOptions o) {
  return FreePanel(
      {Text(tr("free_community_title"),
            {.key = Key("free-community-title"),
             .style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}}),
       Text(tr("free_community_text"), {.style = {.size = 13, .color = kFreeMuted}}),
       Wrap({freeCommunityButton("free-community-telegram", "Telegram", o.onTelegram),
             freeCommunityButton("free-community-invite", tr("free_community_invite"), o.onInvite),
             freeCommunityButton("free-community-dismiss", tr("free_community_dismiss"),
                                 o.onDismiss)},
            {.spacing = 8, .runSpacing = 4})},
      std::nullopt, Key("free-community"));
}

void FreeCommunityCardState::initState() { spawn(_check(this, alive()), "free community check"); }

Widget FreeCommunityCardState::build(BuildContext&) {
  // The conditions are tested again on every build, so a visible card collapses to nothing once
  // the account or active service no longer matches.
  if (!visible || !current()) return SizedBox(0, 0);
  return FreeCommunityPanel(
      {.onTelegram = [this] { _telegram(); },
       .onInvite = [this] { spawn(_invite(this, alive()), "free community invite"); },
       .onDismiss = [this] { spawn(_dismiss(this, alive()), "free community dismiss"); }});
}

// The first call fixes the account this state works for. Later calls return the same scope, which
// is how current() notices an account change and why the keys below keep naming the original
// owner.
const AccountRequestScope& FreeCommunityCardState::accountScope() {
  if (!scope) scope = MyAPI::captureAccountRequestScope();
  return *scope;
}

std::string FreeCommunityCardState::dismissKey() {
  return kFreeCommunityDismissPrefix + accountScope().owner();
}

std::string FreeCommunityCardState::shownKey() { return dismissKey() + kFreeCommunityShownSuffix; }

bool FreeCommunityCardState::current() {
  const std::string& id = widget().serviceId;
  // Requires the engine's active service to be this very card's service; another free service
  // being active is not enough.
  return mounted() && accountScope().isCurrent() && id.starts_with("free:") &&
         MyVPN::state().activeServiceId == id;
}

// Gives the coroutines a test they can also pass on to services. The token is read first, since
// self may be dangling once the state is gone.
std::function<bool()> FreeCommunityCardState::currentOf(FreeCommunityCardState* self, Alive alive) {
  return [self, alive] { return alive && self->current(); };
}

// Counts a step as ended on every way out, while the state is there.
struct FreeCommunityStepEnd {
  FreeCommunityCardState* self;
  Alive alive;
  ~FreeCommunityStepEnd() {
    // Runs when the coroutine's locals are destroyed, which may be after the state itself is gone,
    // so self is touched only behind the token.
    if (alive) ++self->_stepsEnded;
  }
};

// Runs once per state, from initState. Any condition that fails simply ends it with the card still
// hidden.
Task<void> FreeCommunityCardState::_check(FreeCommunityCardState* self, Alive alive) {
  FreeCommunityStepEnd end{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent()) co_return;
  const auto probing = MyVPN::status({.isCurrent = isCurrent, .preserveUnknown = true});
  const TunnelStatus status = co_await probing;
  if (!isCurrent() || status != TunnelStatus::connected) co_return;
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!prefs || !isCurrent()) co_return;
  const int64_t now = freeCommunityNowMs();
  const int64_t dismissed = prefs->getInt(self->dismissKey()).value_or(0);
  const int64_t shown = prefs->getInt(self->shownKey()).value_or(0);
  // Missing entries read as 0 and so block nothing. A card shown 3 days ago gives a difference of
  // 259,200,000 ms, below the 604,800,000 of the gap, and stays hidden; a dismissal stores a
  // future time, which blocks until the clock reaches it.
  if (now < dismissed || now - shown < kFreeCommunityGapMs) co_return;
  // Written only for a card that really shows, so an unseen card does not wait a week.
  const auto writing = prefs->setInt(self->shownKey(), now);
  co_await writing;
  if (!isCurrent()) co_return;
  self->setState([self] { self->visible = true; });
}

// Stores the end of the quiet period rather than the moment of the dismissal, which is the form
// _check compares with the present time.
Task<void> FreeCommunityCardState::_dismiss(FreeCommunityCardState* self, Alive alive) {
  FreeCommunityStepEnd end{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent()) co_return;
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!prefs || !isCurrent()) co_return;
  const auto writing =
      prefs->setInt(self->dismissKey(), freeCommunityNowMs() + kFreeCommunityDismissMs);
  co_await writing;
  // Needs only a living, mounted state: the dismissal has been handled by now, so the card is
  // hidden even if the account or service changed during the write.
  if (alive && self->mounted()) self->setState([self] { self->visible = false; });
}

// Fetches the account's referral link, copies it and confirms with a snack bar. Every failure on
// the way ends the step silently, so the message appears only after the clipboard accepted the
// text.
Task<void> FreeCommunityCardState::_invite(FreeCommunityCardState* self, Alive alive) {
  FreeCommunityStepEnd end{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent()) co_return;
  FreeAnalytics::track(free_events::kCommunityClick, {{"target", "invite"}});
  const auto fetching = ReferralApi::getReferralSummary(
      {.accountScope = self->accountScope(),
       .isCurrent = [isCurrent]() -> std::optional<bool> { return isCurrent(); }});
  const auto answer = co_await fetching;
  // The answer may arrive after an account switch; without this test one account's link could be
  // copied under another.
  if (!isCurrent() || !answer.isSuccess() || !answer.value()) co_return;
  const std::string link = answer.value()->link;
  if (!freeCommunityInviteLinkAllowed(link)) co_return;
  auto clipboard = platformService<Clipboard>();
  if (!clipboard || !clipboard->writeText(link)) co_return;
  if (!isCurrent()) co_return;
  if (SnackBarHostState* bars = snackBarsOf(self->context()))
    bars->show({.key = Key("free-community-copied"), .message = tr("free_community_link_copied")});
}

void FreeCommunityCardState::_telegram() {
  FreeAnalytics::track(free_events::kCommunityClick, {{"target", "telegram"}});
  const auto& profiles = EndpointConfig::current().contacts.profiles;
  // The click is already counted here, so it is tracked even when no profile is configured and
  // nothing opens. Only the first profile is used.
  if (profiles.empty() || profiles[0].empty()) return;
  spawn(launchUrl(profiles[0], LaunchMode::externalApplication), "free community telegram");
}

std::unique_ptr<StateBase> FreeCommunityCard::createState() const {
  return std::make_unique<FreeCommunityCardState>();
}

Widget MakeFreeCommunityCard(std::string serviceId, Key key) {
  auto card = std::make_shared<FreeCommunityCard>(std::move(serviceId));
  card->key = std::move(key);
  return Widget(card);
}

}  // namespace quelvo
