#include "widgets/invite_friend_sheet.h"

#include <algorithm>
#include <any>
#include <cstdio>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_colors.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/referral/invite_gift_mark.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/share_sheet/share_sheet.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Logger kInviteSheetLog("InviteFriendSheet");

std::string inviteSheetLinkShown(const std::string& link) {
  std::string t = trimText(link);
  for (const std::string scheme : {"https://", "http://"})
    if (t.compare(0, scheme.size(), scheme) == 0) return t.substr(scheme.size());
  return t;
}

}  // namespace

std::string inviteRateText(int64_t bps) {
  const std::string percent = referral_json::percent(bps);
  return percent.empty() || percent.back() != '%' ? percent : percent.substr(0, percent.size() - 1);
}

int64_t inviteTopRate(const ReferralSummary& summary) {
  int64_t top = summary.rateBps;
  for (const ReferralTier& t : summary.tiers) top = std::max(top, t.rateBps);
  return top;
}

std::string inviteBodyKey(const ReferralSummary& s) {
  const bool promo = s.inviteePromo && s.inviteePromo->enabled && s.inviteePromo->available;
  if (s.firstPaymentRateBps < 1)
    return promo ? "invite_after_payment_body_promo" : "invite_after_payment_body_plain";
  return promo ? "invite_after_payment_body_promo_v2" : "invite_after_payment_body_plain_v2";
}

std::optional<std::string> inviteTiersKey(const ReferralSummary& s) {
  if (s.rateBps >= inviteTopRate(s)) return std::nullopt;
  return s.firstPaymentRateBps > 0 ? "invite_after_payment_tiers_v2" : "invite_after_payment_tiers";
}

namespace {

class InviteFriendSheetState;

class InviteFriendSheet : public StatefulOf<InviteFriendSheet, InviteFriendSheetState> {
 public:
  InviteFriendSheet(InviteOffer o, std::shared_ptr<InviteSheetSession> s, InviteEventSender e)
      : offer(std::move(o)), session(std::move(s)), send(std::move(e)) {}
  InviteOffer offer;
  std::shared_ptr<InviteSheetSession> session;
  InviteEventSender send;
  std::string typeName() const override { return "InviteFriendSheet"; }
};

class InviteFriendSheetState : public State<InviteFriendSheet> {
 public:
  Widget build(BuildContext& context) override {
    const InviteOffer& offer = widget().offer;
    const ReferralSummary& s = offer.summary;
    NavigatorState* nav = navigatorOf(context);
    auto exit = [nav](InviteSheetExit how) {
      if (nav) nav->pop(std::any(how));
    };
    const TrNamedArgs args = {
        {"rate", inviteRateText(s.rateBps)},
        {"first", inviteRateText(s.firstPaymentRateBps)},
        {"percent", std::to_string(s.inviteePromo ? s.inviteePromo->percent : 0)},
        {"top", inviteRateText(inviteTopRate(s))}};
    Widgets column{
        Row({InviteGiftMark(44, 24), Expanded(SizedBox(0, 0)),
             IconButton({.key = Key("invite-friend-close"),
                         .icon = Icons::close,
                         .onPressed = [exit] { exit(InviteSheetExit::closeButton); },
                         .tooltip = tr("close")})}),
        Text(tr("invite_after_payment_title"),
             {.style = {.size = 20.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
        Text(tr(inviteBodyKey(s), args),
             {.key = Key("invite-friend-body"), .style = {.size = 15.0, .color = Colors::white}})};
    if (const auto tiers = inviteTiersKey(s))
      column.push_back(
          Text(tr(*tiers, args), {.key = Key("invite-friend-tiers"),
                                  .style = {.size = 13.0, .color = app_colors::cardText}}));
    const Color outline = copied_ ? signal_colors::success : app_colors::hairline;
    column.push_back(Container(
        {.padding = EdgeInsets::only(12, 4, 4, 4),
         .decoration = BoxDecoration{.color = app_colors::cardTint,
                                     .border = BorderSide{.width = 1, .color = outline},
                                     .radius = BorderRadius::circular(12)},
         .child =
             Row({Expanded(Text(inviteSheetLinkShown(s.link),
                                {.key = Key("invite-friend-link"),
                                 .style = {.size = 14.0, .color = Colors::white},
                                 .maxLines = 1,
                                 .overflow = TextOverflow::ellipsis,
                                 .direction = TextDirection::ltr})),
                  TextButton({.key = Key("invite-friend-copy"),
                              .label = tr("copy"),
                              .icon = copied_ ? Icons::check : Icons::contentCopy,
                              .onPressed = [this] { spawn(_copy(), "invite copy"); },
                              .tooltip = tr("copy"),
                              .foreground = copied_ ? std::optional<Color>(signal_colors::success)
                                                    : std::nullopt})},
                 {.spacing = 8})}));
    if (copied_)
      column.push_back(Text(tr("referral_link_copied"),
                            {.key = Key("invite-friend-copied"),
                             .style = {.size = 13.0, .color = signal_colors::success}}));
    column.push_back(
        Padding(EdgeInsets::all(0),
                FilledButton({.key = Key("invite-friend-share"),
                              .label = tr("invite_after_payment_share"),
                              .icon = Icons::share,
                              .onPressed = sharing_ ? std::function<void()>()
                                                    : [this] { spawn(_share(), "invite share"); },
                              .tooltip = tr("invite_after_payment_share"),
                              .background = signal_colors::referralViolet,
                              .height = 48,
                              .expand = true}),
                shareKey_));
    column.push_back(
        Row({Expanded(TextButton({.key = Key("invite-friend-details"),
                                  .label = tr("invite_after_payment_details"),
                                  .onPressed = [exit] { exit(InviteSheetExit::details); }})),
             Expanded(TextButton({.key = Key("invite-friend-not-now"),
                                  .label = tr("invite_after_payment_not_now"),
                                  .onPressed = [exit] { exit(InviteSheetExit::notNow); }}))}));
    return ScrollView({.child = Padding(EdgeInsets::only(20, 8, 20, 20),
                                        Column(std::move(column),
                                               {.key = Key("invite-friend-sheet"),
                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 12})),
                       .shrinkWrap = true});
  }

 private:
  void send(const std::string& name, nlohmann::ordered_json props) {
    if (widget().send) widget().send(name, std::move(props));
  }

  Task<void> _copy() {
    const std::string link = trimText(widget().offer.summary.link);
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    const Alive alive = this->alive();
    Task<std::string> resolving = QuelvoOutboundLinks::resolveText(link);
    const std::string resolved = co_await resolving;
    if (!alive || !mounted() || !scope.isCurrent()) co_return;
    auto clipboard = platformService<Clipboard>();
    if (!clipboard || !clipboard->writeText(resolved)) {
      kInviteSheetLog.warn("[INVITE] copy failed: the clipboard refused the text");
      co_return;
    }
    widget().session->acted = true;
    send("invite_friend_copied", widget().offer.baseProps());
    setState([this] { copied_ = true; });
  }

  Task<void> _share() {
    if (sharing_) co_return;
    sharing_ = true;
    const std::shared_ptr<InviteSheetSession> session = widget().session;
    const InviteOffer offer = widget().offer;
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    const Alive alive = this->alive();
    Task<std::string> resolving = QuelvoOutboundLinks::resolveText(trimText(offer.summary.link));
    const std::string resolved = co_await resolving;
    if (!alive || !mounted() || !scope.isCurrent()) {
      if (alive) sharing_ = false;
      co_return;
    }
    setState([] {});
    const Rect anchor = shareKey_.currentRect();
    const std::string message =
        offer.promo() ? tr("invite_after_payment_share_message_promo",
                           {{"percent", std::to_string(offer.summary.inviteePromo->percent)},
                            {"url", resolved}})
                      : tr("referral_invite_message", {{"url", resolved}});
    std::string result = "error";
    try {
      Task<ShareSheetResult> sharing =
          showShareSheet(context(), message, tr("referral_invite_subject"), anchor);
      result = co_await sharing == ShareSheetResult::shared ? "success" : "dismissed";
    } catch (const std::exception&) {
      kInviteSheetLog.warn("[INVITE] share failed: {}", describeCurrentException().type);
    }
    // This desktop's share sheet answers only success or dismissed, so an "unavailable" share
    // that would count as acted with nothing sent cannot arise here.
    if (result == "success") session->acted = true;
    nlohmann::ordered_json props = offer.baseProps();
    props["result"] = result;
    props["method"] = "system_share";
    if (widget().send && alive) widget().send("invite_friend_shared", std::move(props));
    if (alive && mounted()) setState([this] { sharing_ = false; });
  }

  GlobalKey shareKey_{"invite-friend-share-anchor"};
  bool copied_ = false;
  bool sharing_ = false;
};

}  // namespace

Task<std::optional<InviteSheetExit>> showInviteFriendSheet(
    NavigatorState* navigator, InviteOffer offer, std::shared_ptr<InviteSheetSession> session,
    InviteEventSender send) {
  if (!navigator || !navigator->mounted()) co_return std::nullopt;
  if (!send)
    send = [](const std::string& name, nlohmann::ordered_json props) {
      AppActionEvents::send(name, std::move(props));
    };
  BottomSheetOptions o;
  o.name = "invite-friend";
  o.style.scrollControlled = true;
  o.style.background = Colors::transparent;
  o.builder = [offer, session, send](BuildContext&) -> Widget {
    return Container({.decoration = BoxDecoration{.color = Color::argb(0xFF1B1D2A),
                                                  .radius = BorderRadius::vertical(28, 0)},
                      .child = make<InviteFriendSheet>(offer, session, send)});
  };
  Task<std::optional<InviteSheetExit>> showing =
      showModalBottomSheet<InviteSheetExit>(navigator->context(), std::move(o));
  co_return co_await showing;
}

}  // namespace quelvo
