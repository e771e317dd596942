/*
 * Tells the user that a promo code is tied up by a pending order and can open that order. The
 * state object redraws on a timer while an expiry time is known. A tap starts _open, which marks
 * the state as opening, awaits onOpenOrder and shows the text it returns, if any, as a failure
 * line.
 */
#include "widgets/checkout/promo_block_notice.h"

#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Declared ahead because the widget's base class names the state type before that type is defined.
class PromoBlockNoticeState;

class PromoBlockNotice : public StatefulOf<PromoBlockNotice, PromoBlockNoticeState> {
 public:
  PromoBlockNoticeOptions o;
  std::string typeName() const override { return "PromoBlockNotice"; }
};

constexpr Logger kPromoBlockNoticeLog("PROMO");

class PromoBlockNoticeState : public State<PromoBlockNotice> {
 public:
  // The event is sent here, not in build, so the periodic redraws do not repeat it.
  void initState() override {
    const auto& o = widget().o;
    AppActionEvents::send("promo_pending_notice_shown",
                          {{"placement", o.placement},
                           {"has_order", o.block.canOpenOrder()},
                           {"has_time", o.block.reservationExpiresAt.has_value()}});
    syncTimer();
  }
  // New options can bring or drop the expiry time, so the timer is checked again.
  void didUpdateWidget(const PromoBlockNotice&) override { syncTimer(); }
  // The timer callback holds a raw this, so the timer must end with the state.
  void dispose() override { refresh_.cancel(); }

  Widget build(BuildContext&) override {
    namespace c = checkout_colors;
    const auto& o = widget().o;
    // Worked out anew on each build, which is why a plain setState from the timer is enough to
    // update the time.
    const auto remaining = o.block.remainingText();
    Widgets rows{
        Text(remaining ? tr("promo_pending_reserved", {{"time", *remaining}})
                       : tr("promo_pending_reserved_notime"),
             {.key = Key("promo-pending-text"), .style = {.size = 13, .color = c::amber}})};
    if (o.block.canOpenOrder() && o.onOpenOrder) {
      std::function<void()> press;
      // The handler stays empty while the owner is busy or an open request is running.
      if (!o.busy && !opening_) press = [this] { spawn(_open(), "promo pending order"); };
      rows.push_back(SizedBox(0, 8));
      rows.push_back(OutlinedButton(
          {.key = Key("promo-open-pending-order"),
           .label = tr("promo_pending_open"),
           .child =
               opening_ ? Spinner({.color = Colors::white, .thickness = 2, .size = 18}) : Widget(),
           .onPressed = std::move(press),
           .tooltip = tr("promo_pending_open"),
           .foreground = Colors::white,
           .height = 44.0,
           .expand = true}));
    }
    if (failure_) {
      rows.push_back(SizedBox(0, 6));
      rows.push_back(Text(*failure_, {.key = Key("promo-pending-open-failure"),
                                      .style = {.size = 12.5, .color = c::amber}}));
    }
    return Column(rows, {.key = Key("promo-pending-notice"),
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min});
  }

 private:
  // Redraws while a reservation time is known, so the remaining time stays current.
  void syncTimer() {
    const bool timed = widget().o.block.reservationExpiresAt.has_value();
    // A running timer is left alone. Restarting it on each widget update could keep pushing the
    // next redraw back.
    if (timed && !refresh_.active()) {
      refresh_ = scheduler().periodic(kPromoBlockRefresh, [this] {
        if (mounted()) setState();
      });
    } else if (!timed) {
      refresh_.cancel();
    }
  }

  Task<void> _open() {
    const PromoBlockOpen open = widget().o.onOpenOrder;
    // Repeats the opening_ test because a second tap can arrive before the rebuild has removed the
    // handler.
    if (!open || opening_) co_return;
    const PromoBlock block = widget().o.block;
    // Taken before the first suspension, together with copies of the callback and the block,
    // because the widget can be replaced or the state destroyed during the wait.
    const Alive alive = this->alive();
    setState([this] {
      opening_ = true;
      failure_.reset();
    });
    AppActionEvents::send("promo_pending_order_open", {{"placement", widget().o.placement}});
    std::optional<std::string> answer;
    try {
      auto opened = open(block);
      // An empty answer means there is nothing to report; a text is shown to the user as it is.
      answer = co_await opened;
    } catch (const std::exception& e) {
      // The exception's detail goes to the log, and the user sees a general translated message.
      kPromoBlockNoticeLog.warn("pending order not opened: {}", e.what());
      answer = tr("promo_pending_open_failed");
    }
    // The token must be tested first: if the state is gone, even calling mounted() would touch a
    // dead object.
    if (!alive || !mounted()) co_return;
    setState([this, &answer] {
      opening_ = false;
      failure_ = answer;
    });
  }

  TimerHandle refresh_;
  bool opening_ = false;
  std::optional<std::string> failure_;
};

}  // namespace

Widget MakePromoBlockNotice(PromoBlockNoticeOptions options) {
  return widgetWithOptions<PromoBlockNotice>(std::move(options));
}

}  // namespace quelvo
