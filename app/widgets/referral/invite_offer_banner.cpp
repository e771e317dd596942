/*
 * Shows the pending invite's plan on a card and takes up no space when there is nothing to show. A
 * reload at the start and after each plan revision asks ReferralLinks for the invite and for its
 * dismissal, and stores the outcome in the state; build combines that with the server switch. The
 * close button only starts the dismissal and leaves the stored invite alone, so the card goes when
 * a later reload finds the invite dismissed or gone.
 */
#include "widgets/referral/invite_offer_banner.h"

#include "localization/translations.h"
#include "services/referral_links.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"
#include "widgets/referral/invite_gift_mark.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

std::string inviteOfferPlanLabel(const std::string& plan) {
  if (plan == "shared") return "SHARED";
  if (plan == "choice") return "PERSONAL / SHARED";
  if (plan == "free") return "FREE";
  return "PERSONAL";
}

// Known plans are checked by name before the key is put together, so an unknown plan gets the
// personal key rather than one made up from its own name. The plans known here must match those of
// inviteOfferPlanLabel, or title and text would disagree.
std::string inviteOfferPlanKey(const std::string& plan) {
  if (plan == "shared" || plan == "choice" || plan == "free") return "invite_offer_" + plan;
  return "invite_offer_personal";
}

std::optional<std::string> inviteOfferChip(const PendingInvite& invite) {
  // The code decides whether there is a chip at all: a percent without a code shows nothing. With
  // a code and a percent of 20 the discount text is shown and the code is not.
  if (!invite.promoCode) return std::nullopt;
  if (invite.promoPercent)
    return tr("invite_offer_discount", {{"percent", std::to_string(*invite.promoPercent)}});
  return tr("invite_offer_code", {{"code", *invite.promoCode}});
}

// One value shared by all banners, created at the first call and never deleted, so it outlives
// whatever subscribes to it.
ValueNotifier<bool>& InviteOfferBanner::serverEnabled() {
  static auto* enabled = new ValueNotifier<bool>(true);
  return *enabled;
}

namespace {

class InviteOfferBannerState : public State<InviteOfferBanner> {
 public:
  void initState() override {
    revision_ = ReferralLinks::instance().planRevision().addListener(
        [this] { spawn(_reload(), "invite banner"); });
    // The switch needs no reload: the invite stays stored while the banner is off, so turning it
    // on again shows the card at once.
    switch_ = InviteOfferBanner::serverEnabled().addListener([this] { setState([] {}); });
    spawn(_reload(), "invite banner");
  }
  // Both subscriptions end before the base class disposes, so that neither notifier can call into
  // a state that is going away.
  void dispose() override {
    revision_ = Subscription();
    switch_ = Subscription();
    State<InviteOfferBanner>::dispose();
  }

  Widget build(BuildContext& context) override {
    if (!InviteOfferBanner::serverEnabled().value() || !invite_) return SizedBox(0, 0);
    const PendingInvite invite = *invite_;
    BuildContext* at = &context;
    Widgets title{
        Text(inviteOfferPlanLabel(invite.plan),
             {.key = Key("invite-offer-plan"),
              .style = {.size = 15.0, .weight = FontWeight::bold, .color = Colors::white}})};
    if (const auto chip = inviteOfferChip(invite)) {
      title.push_back(Container(
          {.padding = EdgeInsets::symmetric(8, 3),
           .decoration = BoxDecoration{.color = signal_colors::referralViolet.withOpacity(0.3),
                                       .radius = BorderRadius::circular(10)},
           .child = Text(*chip, {.key = Key("invite-offer-chip"),
                                 .style = {.size = 12.0, .color = Colors::white}})}));
    }
    Widget card = Container(
        {.padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{
                 .color = Color::argb(0xF01B1D2A),
                 .border = BorderSide{.width = 1,
                                      .color = signal_colors::referralViolet.withOpacity(0.35)},
                 .radius = BorderRadius::circular(18),
                 .shadows = {BoxShadow{.offset = {0, 4}, .blur = 16}}},
         .child =
             Row({InviteGiftMark(40, 22),
                  Expanded(Column(
                      {Text(tr("invite_offer_title"),
                            {.style = {.size = 13.0, .color = Color::argb(0x99FFFFFF)}}),
                       Row(std::move(title), {.spacing = 8}),
                       Text(tr(inviteOfferPlanKey(invite.plan)),
                            {.style = {.size = 13.0, .color = Colors::white}}),
                       FilledButton(
                           {.key = Key("invite-offer-cta"),
                            .label = tr("invite_offer_cta"),
                            .onPressed =
                                [this, at, plan = invite.plan] {
                                  // The plan was captured by value when the card was built, so the
                                  // event names the plan the person saw, even if a reload has
                                  // replaced the invite since.
                                  AppActionEvents::send("invite_offer_clicked", {{"plan", plan}});
                                  // An empty onOrder is allowed; the click is then only reported.
                                  if (widget().onOrder) widget().onOrder(*at);
                                },
                            .background = signal_colors::referralViolet})},
                      {.crossAxisAlignment = CrossAxisAlignment::start,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 6})),
                  IconButton(
                      {.key = Key("invite-offer-close"),
                       .icon = Icons::close,
                       .onPressed =
                           [plan = invite.plan] {
                             AppActionEvents::send("invite_offer_dismissed", {{"plan", plan}});
                             spawn(ReferralLinks::instance().dismissInviteBanner(),
                                   "invite banner dismissal");
                           },
                       .tooltip = tr("invite_offer_close")})},
                 {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12})});
    return NoticeImpression({.key = Key("invite-offer-banner"),
                             .reason = "invite_offer",
                             .severity = "info",
                             .presentation = "banner",
                             .identity = invite.plan,
                             .child = Semantics({.role = SemanticsRole::group,
                                                 .label = tr("invite_offer_title"),
                                                 .child = std::move(card)})});
  }

 private:
  // Reloads may overlap, and only the latest may store its result. If run 1 is still waiting when
  // run 2 starts, generation_ becomes 2, and run 1 drops its answer whenever it arrives.
  Task<void> _reload() {
    // Taken before the first wait, because the state can be destroyed while this coroutine is
    // suspended.
    const Alive alive = this->alive();
    const int64_t generation = ++generation_;
    Task<std::optional<PendingInvite>> reading = ReferralLinks::instance().pendingInvite();
    std::optional<PendingInvite> invite = co_await reading;
    bool dismissed = false;
    // Without an invite there is no dismissal to ask about, and the stored invite is simply
    // cleared below.
    if (invite) {
      Task<bool> checking = ReferralLinks::instance().inviteBannerDismissed();
      dismissed = co_await checking;
    }
    // The order matters: alive is a local and is tested first, since mounted() and generation_
    // belong to the state and must not be touched once it is gone.
    if (!alive || !mounted() || generation != generation_) co_return;
    // A dismissed invite is stored as none, so build needs no separate flag for it.
    setState([&] { invite_ = dismissed ? std::nullopt : invite; });
  }

  std::optional<PendingInvite> invite_;
  int64_t generation_ = 0;
  Subscription revision_, switch_;
};

}  // namespace

std::unique_ptr<StateBase> InviteOfferBanner::createState() const {
  return std::make_unique<InviteOfferBannerState>();
}

}  // namespace quelvo
