// The recurring page's layout: the app bar, the pull-to-refresh body with the message, the free
// slot banner, the empty state, the subscription cards, the add-VPN card, the one-time services,
// the Happ card and the way to every service. Layout only reads the state.
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/home/connection_check_opener.h"
#include "pages/recurring_subscription_page/recurring_subscription_parts.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "pages/service_history_page/service_history_page.h"
#include "pages/settings/settings_seams.h"
#include "services/happ_connect_policy.h"
#include "services/page_route_args.h"
#include "services/service_renewal_action.h"
#include "utils/app_bar_inset.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/back_bar_page.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/checkout/unused_slot_banner.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;
namespace rp = recurring_parts;

constexpr double kRecurringListWidth = 560;

}  // namespace

// Binds the subscriptions route to a builder that takes typed arguments, so an opener has to pass
// RecurringSubscriptionPageArgs. The two retention routes get no builder of their own: each is
// tied to an existing route name.
void installRecurringSubscriptionPages(PageRegistry& pages) {
  pages.add<RecurringSubscriptionPageArgs>(kSubscriptionsPageRoute,
                                           [](const RecurringSubscriptionPageArgs& args) {
                                             return MakeRecurringSubscriptionPage(args);
                                           });
  pages.alias(kRetentionSupportRoute, kSupportPageRoute);
  pages.alias(kRetentionConnectionCheckRoute, kConnectionCheckRoute);
}

// A missing date gives an empty string rather than a placeholder. The locale comes from the
// context, so the same date can read differently after a language change.
std::string RecurringSubscriptionPageState::_date(BuildContext& context,
                                                  std::optional<WallTime> date) const {
  if (!date) return "";
  return formatServiceDate(*date, serviceDateLocale(context));
}

// While _loading is set, only the content is swapped for a spinner. The app bar, the scroll area
// and the refresh gesture stay in place, so the page keeps its frame and can still be pulled to
// refresh.
Widget RecurringSubscriptionPageState::build(BuildContext& context) {
  const Alive alive = this->alive();
  Widget content;
  if (_loading) {
    content =
        SizedBox({.height = 320.0, .child = Center(PrimaryLoading(28, Key("recurring-loading")))});
  } else {
    content = _body(context);
  }
  Widget scroll = UnderBarScroll(context, kRecurringListWidth, content);
  // The callback can fire after the state is gone, so it tests its own copy of the alive token
  // before touching this. It is a plain lambda that returns a task, not a coroutine, so its
  // captures need not outlive the call.
  Widget body = RefreshIndicator({.onRefresh = [this, alive]() -> Task<void> {
                                    if (!alive) return readyTask();
                                    return _reload();
                                  },
                                  .child = scroll});
  return BackBarPage(context, tr("recurring_manage_subscription"), Key("recurring-back"),
                     std::move(body), Key("recurring-subscription-page"));
}

// Builds the column from top to bottom. Each optional block adds its own gap right after itself,
// so a block that is left out leaves no empty space behind. The all-services button comes last and
// therefore adds none.
Widget RecurringSubscriptionPageState::_body(BuildContext& context) {
  const Alive alive = this->alive();
  Widgets blocks;
  const auto gap = [&](double h) { blocks.push_back(SizedBox(0, h)); };
  if (_message) {
    blocks.push_back(_messageWidget());
    gap(12);
  }
  const int64_t total = _totalAvailableSlots();
  if (total > 0) {
    // Personal slots are used up first. With 2 in _slots.available and 1 personal slot the tap
    // calls _useFreeSlot; with 2 and 0 it calls _useSharedSlot; with 0 in _slots.available it is
    // _useFreeSlot again. The choice is fixed when the banner is built, not when it is tapped.
    const bool personal = _slots.available < 1 || _personalFreeSlots() > 0;
    blocks.push_back(MakeUnusedSlotBanner({.key = Key("recurring-slot-banner"),
                                           .count = static_cast<int>(total),
                                           .onActivate = [this, alive, personal] {
                                             if (!alive) return;
                                             spawn(personal ? _useFreeSlot() : _useSharedSlot(),
                                                   "recurring slot banner");
                                           }}));
    gap(14);
  }
  // Taken once and used for both the empty test and the cards below, so the two cannot disagree
  // within one build.
  const auto oneTime = _listedOneTime();
  if (_subscriptions.empty() && oneTime.empty()) {
    // The services can still be loading after the page itself has finished. A spinner stands here
    // until then, so the user is not told there is nothing before the answer is in.
    if (_servicesLoading) {
      blocks.push_back(Center(PrimaryLoading(28, Key("recurring-services-loading"))));
    } else {
      blocks.push_back(
          Center(Text(tr("recurring_none_short"), {.key = Key("recurring-none"),
                                                   .style = {.size = 14, .color = c::muted},
                                                   .align = TextAlign::center})));
    }
    gap(14);
  }
  for (const auto& s : _subscriptions) {
    blocks.push_back(_card(context, s));
    gap(14);
  }
  // Becomes true as soon as one paying subscription is not shared. Two shared ones leave it false
  // and hide the add-VPN card; one shared and one own show it.
  bool personalPaying = false;
  for (const auto& s : _payingSubscriptions()) personalPaying = personalPaying || !_isShared(s);
  if (personalPaying) {
    blocks.push_back(_addVpnCard());
    gap(14);
  }
  for (const auto& service : oneTime) {
    blocks.push_back(_oneTimeCard(context, service));
    gap(14);
  }
  if (HappConnectPolicy::serverEnabled.value()) {
    blocks.push_back(_happConnectCard());
    gap(14);
  }
  // Three conditions must hold: the page was not opened for a single service, the services have
  // finished loading, and a history page is registered. Without the last one the button would have
  // no page to open.
  if (!_serviceIdParam() && !_servicesLoading && pages().has(kServiceHistoryPageRoute)) {
    blocks.push_back(_allServicesButton());
  }
  return Column(std::move(blocks), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
}

// Dereferences _message without a check, so it may be called only while a message is set, as _body
// does.
Widget RecurringSubscriptionPageState::_messageWidget() {
  Widget text = Center(Text(
      *_message, {.key = Key("recurring-message"),
                  .style = {.size = 14, .color = _messageIsError ? rp::kRecurringRed : c::muted},
                  .align = TextAlign::center}));
  // Without a record there is nothing to identify the notice by, so the text is shown plain and no
  // impression is tracked.
  if (!_noticeRecord) return text;
  // Copied so that the closure below keeps judging the notice it was built for, even if
  // _noticeRecord changes later.
  const auto record = *_noticeRecord;
  const Alive alive = this->alive();
  // The identity joins both halves of the record: 7 and 3 give "7:3". A second notice under the
  // same account revision, such as "7:4", therefore counts as a different one.
  return NoticeImpression(
      {.reason = "recurring_action_failed",
       .severity = "error",
       .presentation = "inline",
       .screen = std::string(kRecurringScreen),
       .identity = std::to_string(record.first) + ":" + std::to_string(record.second),
       .stillCurrent =
           [this, alive, record] {
             // The alive token is tested first because mounted() already reads the state. The
             // record's first half is an account revision: a notice recorded at 7 stops being
             // current once the revision moves to 8.
             return std::optional<bool>(alive && mounted() &&
                                        MyAPI::accountRevision().value() == record.first);
           },
       .child = text});
}

// The free personal slot count decides the offer. Below 1, the card shows the paid text and its
// button starts _addPaidVpn; from 1 up, it shows the count and the button starts _useFreeSlot.
// Both buttons carry the same key, so a lookup by key finds whichever is present.
Widget RecurringSubscriptionPageState::_addVpnCard() {
  const Alive alive = this->alive();
  const int64_t free = _personalFreeSlots();
  Widgets rows{Text(tr("subscription_add_vpn_title"),
                    {.style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white}}),
               SizedBox(0, 8), rp::Line(tr("subscription_add_vpn_body"))};
  if (free < 1) {
    rows.push_back(rp::Line(tr("subscription_add_vpn_paid")));
    rows.push_back(rp::ActionButton(
        Key("recurring-add-vpn-button"), tr("subscription_add_vpn_button"),
        [this, alive] {
          if (alive) spawn(_addPaidVpn(), "recurring add vpn");
        },
        true));
  } else {
    rows.push_back(rp::Line(tr("subscription_add_vpn_free", {{"count", std::to_string(free)}}),
                            {.color = Colors::white, .key = Key("recurring-add-vpn-free")}));
    rows.push_back(rp::ActionButton(
        Key("recurring-add-vpn-button"), tr("recurring_use_free_slot"),
        [this, alive] {
          if (alive) spawn(_useFreeSlot(), "recurring use slot");
        },
        true));
  }
  // The sharing offer appears only when a sharing page is registered, whichever of the two offers
  // stands above it.
  if (pages().has(kSharingPageRoute)) {
    rows.push_back(SizedBox(0, 10));
    rows.push_back(rp::Line(tr("subscription_add_vpn_share")));
    rows.push_back(rp::ActionButton(
        Key("recurring-add-vpn-share"), tr("share_nav_title"),
        [this, alive] {
          if (alive) spawn(_openSharing(), "recurring sharing");
        },
        false));
  }
  return rp::Card(Key("recurring-add-vpn"), tr("subscription_add_vpn_title"), std::move(rows));
}

// The date has three outcomes. A forever date shows the forever text and no renew button; an
// ordinary date shows the date and the button; a date that cannot be parsed shows no date line but
// still offers renewal. The service pointer must not be null.
Widget RecurringSubscriptionPageState::_oneTimeCard(BuildContext& context,
                                                    const ActiveServicePtr& service) {
  const Alive alive = this->alive();
  // Copied out so the renew callback holds the id itself and does not depend on the service
  // object.
  const std::string id = service->id;
  // The paid-until text wins; the renewal date is only a fallback for when it is empty.
  const std::string raw = service->paidUntil.empty() ? service->dateRenews : service->paidUntil;
  const std::optional<WallTime> date = parseServiceDate(raw);
  const bool forever = date && isForeverDate(*date);
  // Only this one service is passed in, so the first label, if there is one, belongs to it. With
  // the name "Berlin", the detail "Fast" and the id 42 the line reads "Berlin · Fast  #42";
  // without a label it is just "#42".
  const auto labels = serviceLocationLabels({service}, Translations::language());
  std::string place;
  if (!labels.empty()) {
    place = labels.front().name;
    if (const auto detail = labels.front().detail()) place += " · " + *detail;
  }
  Widgets rows{Text(tr("recurring_one_time_title"),
                    {.style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white}}),
               SizedBox(0, 8),
               rp::Line(place.empty() ? "#" + id : place + "  #" + id,
                        {.color = Colors::white,
                         .key = Key("recurring-one-time-name-" + id),
                         .weight = FontWeight::semiBold})};
  if (forever) {
    rows.push_back(rp::Line(tr("service_forever"), {.key = Key("recurring-one-time-until-" + id)}));
  } else if (date) {
    rows.push_back(rp::Line(tr("recurring_one_time_until", {{"date", _date(context, date)}}),
                            {.key = Key("recurring-one-time-until-" + id)}));
  }
  if (!forever) {
    rows.push_back(rp::ActionButton(
        Key("recurring-one-time-renew-" + id), tr("suspended_renew"),
        [this, alive, id] {
          if (alive) spawn(_renewOneTime(id), "recurring renew");
        },
        true));
  }
  return rp::Card(Key("recurring-one-time-" + id), tr("recurring_one_time_title") + " #" + id,
                  std::move(rows));
}

// Opens the renewal page for one service and reloads afterwards whatever the outcome, since the
// result of the await is not looked at. The id is taken by value because the coroutine frame must
// keep it across suspension.
Task<void> RecurringSubscriptionPageState::_renewOneTime(std::string serviceId) {
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  RecurringSubscriptionPageState* at = this;
  RenewalPageOpenOptions options;
  // Lets the renewal page ask whether this page still exists and still serves the same consumer.
  // The order matters: the state is read only once the token says it is alive.
  options.isCurrent = [at, alive] { return std::optional<bool>(alive && at->_consumerCurrent()); };
  auto opening =
      ServiceRenewalAction::openPage(&context(), std::move(serviceId), _consumerAccount, options);
  co_await opening;
  // This page may have been closed while the renewal page was open, so both checks come before the
  // reload touches the state.
  if (!alive || !mounted()) co_return;
  auto reloading = _reload();
  co_await reloading;
}

// Passes on the service id this page was opened for, or an empty optional when it was opened for
// the whole account.
Widget RecurringSubscriptionPageState::_happConnectCard() {
  const Alive alive = this->alive();
  const std::optional<std::string> serviceId = _serviceIdParam();
  Widgets rows{
      Row({Icon(app_icons::bolt, {.size = 22, .color = c::amber}), SizedBox(10, 0),
           Expanded(
               Text(tr("happ_subscription_card_title"),
                    {.style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}}))}),
      SizedBox(0, 8), rp::Line(tr("happ_subscription_card_subtitle")),
      rp::ActionButton(
          Key("recurring-happ-connect-button"), tr("happ_subscription_card_cta"),
          [this, alive, serviceId] {
            // context() is used on the next line, so the tap is dropped once the state is gone or
            // no longer mounted.
            if (!alive || !mounted()) return;
            spawn(pages().open(context(), kHappConnectPageRoute, HappConnectPageArgs{serviceId}),
                  "recurring happ");
          },
          false)};
  return rp::Card(Key("recurring-happ-connect-card"), tr("happ_subscription_card_title"),
                  std::move(rows));
}

Widget RecurringSubscriptionPageState::_allServicesButton() {
  const Alive alive = this->alive();
  const std::string label = tr("recurring_all_services");
  return FilledButton({.key = Key("recurring-all-services"),
                       .label = label,
                       .icon = app_icons::list,
                       .onPressed =
                           [this, alive] {
                             if (alive) spawn(_openServiceHistory(), "recurring all services");
                           },
                       .tooltip = label,
                       .background = c::accent,
                       .foreground = Colors::white,
                       .height = 48,
                       .expand = true,
                       .radius = BorderRadius::circular(14)});
}

// Opens the history for the current consumer account and gives that page a check to ask whether
// the account still applies.
Task<void> RecurringSubscriptionPageState::_openServiceHistory() {
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  RecurringSubscriptionPageState* page = this;
  auto opened = openServiceHistoryPage(context(), *_consumerAccount,
                                       [page, alive] { return alive && page->_consumerCurrent(); });
  co_await opened;
  // Tests the consumer again, not just the lifetime: if the account changed while the history was
  // open, the reload is skipped.
  if (!alive || !_consumerCurrent()) co_return;
  auto reloading = _reload();
  co_await reloading;
}

}  // namespace quelvo
