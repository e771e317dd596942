// One recurring subscription's card: the plan and its price, the state and period, the services
// it pays for, its free or shared slots, a pending reconfirmation, the quantity editor of an
// unpaid gateway order and the actions that apply.
#include <glib.h>

#include "localization/translations.h"
#include "pages/recurring_subscription_page/recurring_service_name.h"
#include "pages/recurring_subscription_page/recurring_subscription_parts.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "services/quelvo_outbound_links.h"
#include "services/service_renewal_action.h"
#include "utils/money_floor.h"
#include "utils/my_navigator.h"
#include "utils/slot_count_label.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/checkout/subscription_quantity_selector.h"
#include "widgets/controls.h"
#include "widgets/primary_loading.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;
namespace rp = recurring_parts;

// Least width inside the free slots box for text and button side by side: at 360 they share a row,
// at 359 the button goes below the text.
constexpr double kRecurringSideBySideWidth = 360;

// A "manage_url" opens only as https with a host.
bool recurringManageUrlSafe(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  // The scheme alone is 8 characters, so a url of 8 or fewer has no host, and past this line the
  // loop can read url[i] without running over its end.
  if (url.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    // The url's side alone is lowered, as the scheme above is lower case already; a scheme written
    // in capitals therefore passes.
    if (g_ascii_tolower(url[i]) != scheme[i]) return false;
  }
  // The host runs to the first slash, question mark or hash after the scheme, or to the end of the
  // url without one: from "host/a?b" it is "host".
  const size_t end = url.find_first_of("/?#", scheme.size());
  const std::string host =
      url.substr(scheme.size(), end == std::string::npos ? end : end - scheme.size());
  // An at sign would mean user info before the real host: in "a@b" the page opened is on b and not
  // on a.
  if (host.empty() || host.find('@') != std::string::npos) return false;
  for (char ch : host) {
    // The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can
    // be.
    if (std::isspace(static_cast<unsigned char>(ch))) return false;
  }
  // A leading colon means a port with no host, as in ":443".
  return host.front() != ':';
}

}  // namespace

bool recurringManageUrlOpens(const std::string& url) { return recurringManageUrlSafe(url); }

// The order of the tests decides: the store name wins over each state, so a store trial shows the
// store. A trial set to end already reads as canceled, while a paid subscription set to end with
// its period keeps the ordinary title.
std::string RecurringSubscriptionPageState::_title(const RecurringSubscription& s) const {
  if (s.managedBy == "apple") return tr("recurring_store_apple");
  if (s.managedBy == "google") return tr("recurring_store_google");
  if (s.onTrial && (s.isEndedOrCanceled() || s.cancelAtPeriodEnd)) {
    return tr("recurring_trial_canceled_title");
  }
  if (s.onTrial) return tr("recurring_trial_title");
  if (s.isEndedOrCanceled()) return tr("recurring_canceled_title");
  if (s.status == "pending") return tr("recurring_pending_title");
  return tr("recurring_title");
}

// Unlike the title this ignores the store, so an ended store subscription shows its store name in
// orange.
Color RecurringSubscriptionPageState::_titleColor(const RecurringSubscription& s) const {
  if (s.isEndedOrCanceled()) return rp::kRecurringOrange;
  if (s.status == "pending") return c::muted;
  return Colors::white;
}

Widget RecurringSubscriptionPageState::_tierBadge(const RecurringSubscription& s) const {
  const bool shared = _isShared(s);
  // One tone colors the text and the border and, at 0.18 opacity, the fill, so the two tiers
  // differ in the tone and the word alone.
  const Color tone = shared ? rp::kRecurringViolet : c::accent;
  return Container(
      {.key = Key("recurring-tier-" + std::to_string(s.id)),
       .padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = tone.withOpacity(0.18),
                                   .border = {.width = 1, .color = tone},
                                   .radius = BorderRadius::circular(8)},
       .child = Text(shared ? "SHARED" : "PERSONAL",
                     {.style = {.size = 11, .weight = FontWeight::bold, .color = tone}})});
}

// The store wins over paymentMethod. A method not in the list is shown as its raw value, so a new
// one appears untranslated and not blank.
std::string RecurringSubscriptionPageState::_methodLabel(const RecurringSubscription& s) {
  if (s.managedBy == "apple") return "App Store";
  if (s.managedBy == "google") return "Google Play";
  const std::string& m = s.paymentMethod;
  if (m == "stripe_applepay" || m == "applepay") return tr("checkout_method_apple_pay");
  if (m == "googlepay" || m == "stripe_googlepay") return "Google Pay";
  if (m == "stripe_card") return tr("checkout_method_card");
  if (m == "paypal") return tr("checkout_method_paypal");
  if (m == "payssion_bankcard_ru" || m == "payssion_card_ru") return tr("checkout_method_card_ru");
  if (m == "payssion_yoomoney_ru") return tr("checkout_method_yoomoney");
  if (m == "payssion_sberpay_ru") return tr("checkout_method_sberpay");
  if (m == "payssion_sbp_ru") return tr("checkout_method_sbp");
  if (m == "cryptomus") return tr("checkout_method_crypto");
  return m;
}

// Offers for a shared subscription: put a VPN in a free slot, or take a new subscription. One of
// the two buttons gets true as its last argument: the slot button when a slot is free, the new
// subscription button when none is.
Widget RecurringSubscriptionPageState::_sharedSlotsRow(const RecurringSubscription& s, bool busy) {
  const Alive alive = this->alive();
  const std::string id = std::to_string(s.id);
  Widgets rows;
  if (s.freeSlots < 1) {
    rows.push_back(rp::Line(tr("shared_no_free_slots")));
  } else {
    rows.push_back(rp::Line(tr("shared_slots_free", {{"count", std::to_string(s.freeSlots)}}),
                            {.color = Colors::white,
                             .key = Key("recurring-shared-free-" + id),
                             .weight = FontWeight::semiBold}));
  }
  rows.push_back(rp::Line(tr("shared_gateway_no_add_slot"),
                          {.key = Key("recurring-shared-gateway-note-" + id)}));
  Widgets buttons;
  if (s.freeSlots >= 1) {
    // An empty function while busy leaves the button with nothing to call. Otherwise alive is
    // tested at the press, as the closure holds a bare pointer to the page state.
    buttons.push_back(rp::ActionButton(
        Key("recurring-shared-use-slot-" + id), tr("shared_add_vpn_to_slot"),
        busy ? std::function<void()>()
             : [this, alive] {
                 if (alive) spawn(_useSharedSlot(), "recurring shared slot");
               },
        true));
  }
  buttons.push_back(rp::ActionButton(
      Key("recurring-shared-new-subscription-" + id), tr("shared_new_subscription"),
      busy ? std::function<void()>()
           : [this, alive] {
               if (alive) spawn(_addSharedSlot(), "recurring shared new");
             },
      s.freeSlots < 1));
  rows.push_back(Wrap(std::move(buttons), {.spacing = 8, .runSpacing = 8}));
  return rp::Box(Key("recurring-shared-slots-" + id),
                 Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min}));
}

// Builds the card from top to bottom into rows; the order of the push_back calls is the order on
// screen. Values that closures need are copied first, since s is a reference that may be gone when
// they run.
Widget RecurringSubscriptionPageState::_card(BuildContext& context,
                                             const RecurringSubscription& s) {
  const Alive alive = this->alive();
  const std::string id = std::to_string(s.id);
  // Covers both a subscription that will end and one that has, which the period line and the
  // border below show alike.
  const bool ending = s.cancelAtPeriodEnd || s.isEndedOrCanceled();
  // True for the card whose action runs; the other cards keep their buttons, though _actionStart
  // refuses to start anything until it is over.
  const bool busy = _busyId == s.id;
  const bool gatewayOrder = s.managedBy == "gateway" && s.status == "pending";
  const auto draft = _quantityDrafts.find(s.id);
  const int64_t chosen = draft != _quantityDrafts.end() ? draft->second : s.quantity;
  // The price of one slot comes from the total when both numbers are above zero, which also avoids
  // dividing by zero: 30 for 3 slots gives 10. Otherwise unitAmount is taken.
  const double unit = s.totalAmount > 0 && s.quantity > 0
                          ? s.totalAmount / static_cast<double>(s.quantity)
                          : s.unitAmount;
  // An unsent draft changes the total of an unpaid gateway order: at 10 a slot, a draft of 5 shows
  // 50. In other cases the given total is shown as it is, not rebuilt from the unit.
  const double total =
      gatewayOrder && chosen != s.quantity ? unit * static_cast<double>(chosen) : s.totalAmount;
  const std::string months = std::to_string(s.termMonths);
  Widgets rows;

  // 1. Header: the title has the card's whole width, so its words wrap between them and never
  // inside one beside the number, the badge and the method.
  rows.push_back(Text(
      _title(s), {.key = Key("recurring-title-" + id),
                  .style = {.size = 17, .weight = FontWeight::bold, .color = _titleColor(s)}}));
  rows.push_back(SizedBox(0, 6));
  Widgets header;
  // The reference is preferred and the id stands in for it; with neither there is no number.
  if (!s.reference.empty() || s.id > 0) {
    header.push_back(
        Text("#" + (s.reference.empty() ? id : s.reference),
             {.key = Key("recurring-number-" + id), .style = {.size = 12, .color = c::muted}}));
    header.push_back(SizedBox(8, 0));
  }
  header.push_back(_tierBadge(s));
  if (!s.paymentMethod.empty()) {
    header.push_back(Spacer());
    header.push_back(Text(_methodLabel(s), {.style = {.size = 12, .color = c::muted}}));
  }
  rows.push_back(Row(std::move(header), {.crossAxisAlignment = CrossAxisAlignment::center}));
  rows.push_back(SizedBox(0, 10));

  // 2-3. Plan and total.
  rows.push_back(rp::Line(
      tr("recurring_plan_line",
         {{"slots", slotCountLabel(context, static_cast<int>(gatewayOrder ? chosen : s.quantity))},
          {"unit", formatMoneyFloor(unit)},
          {"currency", s.currency},
          {"months", months}}),
      {.color = Colors::white,
       .key = Key("recurring-plan-line-" + id),
       .weight = FontWeight::semiBold}));
  rows.push_back(rp::Line(
      tr("recurring_total_line",
         {{"total", formatMoneyFloor(total)}, {"currency", s.currency}, {"months", months}}),
      {.key = Key("recurring-total-line-" + id)}));

  // 4. Status.
  const Key periodKey("recurring-period-line-" + id);
  // The first matching branch gives the status, so the order matters: an unpaid or past due
  // subscription shows no date, and a trial's own end comes before the period's. With no date
  // known, no line is added.
  if (s.status == "pending" && s.awaitingConfirmation) {
    rows.push_back(rp::Box(Key("recurring-authorized-" + id),
                           Row({PrimaryLoading(16), SizedBox(10, 0),
                                Expanded(Column({Text(tr("recurring_status_authorized"),
                                                      {.style = {.size = 14,
                                                                 .weight = FontWeight::semiBold,
                                                                 .color = Colors::white}}),
                                                 Text(tr("recurring_authorized_hint"),
                                                      {.style = {.size = 13, .color = c::muted}})},
                                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 4}))})));
    rows.push_back(SizedBox(0, 6));
  } else if (s.status == "pending") {
    rows.push_back(rp::Line(tr("recurring_status_pending")));
  } else if (s.status == "past_due") {
    rows.push_back(rp::Line(tr("recurring_status_past_due"), {.color = rp::kRecurringOrange}));
  } else if (s.onTrial && (s.trialUntil || s.currentPeriodEnd)) {
    const std::string date = _date(context, s.trialUntil ? s.trialUntil : s.currentPeriodEnd);
    rows.push_back(
        ending ? rp::Line(tr("recurring_trial_canceled_on", {{"date", date}}), {.key = periodKey})
               : rp::Line(tr("recurring_trial_until", {{"date", date}}),
                          {.color = rp::kRecurringOrange, .key = periodKey}));
  } else if (s.currentPeriodEnd) {
    const std::string date = _date(context, s.currentPeriodEnd);
    rows.push_back(ending
                       ? rp::Line(tr("recurring_ends_on", {{"date", date}}),
                                  {.color = rp::kRecurringOrange, .key = periodKey})
                       : rp::Line(tr("recurring_renews_on", {{"date", date}}), {.key = periodKey}));
  }

  // 5. A quantity change waiting for the next period.
  if (s.pendingQuantity > 0 && s.pendingQuantity != s.quantity) {
    // Shown for a real change: with quantity 3, a pending 2 is named, while 0 or 3 adds nothing.
    rows.push_back(rp::Line(trPlural("recurring_pending_quantity", double(s.pendingQuantity),
                                     {{"quantity", std::to_string(s.pendingQuantity)}})));
  }

  // 6. Services and slots.
  if (!gatewayOrder) {
    // An unpaid gateway order skips the use count, the chips and the slot offers.
    rows.push_back(
        rp::Line(tr("recurring_vpns_in_use", {{"used", std::to_string(s.usedSlots)},
                                              {"quantity", std::to_string(s.quantity)}})));
    if (!s.serviceIds.empty()) {
      rows.push_back(rp::Line(tr("recurring_services_label")));
      Widgets chips;
      for (int64_t serviceId : s.serviceIds) chips.push_back(_serviceChip(s, serviceId, busy));
      rows.push_back(Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}));
      rows.push_back(SizedBox(0, 6));
      // The same test as in _serviceChip, which leaves out the close icon on a pending
      // subscription; the hint would point at nothing there.
      if (s.status != "pending") rows.push_back(rp::Line(tr("recurring_cancel_service_hint")));
    }
    if (_isShared(s) && s.isActive()) {
      // _sharedSlotsRow names the free slots itself, so the plain box below is for the rest, among
      // them a shared subscription that is not active.
      rows.push_back(_sharedSlotsRow(s, busy));
      rows.push_back(SizedBox(0, 6));
    } else if (s.freeSlots > 0) {
      const std::string text = tr("recurring_free_slots", {{"count", std::to_string(s.freeSlots)}});
      const auto use = [this, alive] {
        if (alive) spawn(_useFreeSlot(), "recurring card free slot");
      };
      // The builder runs at layout, when this method may have returned, so it holds copies of the
      // text, handler, flag and id and no reference to s.
      rows.push_back(rp::Box(
          Key("recurring-free-slots-" + id),
          LayoutBuilder([text, use, busy, id](Element&, const Constraints& constraints) {
            Widget label = Text(text, {.style = {.size = 14, .color = Colors::white}});
            Widget button =
                rp::ActionButton(Key("recurring-use-slot-" + id), tr("recurring_use_free_slot"),
                                 busy ? std::function<void()>() : use, true);
            if (constraints.maxWidth >= kRecurringSideBySideWidth) {
              return Row({Expanded(label), SizedBox(10, 0), button},
                         {.crossAxisAlignment = CrossAxisAlignment::center});
            }
            return Column({label, SizedBox(0, 8), button},
                          {.crossAxisAlignment = CrossAxisAlignment::start,
                           .mainAxisSize = MainAxisSize::min});
          })));
      rows.push_back(SizedBox(0, 6));
    }
  }

  // 7. A payment the provider wants confirmed again.
  if (s.needsPaymentConfirmation()) {
    rows.push_back(
        rp::Line(tr("recurring_reconfirm_hint"), {.key = Key("recurring-reconfirm-note-" + id)}));
    if (s.resubscribeChargeAt) {
      rows.push_back(rp::Line(
          tr("recurring_reconfirm_charge_at", {{"date", _date(context, s.resubscribeChargeAt)}})));
    }
  }

  // A payment opened from this page is awaited: said until the page sees it or gives up.
  if (_awaiting.contains(s.id)) {
    rows.push_back(rp::Line(tr("checkout_pending"), {.key = Key("recurring-awaiting-" + id)}));
  }

  // 8. The quantity editor of an unpaid order.
  if (_gatewayAllowed && gatewayOrder && s.canChangeQuantity) {
    const int64_t sid = s.id;
    rows.push_back(MakeSubscriptionQuantitySelector({.key = Key("recurring-quantity-" + id),
                                                     .value = static_cast<int>(chosen),
                                                     .min = 1,
                                                     .max = 20,
                                                     .onChanged = [this, alive, sid](int value) {
                                                       // Changes are ignored while this card's action runs:
                                                       // _applyQuantity erases the draft on success, and a
                                                       // number picked meanwhile would be lost with it.
                                                       if (!alive || _busyId == sid) return;
                                                       // A draft is kept even when it returns to
                                                       // s.quantity; chosen then equals the quantity, and
                                                       // _actions offers payment in place of apply.
                                                       setState(
                                                           [&] { _quantityDrafts[sid] = value; });
                                                     }}));
    rows.push_back(rp::Line(tr("subscription_slot_explainer")));
  }

  // 9. Actions.
  rows.push_back(SizedBox(0, 4));
  // The loader replaces all action buttons, so _actions need not deal with a busy card.
  if (busy) {
    rows.push_back(Center(PrimaryLoading(22, Key("recurring-busy-" + id))));
  } else {
    rows.push_back(Wrap(_actions(s, gatewayOrder, chosen), {.spacing = 8, .runSpacing = 8}));
  }
  // The accent border marks an active subscription that goes on; one already set to end gets the
  // dark border even while active.
  const Color border = s.isActive() && !ending ? c::accent.withOpacity(0.6) : rp::kRecurringDark;
  return rp::Card(Key("recurring-card-" + s.managedBy + "-" + id), _title(s) + " #" + id,
                  std::move(rows), border);
}

Widget RecurringSubscriptionPageState::_serviceChip(const RecurringSubscription& s,
                                                    int64_t serviceId, bool busy) {
  const Alive alive = this->alive();
  const std::string sid = std::to_string(serviceId);
  // A copy of the whole subscription, because the handlers below pass it on when pressed, and s
  // may be gone by then.
  const RecurringSubscription subscription = s;
  const std::string name =
      recurringServiceName(_services, s.serviceIds, serviceId, Translations::language());
  const std::string number = "#" + sid;
  // The open action is given twice, once for assistive tools and once for taps; the two must
  // change together.
  Widgets parts{Semantics(
      {.label = number,
       .onPress = busy ? std::function<void()>()
                       : [this, alive, subscription, serviceId] {
                           if (alive) spawn(_openService(subscription, serviceId), "recurring open");
                         },
       .child = GestureDetector(
           {.key = Key("recurring-open-service-" + sid),
            .onTap = busy ? std::function<void()>()
                          : [this, alive, subscription, serviceId] {
                              if (alive) {
                                spawn(_openService(subscription, serviceId), "recurring open");
                              }
                            },
            .child = Opacity(busy ? 0.45 : 1,
                             Text(number, {.style = {.size = 13,
                                                     .color = Colors::white,
                                                     .underline = true},
                                           .maxLines = 1,
                                           .overflow = TextOverflow::ellipsis}))})})};
  if (s.status != "pending") {
    parts.push_back(SizedBox(4, 0));
    parts.push_back(IconButton(
        {.key = Key("recurring-cancel-service-" + sid),
         .icon = Icons::close,
         .onPressed = busy ? std::function<void()>()
                           : [this, alive, subscription, serviceId] {
                               if (alive) {
                                 spawn(_cancelService(subscription, serviceId), "recurring cancel one");
                               }
                             },
         .tooltip = tr("recurring_cancel_service_tooltip", {{"name", name}}),
         .foreground = c::muted,
         .height = 28}));
  }
  return Container(
      {.key = Key("recurring-service-" + sid),
       .padding = EdgeInsets::only(10, 2, 2, 2),
       .decoration = BoxDecoration{.color = c::tile,
                                   .border = {.width = 1, .color = c::border},
                                   .radius = BorderRadius::circular(14)},
       .child = Row(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::center,
                                       .mainAxisSize = MainAxisSize::min})});
}

// Collects the buttons that apply, each by its own conditions, so several can show at once.
Widgets RecurringSubscriptionPageState::_actions(const RecurringSubscription& s, bool gatewayOrder,
                                                 int64_t chosen) {
  const Alive alive = this->alive();
  const std::string id = std::to_string(s.id);
  const RecurringSubscription subscription = s;
  // Turns a member function into a press handler that holds its own copy of the subscription. The
  // action therefore works with the state as drawn, and alive is tested before the page is
  // touched.
  const auto run = [this, alive, subscription](
                       Task<void> (RecurringSubscriptionPageState::*op)(RecurringSubscription)) {
    return [this, alive, subscription, op] {
      if (alive) spawn((this->*op)(subscription), "recurring action");
    };
  };
  Widgets out;
  const bool gateway = s.managedBy == "gateway";
  // Not offered again while the payment opened for it is awaited.
  const bool awaiting = _awaiting.contains(s.id);
  if (_gatewayAllowed && s.needsPaymentConfirmation() && !awaiting) {
    out.push_back(rp::ActionButton(Key("recurring-reconfirm-" + id),
                                   tr("recurring_reconfirm_action"),
                                   run(&RecurringSubscriptionPageState::_confirmPayment), true));
  }
  // Apply and pay exclude each other through chosen: with quantity 3 and draft 5 the user has to
  // apply first, since _payAgain sends no quantity.
  if (_gatewayAllowed && gatewayOrder && !s.awaitingConfirmation && chosen != s.quantity) {
    out.push_back(rp::ActionButton(Key("recurring-apply-quantity-" + id),
                                   tr("recurring_quantity_apply"),
                                   run(&RecurringSubscriptionPageState::_applyQuantity), true));
  }
  if (_gatewayAllowed && gatewayOrder && !s.awaitingConfirmation && chosen == s.quantity) {
    out.push_back(rp::ActionButton(Key("recurring-pay-again-" + id), tr("checkout_pay"),
                                   run(&RecurringSubscriptionPageState::_payAgain), true));
  }
  if (_gatewayAllowed && s.canPayOrRenew() && !awaiting) {
    out.push_back(rp::ActionButton(Key("recurring-pay-renewal-" + id), tr("checkout_pay"),
                                   run(&RecurringSubscriptionPageState::_payRenewal), true));
  }
  // An unpaid order is closed at once by _closePending, while other gateway subscriptions go
  // through the dialog of _cancel below. Neither button asks for _gatewayAllowed, so cancelling
  // stays possible where paying is not.
  if (gatewayOrder && s.canCancel) {
    out.push_back(
        rp::ActionButton(Key("recurring-close-pending-" + id), tr("recurring_close_pending"),
                         run(&RecurringSubscriptionPageState::_closePending), false, true));
  }
  if (!gatewayOrder && gateway && s.canCancel) {
    out.push_back(rp::ActionButton(Key("recurring-cancel-" + id),
                                   tr(s.onTrial ? "recurring_trial_cancel" : "recurring_cancel"),
                                   run(&RecurringSubscriptionPageState::_cancel), false, true));
  }
  if (gateway && s.canResume && _resumeAllowed(s)) {
    out.push_back(rp::ActionButton(Key("recurring-resume-" + id), tr("recurring_resume"),
                                   run(&RecurringSubscriptionPageState::_resume), true));
  }
  // The counterpart of the resume button: in the one case _resumeAllowed refuses, a line says so
  // instead of leaving a gap.
  if (gateway && s.canResume && !_resumeAllowed(s)) {
    out.push_back(rp::Line(tr("recurring_resume_paypal_unavailable"),
                           {.key = Key("recurring-resume-unavailable-" + id)}));
  }
  // A subscription outside the gateway gets the link it came with, if there is one; the url is
  // copied as the press comes later.
  if (!gateway && s.manageUrl) {
    const std::string url = *s.manageUrl;
    out.push_back(rp::ActionButton(
        Key("recurring-store-manage-" + s.provider), tr("store_manage_subscription"),
        [url] {
          // Only an https page with a host; anything else opens nothing.
          if (!recurringManageUrlSafe(url)) return;
          spawn(launchUrl(url, LaunchMode::externalApplication), "recurring store manage");
        },
        false));
  }
  return out;
}

// Opens the renewal page for the service to renew, then reloads. It does not go through
// _actionStart, so it leaves the generation alone and checks the account and the page's life
// itself.
Task<void> RecurringSubscriptionPageState::_payRenewal(RecurringSubscription s) {
  const std::string renewalId = std::to_string(s.effectiveRenewalServiceId());
  // Coming from the renewal page of the same service, going back with true is enough; opening it
  // again would stack a second one on it.
  if (widget().args.openedFromRenewal && _serviceIdParam() == renewalId) {
    // The renewal page under this one already serves that service.
    MyNavigator::pop(context(), std::any(true));
    co_return;
  }
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  RecurringSubscriptionPageState* at = this;
  RenewalPageOpenOptions options;
  options.forcePay = true;
  // alive is tested before at is used, as the question may come after this page is gone.
  options.isCurrent = [at, alive] { return std::optional<bool>(alive && at->_consumerCurrent()); };
  auto opening = ServiceRenewalAction::openPage(&context(), renewalId, _consumerAccount, options);
  co_await opening;
  if (!alive || !mounted()) co_return;
  auto reloading = _reload();
  co_await reloading;
  // s is still the copy from before the renewal page: if its term was not payable then, there is
  // nothing to wait for. Otherwise the wait lasts while canPayRenewal stays true in the
  // subscription as it is read again.
  if (!alive || !mounted() || !s.canPayRenewal) co_return;
  // A term paid in the browser may arrive after the renewal page closed: the card waits for it.
  auto settling = _awaitSettled(
      s.id, {}, [](const RecurringSubscription& x) { return x.canPayRenewal; },
      tr("recurring_term_paid_message"));
  co_await settling;
}

}  // namespace quelvo
