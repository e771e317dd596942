/*
 * Runs a guarded read of the pending orders and draws its latest result. The first read follows
 * the first frame, later ones come from the refresh pill or a timer, and they all pass through
 * _refreshIssued, which stores the answer in the state's fields for page to draw. An account
 * revision change rebuilds the page, and _current then decides whether the orders may still be
 * shown. An empty list counts as settled only after a second look when autoRecheck is on.
 */
#include "widgets/checkout/checkout_recovery_view.h"

#include <utility>

#include "foundation/scheduler.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/pending_orders_api.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Declared ahead because the widget's base class names the state type before it is defined.
class CheckoutRecoveryViewState;

class CheckoutRecoveryView : public StatefulOf<CheckoutRecoveryView, CheckoutRecoveryViewState> {
 public:
  explicit CheckoutRecoveryView(CheckoutRecoveryViewOptions options) : o(std::move(options)) {}
  CheckoutRecoveryViewOptions o;
  std::string typeName() const override { return "CheckoutRecoveryView"; }
};

// The refresh pill: a spinner while a read runs, else the upper-cased label.
Widget checkoutRecoveryRefreshButton(bool loading, std::function<void()> onPressed) {
  const std::string label = tr("checkout_recovery_refresh");
  Widget content =
      loading ? Spinner({.color = Colors::white, .thickness = 2.5, .size = 22})
              : Text(upperCase(label, Translations::language()),
                     {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white},
                      .maxLines = 1,
                      .align = TextAlign::center,
                      .scaleDown = true});
  // Without a handler the pill is dimmed, except during a read: the handler is missing then too,
  // but the spinner should stay at full strength. In this view the dimmed case means the account
  // session is no longer current.
  const bool dim = !onPressed && !loading;
  Widget pill = Container({.height = 56.0,
                           .decoration = BoxDecoration{.color = brand::primaryBase,
                                                       .gradient = brand::gradient(),
                                                       .stadium = true},
                           .alignment = Alignment::center(),
                           .child = content});
  // The radius of 28 is half the pill's height of 56, so the focus ring follows its round ends;
  // change them together.
  return MakeTvFocusRing(
      Opacity(dim ? 0.55 : 1.0, MakeTvFocusable({.key = Key("checkout-recovery-refresh"),
                                                 .child = pill,
                                                 .onTap = std::move(onPressed),
                                                 .radius = 28,
                                                 .semanticLabel = label})),
      28);
}

class CheckoutRecoveryViewState : public State<CheckoutRecoveryView> {
 public:
  void initState() override {
    // The token is taken now and tested inside the callback, since the state may be gone by the
    // time the frame has ended. It is tested before mounted(), which would already touch the
    // state.
    const Alive alive = this->alive();
    addPostFrameCallback([this, alive] {
      if (alive && mounted()) _refresh();
    });
  }
  // The timer callback holds a bare this, so it must not outlive the state.
  void dispose() override { timer_.cancel(); }

  Widget build(BuildContext&) override {
    // Listening to the account revision redraws the page on an account change without a new read,
    // which swaps the hint and hides the old account's orders.
    return ValueListenableBuilder<int64_t>(
        MyAPI::accountRevision(), [this](BuildContext& c, const int64_t&) { return page(c); });
  }

 private:
  // True while the view is mounted, the account scope still matches the session and the caller's
  // own check agrees. An unset isCurrent counts as agreement.
  bool _current() const {
    const auto& o = widget().o;
    return mounted() && o.accountScope.isCurrentNativeSession() && (!o.isCurrent || o.isCurrent());
  }
  // With autoRecheck the way back waits for stage 2; without it a single empty answer is enough.
  bool _mayGoBack() const { return !(widget().o.autoRecheck && emptyStage_ < 2); }

  void _refresh() { spawn(_refreshIssued(), "checkout recovery"); }

  Task<void> _refreshIssued() {
    // One read at a time: a request made during a read is dropped, not queued.
    if (!_current() || loading_) co_return;
    const Alive alive = this->alive();
    setState([this] { loading_ = true; });
    PendingOrdersArgs args;
    // Ties the request to the account revision of the view's scope, not to whichever account is
    // active when it is sent.
    args.expectedAccountRevision = widget().o.accountScope.expectedAccountRevision();
    args.retryAuth = false;
    // A caller's read replaces the default API call and gets the same arguments.
    auto reading =
        widget().o.read ? widget().o.read(args) : PendingOrdersApi::getPendingOrders(args);
    const DataOrFailure<std::vector<PendingOrder>> answer = co_await reading;
    // The state may have been destroyed during the wait, so the token comes before any use of a
    // member, _current() included.
    if (!alive) co_return;
    // The answer belongs to an account that is no longer current: it is discarded along with the
    // orders already held, and loading_ is released. checked_ and the empty stage stay as they
    // were.
    if (!_current()) {
      if (mounted()) {
        setState([this] {
          orders_.clear();
          loading_ = false;
        });
      }
      co_return;
    }
    const bool ok = answer.isSuccess();
    setState([&] {
      loading_ = false;
      checked_ = true;
      failed_ = !ok;
      // A success without a value counts as an empty list. A failure also empties the list, so
      // orders from an earlier read are not left under the error text.
      orders_ = ok && answer.value() ? *answer.value() : std::vector<PendingOrder>{};
      if (ok && orders_.empty()) {
        const auto now = scheduler().now();
        // Say the first empty answer comes at 0 s: stage 1. A manual refresh at 5 s that is empty
        // again stays at stage 1, as 5 is less than 12, and restarts the timer, which then fires
        // at 17 s. That automatic read, if empty too, settles stage 2.
        if (!firstEmptyAt_) {
          firstEmptyAt_ = now;
          emptyStage_ = 1;
        } else if (now - *firstEmptyAt_ >= kCheckoutRecoveryRecheck || automatic_) {
          emptyStage_ = 2;
        }
      } else {
        // Orders found or a failed read break the run of empty answers, so the next empty one
        // starts again at stage 1.
        emptyStage_ = 0;
        firstEmptyAt_.reset();
      }
    });
    // Cleared only after the update above has used it, so that a later manual read is judged by
    // elapsed time alone.
    automatic_ = false;
    // Another look is planned only after a successful empty answer that is not settled yet. A
    // failed read plans none and leaves the next try to the refresh pill.
    if (widget().o.autoRecheck && ok && orders_.empty() && emptyStage_ < 2) {
      timer_.cancel();
      // Replaces the timer cancelled above, so repeated manual refreshes do not pile up several
      // rechecks.
      timer_ = scheduler().after(kCheckoutRecoveryRecheck, [this] {
        if (!mounted()) return;
        // Set before the read starts, because its answer uses the flag to settle the list.
        automatic_ = true;
        _refresh();
      });
    }
    // The outcome is recorded as unknown even after a good read, since a missing order does not
    // prove a payment. The count is added only on success, where a zero means an empty list and
    // not a failed read.
    ClientDiagnostics::Props props = {{"outcome", "unknown"}, {"read_ok", ok}};
    if (ok) props["pending_count"] = orders_.size();
    ClientDiagnostics::record("checkout_reconciliation_checked", std::move(props));
  }

  // withButton may be true only when onContinue is set, because the handler calls it without a
  // test; page derives the flag from the callback itself.
  Widget orderRow(const PendingOrder& order, bool withButton) {
    namespace c = checkout_colors;
    // Trimming removes the joining blank when the amount or the currency is empty.
    const std::string money = trimAscii(order.amount + " " + order.currency, kLineBlanks);
    Widgets rows{Row(
        {Expanded(Column(
             {Text(trArgs("pending_order_card_title", {order.invoiceId}),
                   {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}}),
              Text(order.location, {.style = {.size = 13, .color = c::muted}})},
             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})),
         Text(money,
              {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}})},
        {.crossAxisAlignment = CrossAxisAlignment::center})};
    if (withButton) {
      const auto onContinue = widget().o.onContinue;
      std::function<void()> press;
      // Captures the order by value, since orders_ is replaced by the next read. During a read the
      // handler stays empty and the button is off.
      if (!loading_) press = [onContinue, order] { onContinue(order); };
      const std::string label = tr("checkout_recovery_continue");
      rows.push_back(CheckoutSheetButton("checkout-recovery-pay-" + order.invoiceId, label, true,
                                         std::move(press)));
    }
    return CheckoutCard(std::move(rows), {.key = Key("checkout-recovery-order-" + order.invoiceId),
                                          .padding = EdgeInsets::all(14),
                                          .radius = BorderRadius::circular(14),
                                          .spacing = 10});
  }

  Widget page(BuildContext& context) {
    namespace c = checkout_colors;
    const bool current = _current();
    Widgets rows{Text(tr(current ? "checkout_recovery_hint" : "promo_account_changed"),
                      {.key = Key("checkout-recovery-hint"),
                       .style = {.size = 14, .color = c::muted, .height = 1.4}})};
    // Until the first answer is in, the page shows just the hint and the refresh pill, so an
    // unread list is not mistaken for an empty one.
    if (current && checked_) {
      if (failed_) {
        rows.push_back(Text(
            tr("checkout_recovery_read_failed"),
            {.key = Key("checkout-recovery-failed"), .style = {.size = 14, .color = c::amber}}));
      } else if (orders_.empty()) {
        // Stage 1 still reads as checking, because the planned recheck may yet find an order.
        const bool checking = widget().o.autoRecheck && emptyStage_ < 2;
        rows.push_back(Text(tr(checking ? "checkout_recovery_checking" : "checkout_recovery_none"),
                            {.key = Key("checkout-recovery-empty"),
                             .style = {.size = 14, .color = Colors::white}}));
      } else {
        Widgets cards;
        for (const auto& order : orders_) {
          cards.push_back(orderRow(order, static_cast<bool>(widget().o.onContinue)));
        }
        rows.push_back(
            Semantics({.role = SemanticsRole::group,
                       .label = tr("checkout_recovery_title"),
                       .child = Column(cards, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 12})}));
      }
      if (!failed_ && orders_.empty() && _mayGoBack()) {
        const auto onBack = widget().o.onBack;
        const std::string label = tr("checkout_recovery_back");
        rows.push_back(CheckoutSheetButton("checkout-recovery-back", label, false, onBack));
      }
    }
    std::function<void()> refresh;
    // The handler is left out during a read and after an account change; the pill tells the two
    // apart by loading_.
    if (current && !loading_) refresh = [this] { _refresh(); };
    rows.push_back(checkoutRecoveryRefreshButton(loading_, std::move(refresh)));

    NavigatorState* nav = navigatorOf(context);
    Widget leading;
    // The back arrow appears only when there is a route to return to. The app bar's own automatic
    // one is turned off below, so this condition alone decides.
    if (nav && nav->canPop()) {
      leading = PrimaryIconButton({.key = Key("checkout-recovery-leave"),
                                   .icon = Icons::arrowBack,
                                   .onPressed = [nav] { nav->maybePop(); },
                                   .tooltip = tr("back")});
    }
    return PrimaryBackground(
        Column({QuelvoAppBar({.title = AppBarTitleText(tr("checkout_recovery_title")),
                              .leading = leading,
                              .automaticallyImplyLeading = false}),
                Expanded(ScrollView({.key = Key("checkout-recovery"),
                                     .child = Padding(EdgeInsets::all(20),
                                                      Column(rows, {.crossAxisAlignment =
                                                                        CrossAxisAlignment::stretch,
                                                                    .spacing = 16}))}))},
               {.crossAxisAlignment = CrossAxisAlignment::stretch}),
        BgType::simple);
  }

  bool loading_ = false;
  // Set by the first answer that arrives for the current account, failed or not, and not cleared
  // again.
  bool checked_ = false;
  bool failed_ = false;
  std::vector<PendingOrder> orders_;
  // 0: the last answer failed or held orders; 1: empty, not yet confirmed; 2: settled empty.
  int emptyStage_ = 0;
  // When the current run of empty answers began; unset while there is none.
  std::optional<MonoTime> firstEmptyAt_;
  // Marks a read started by the timer, whose empty answer settles the list whatever the clock
  // says.
  bool automatic_ = false;
  TimerHandle timer_;
};

}  // namespace

Widget MakeCheckoutRecoveryView(CheckoutRecoveryViewOptions options) {
  return widgetWithOptions<CheckoutRecoveryView>(std::move(options));
}

}  // namespace quelvo
