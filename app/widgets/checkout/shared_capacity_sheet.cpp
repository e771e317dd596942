/*
 * Shows a bottom sheet when a shared plan cannot give the places asked for, and waits there while
 * more are being prepared. The answer picks a starting phase; in the preparing phase a periodic
 * timer polls the request and each reply may move the sheet to ready, failed or closed. All exits
 * from the state go through finish, which reports one result to onDone, and
 * showSharedCapacitySheet hands that result to its caller. One timer handle serves both the
 * polling and the short delay after ready, so starting the delay ends the polling.
 */
#include "widgets/checkout/shared_capacity_sheet.h"

#include <utility>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/locale_format.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/my_api/shared_capacity_api.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class SharedCapacitySheetState;

class SharedCapacitySheet : public StatefulOf<SharedCapacitySheet, SharedCapacitySheetState> {
 public:
  SharedCapacitySheetOptions o;
  std::string typeName() const override { return "SharedCapacitySheet"; }
};

constexpr Logger kSharedCapacitySheetLog("CAPACITY");
constexpr double kSharedCapacityMaxWidth = 560;

enum class SharedCapacityPhase { limited, preparing, ready, failed };

// Only a preparing answer with a request the backend can be asked about is waited for.
bool sharedCapacityWaits(const SharedCapacityAnswer& answer) {
  return answer.code == kSharedCapacityPreparing && answer.request && answer.request->id > 0;
}

// Listed in the order of SharedCapacityPhase; a new phase needs its name at the same position. The
// name becomes part of the card's key, as in "shared-capacity-ready".
constexpr MemberNames<4> kSharedCapacityPhaseNames{"limited", "preparing", "ready", "failed"};

std::string sharedCapacityPhaseName(SharedCapacityPhase phase) {
  return std::string(memberName(kSharedCapacityPhaseNames, phase, "limited"));
}

// Holds the phase, the figures shown and two guards: polling_ keeps polls from overlapping, and
// finished_ lets a single result out.
class SharedCapacitySheetState : public State<SharedCapacitySheet> {
 public:
  void initState() override {
    const auto& answer = widget().o.answer;
    available_ = answer.offerable();
    // The request's own estimate is preferred to the general one of the capacity.
    eta_ = answer.request ? answer.request->etaMinutes : answer.capacity.etaMinutes;
    // This test comes first because it proves that answer.request is set, which the branches after
    // it rely on when they read through it.
    if (!sharedCapacityWaits(answer)) {
      phase_ = SharedCapacityPhase::limited;
    } else if (answer.request->isReady()) {
      phase_ = SharedCapacityPhase::ready;
      scheduleReady();
    } else if (answer.request->isFailed()) {
      phase_ = SharedCapacityPhase::failed;
    } else {
      phase_ = SharedCapacityPhase::preparing;
      // The callback holds a bare this, so the timer must be cancelled in dispose.
      timer_ = scheduler().periodic(kSharedCapacityPollInterval,
                                    [this] { spawn(poll(), "capacity poll"); });
    }
  }
  void dispose() override { timer_.cancel(); }

  Widget build(BuildContext&) override;

 private:
  // Asks once about the request and applies the reply. A failed call leaves the sheet as it is and
  // the next tick asks again, except for the code "gone", which ends the wait.
  Task<void> poll() {
    // A reply slower than the poll interval makes later ticks return here instead of piling up
    // requests.
    if (polling_ || finished_) co_return;
    const auto& request = widget().o.answer.request;
    if (!request) co_return;
    const Alive alive = this->alive();
    polling_ = true;
    // Starts as a failure, so that an exception caught below takes the same path as a refused
    // call.
    DataOrFailure<SharedCapacityRequest> answer =
        DataOrFailure<SharedCapacityRequest>::expected(UserText::of(""), std::nullopt);
    try {
      auto asking = widget().o.calls.poll(request->id);
      answer = co_await asking;
    } catch (const std::exception& e) {
      kSharedCapacitySheetLog.warn("poll failed: {}", e.what());
    }
    // Nothing of this object may be touched before this test, because the state can be destroyed
    // during the wait. polling_ is cleared before the next exits, so that they do not leave it
    // set.
    if (!alive) co_return;
    polling_ = false;
    if (!mounted() || finished_) co_return;
    if (!answer.isSuccess()) {
      if (answer.code() == std::optional<std::string>("gone")) finish({});
      co_return;
    }
    const SharedCapacityRequest& record = *answer.value();
    if (record.isReady()) {
      setState([this] { phase_ = SharedCapacityPhase::ready; });
      // The sheet stays in the ready phase, which has no buttons, until the delayed finish.
      scheduleReady();
    } else if (record.isFailed()) {
      // Polling ends here, and the count from the record decides whether the failed sheet can
      // offer fewer places.
      timer_.cancel();
      setState([&] {
        phase_ = SharedCapacityPhase::failed;
        available_ = record.availableNow;
      });
    } else if (!record.isWaiting()) {
      // A record that is neither ready, failed nor waiting has nothing left to wait for, so the
      // sheet ends with a default result.
      finish({});
    } else if (record.etaMinutes > 0) {
      // An estimate of 0 does not replace the last one shown.
      setState([&] { eta_ = record.etaMinutes; });
    }
  }

  void scheduleReady() {
    timer_.cancel();
    timer_ = scheduler().after(kSharedCapacityReadyDelay, [this] {
      // Retry without a count is kept apart from the take button, which sends retry with the
      // number of places on offer.
      finish({.choice = SharedCapacityChoice::retry, .count = std::nullopt});
    });
  }

  // finished_ is set before onDone is called, so a second tap, a timer or a late poll that comes
  // back here does nothing.
  void finish(SharedCapacityResult result) {
    if (finished_ || !mounted()) return;
    finished_ = true;
    timer_.cancel();
    if (widget().o.onDone) widget().o.onDone(result);
  }

  // Starts the cancel call without waiting for it and closes the sheet at once. The finished_ test
  // keeps a second activation from sending the cancel twice.
  void cancelWaiting() {
    if (finished_) return;
    if (const auto& request = widget().o.answer.request) {
      spawn(widget().o.calls.cancel(request->id), "capacity cancel");
    }
    finish({.choice = SharedCapacityChoice::canceled});
  }

  std::string title() const {
    switch (phase_) {
      case SharedCapacityPhase::limited:
        return available_ < 1 ? tr("shared_capacity_none")
                              : sharedCapacityPlural("shared_capacity_available_n", available_);
      case SharedCapacityPhase::preparing:
        return tr("shared_capacity_preparing_title");
      case SharedCapacityPhase::ready:
        return tr("shared_capacity_ready");
      case SharedCapacityPhase::failed:
        return available_ < 1 ? tr("shared_capacity_failed_none")
                              : trPlural("shared_capacity_failed", available_);
    }
    return {};
  }

  // Picks the buttons by phase: one to cancel while preparing, none when ready, and the choices
  // below for limited and failed.
  Widgets buttons() {
    Widgets out;
    if (phase_ == SharedCapacityPhase::preparing) {
      const std::string label = tr("shared_capacity_cancel_wait");
      out.push_back(
          MakeTvFocusable({.child = CheckoutSheetButton("shared-capacity-cancel", label, false,
                                                        [this] { cancelWaiting(); }),
                           .onTap = [this] { cancelWaiting(); },
                           .radius = 24,
                           .autofocus = true,
                           .semanticLabel = label}));
      return out;
    }
    if (phase_ == SharedCapacityPhase::ready) return out;
    // A local copy is captured, so the callback sends the very number its label shows.
    const int64_t available = available_;
    if (available > 0 && widget().o.canTakeFewer) {
      out.push_back(
          CheckoutSheetButton("shared-capacity-take",
                              tr("shared_capacity_take", {{"count", std::to_string(available)}}),
                              true, [this, available] {
                                finish({.choice = SharedCapacityChoice::retry, .count = available});
                              }));
      out.push_back(
          CheckoutSheetButton("shared-capacity-other-city", tr("shared_capacity_other_city"), false,
                              [this] { finish({.choice = SharedCapacityChoice::anotherCity}); }));
      return out;
    }
    // Reached when no place is left or when fewer may not be taken. With 0 available this button
    // gets the true flag that the take button has above; with 3 available but canTakeFewer off it
    // gets false.
    out.push_back(CheckoutSheetButton(
        "shared-capacity-other-city", tr("shared_capacity_other_city"), available == 0,
        [this] { finish({.choice = SharedCapacityChoice::anotherCity}); }));
    out.push_back(CheckoutSheetButton("shared-capacity-close", tr("shared_capacity_close"), false,
                                      [this] { finish({.choice = SharedCapacityChoice::close}); }));
    return out;
  }

  SharedCapacityPhase phase_ = SharedCapacityPhase::limited;
  int64_t available_ = 0;
  int64_t eta_ = 0;
  bool polling_ = false;
  bool finished_ = false;
  TimerHandle timer_;
};

Widget SharedCapacitySheetState::build(BuildContext&) {
  namespace c = checkout_colors;
  Widget badge;
  if (phase_ == SharedCapacityPhase::preparing) {
    badge = Spinner({.color = c::accent, .thickness = 3, .size = 34});
  } else {
    const bool ready = phase_ == SharedCapacityPhase::ready;
    badge = Icon(ready ? Icons::check : app_icons::seat,
                 {.size = 30, .color = ready ? c::green : c::accent});
  }
  Widgets rows{
      Center(Container({.width = 64.0,
                        .height = 64.0,
                        .decoration = BoxDecoration{.color = c::tile, .circle = true},
                        .alignment = Alignment::center(),
                        .child = badge})),
      Text(title(), {.key = Key("shared-capacity-title"),
                     .style = {.size = 18, .weight = FontWeight::semiBold, .color = Colors::white},
                     .align = TextAlign::center})};
  if (phase_ == SharedCapacityPhase::preparing) {
    // Below one minute the text without a number is used, so an unknown estimate does not read as
    // 0 minutes.
    rows.push_back(Text(eta_ < 1 ? tr("shared_capacity_preparing_text")
                                 : sharedCapacityPlural("shared_capacity_preparing_text_n", eta_),
                        {.key = Key("shared-capacity-body"),
                         .style = {.size = 14, .color = c::muted, .height = 1.4},
                         .align = TextAlign::center}));
  }
  for (auto& button : buttons()) rows.push_back(std::move(button));
  return Align({.alignment = Alignment::bottomCenter(),
                .child = CheckoutCard(std::move(rows), {.key = Key(std::string("shared-capacity-") +
                                                                   sharedCapacityPhaseName(phase_)),
                                                        .maxWidth = kSharedCapacityMaxWidth,
                                                        .padding = EdgeInsets::only(20, 22, 20, 24),
                                                        .radius = BorderRadius::vertical(24, 0),
                                                        .spacing = 12})});
}

Task<DataOrFailure<SharedCapacityRequest>> sharedCapacityPollAccount(int64_t id) {
  return SharedCapacityApi::sharedCapacityRequest(id);
}
Task<bool> sharedCapacityCancelAccount(int64_t id) {
  return SharedCapacityApi::cancelSharedCapacityRequest(id);
}

}  // namespace

SharedCapacityCalls SharedCapacityCalls::account() {
  return {.poll = sharedCapacityPollAccount, .cancel = sharedCapacityCancelAccount};
}

Widget MakeSharedCapacitySheet(SharedCapacitySheetOptions options) {
  return widgetWithOptions<SharedCapacitySheet>(std::move(options));
}

// Shows the sheet and waits for its result. If the route closes without one, the caller gets a
// default SharedCapacityResult, so it has no empty case to handle.
Task<SharedCapacityResult> showSharedCapacitySheet(BuildContext& context,
                                                   SharedCapacityAnswer answer, bool canTakeFewer,
                                                   SharedCapacityCalls calls) {
  // Worked out once from the first answer. A held sheet cannot be dragged or dismissed by its
  // barrier, so that the wait ends through finish and cancelling tells the backend; this still
  // holds after the sheet moves on to failed.
  const bool held = sharedCapacityWaits(answer);
  BottomSheetOptions options{
      .builder =
          [answer, canTakeFewer, calls](BuildContext& c) {
            NavigatorState* nav = navigatorOf(c);
            return MakeSharedCapacitySheet({.answer = answer,
                                            .canTakeFewer = canTakeFewer,
                                            .calls = calls,
                                            .onDone = [nav](SharedCapacityResult result) {
                                              if (nav) nav->pop(std::any(result));
                                            }});
          },
      .name = "shared-capacity-sheet",
      .style = {.scrollControlled = true,
                .showDragHandle = false,
                .enableDrag = !held,
                .background = Colors::transparent},
      .isDismissible = !held};
  auto showing = showModalBottomSheet<SharedCapacityResult>(context, std::move(options));
  const std::optional<SharedCapacityResult> result = co_await showing;
  co_return result.value_or(SharedCapacityResult{});
}

// Builds the translation key for a count by adding a plural category to it. In Arabic, count 2
// turns "x" into "x.two" and count 0 into "x.zero", whatever category pluralCategory gave.
std::string sharedCapacityPluralKey(const std::string& key, int64_t count) {
  const std::string language = LocaleTag::parse(Translations::language()).languageCode;
  const bool arabic = language == "ar";
  std::string category = pluralCategory(language, static_cast<double>(count));
  if (arabic && count == 0) category = "zero";
  if (arabic && count == 2) category = "two";
  if (count == 1 && (arabic || pluralCategory(language, 1) == "one")) category = "one";
  // Languages other than Arabic are not looked up under ".zero" or ".two"; those categories fall
  // back to ".other", so their texts need no such entries.
  if (!arabic && (category == "zero" || category == "two")) category = "other";
  return key + "." + category;
}

std::string sharedCapacityPlural(const std::string& key, int64_t count) {
  return tr(sharedCapacityPluralKey(key, count), {{"count", std::to_string(count)}});
}

}  // namespace quelvo
