/*
 * Shows the page that closes a flow B or C trial and hands the user's choice back as a string.
 * pushNopayBcEnded() opens the route and waits; the buttons and the back gesture all go through
 * _close(), which logs the action and pops the page with it, and that value becomes the task's
 * result. The page rebuilds whenever the engine changes, reading prices and results from the live
 * view, while the end info and the flow flag stay as passed in. Whether the bonus stage is offered
 * is decided once and then kept.
 */
#include "features/nopay/flow_bc/nopay_bc_ended_page.h"

#include <any>
#include <memory>
#include <utility>

#include "features/nopay/flow_b/nopay_big_button.h"
#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_b/nopay_quiz_page_parts.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_back_held.h"
#include "features/nopay/ui/nopay_tr.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/rebuild_on_change.h"
#include "widgets/route.h"
#include "widgets/scroll.h"

namespace quelvo {

namespace {

Widget endedText(const std::string& text, double size, Color color,
                 FontWeight weight = FontWeight::regular, TextAlign align = TextAlign::center) {
  return Text(text, {.style = {.size = size, .weight = weight, .color = color, .height = 1.35},
                     .align = align});
}

}  // namespace

// The second stage is offered only to a signed-in flow C user whose test ran out by time; an end
// for another reason gets no offer. The null test on `view.bc` must stay ahead of the read.
bool nopayBcEndedContinue(const NopayHomeView& view, const NopayEndInfo& end, bool flowC) {
  return flowC && view.signedIn && end.reason == "expired" && view.bc && view.bc->stage2Open;
}

// Both prices stay unset until the view has its price strings, and the page then leaves out the
// price texts and the trial button. A pair takes its own keep price, in the short form for flow C.
NopayBcEndedPrices nopayBcEndedPrices(const NopayHomeView& view, bool flowC) {
  NopayBcEndedPrices out;
  if (!view.prices) return out;
  const NopayPriceStrings& prices = *view.prices;
  const bool pair = view.isPair();
  out.keep = npPrice(flowC && pair ? prices.keepPairShort()
                     : pair        ? prices.keepPair()
                                   : prices.keepOne());
  std::optional<NopayPriceLine> trial = pair ? prices.pairTrial() : std::nullopt;
  // A pair without a trial price of its own falls back to the general one, so the trial button
  // vanishes only when both are missing.
  if (!trial) trial = prices.trial();
  if (trial) out.trial = npPrice(*trial);
  return out;
}

std::vector<std::string> nopayBcProvedLines(const NopayHomeView& view, const NopayEndInfo& end,
                                            bool flowC) {
  // Flow A's summary, so the two ended pages never tell a test's result differently.
  std::vector<std::string> lines = nopayEndSummary(view, end);
  // The speed line is appended last, and only when a speed was measured, so a missing measurement
  // never reads as zero.
  if (flowC && view.bc && view.bc->speedMbps)
    lines.push_back(npBcTr("c8_speed", {{"n", std::to_string(*view.bc->speedMbps)}}));
  return lines;
}

Widget MakeNopayBcEndedPage(NopayEngine& engine, NopayEndInfo end, bool flowC) {
  return std::make_shared<NopayBcEndedPage>(engine, std::move(end), flowC);
}

// The page keeps a pointer to the engine, so the engine must outlive the page, not just this call.
Task<std::string> pushNopayBcEnded(NavigatorState& navigator, NopayEngine& engine, NopayEndInfo end,
                                   bool flowC) {
  Task<std::any> pushing = pages().openOn(
      navigator, kNopayEndedRoute,
      NopayEndedArgs{.engine = &engine, .end = std::move(end), .bc = true, .flowC = flowC});
  const std::any result = co_await pushing;
  // The pointer form of any_cast gives null instead of throwing when the page closed without a
  // string, so callers must expect an empty action. _close() has to pop a std::string for the cast
  // to match; a `const char*` inside the any would be lost.
  if (const auto* action = std::any_cast<std::string>(&result)) co_return *action;
  co_return std::string();
}

void NopayBcEndedPageState::initState() {
  sub_ = rebuildOnChange(engine(), *this);
  // Logging waits until the first frame is done, and `alive` covers a state that is gone by then.
  // That first build has already fixed the bonus decision, so the log reports what the page
  // showed.
  addPostFrameCallback([this, alive = alive()] {
    if (alive) _shown();
  });
}

void NopayBcEndedPageState::dispose() { sub_.reset(); }

const NopayHomeView& NopayBcEndedPageState::view() const { return engine().view(); }

// Created on first use and then reused, so the logging calls of this page share one object.
NopayBcEvents& NopayBcEndedPageState::log() {
  if (!log_) log_.emplace(engine().sink());
  return *log_;
}

// The first answer is kept for the page's life. Otherwise a view change, such as a sign-out, could
// remove the button under the user's finger or make it disagree with the "bonus" already logged.
bool NopayBcEndedPageState::_continue() {
  if (!continue_) continue_ = nopayBcEndedContinue(view(), widget().end, widget().flowC);
  return *continue_;
}

void NopayBcEndedPageState::_shown() {
  const NopayEndInfo& end = widget().end;
  log().screen(widget().flowC ? "C8" : "B11", end.reason, std::nullopt,
               _continue() ? std::optional<std::string>("bonus") : std::nullopt);
  log().endShown(end.reason, end.unseen);
}

void NopayBcEndedPageState::_close(const std::string& action) {
  // The flag is set before the pop, so a double tap or a back gesture during closing logs one
  // action and pops one page; a second pop could close the page underneath.
  if (closed_ || !mounted()) return;
  closed_ = true;
  log().endAction(action);
  MyNavigator::pop(context(), std::any(action));
}

Widget NopayBcEndedPageState::build(BuildContext& context) {
  const NopayHomeView& v = view();
  const NopayEndInfo& end = widget().end;
  const bool flowC = widget().flowC;
  const bool pair = v.isPair();
  // The closures hold the raw pointer, not a copy of the text, so pass only strings that live as
  // long as the program.
  auto closing = [this](const char* action) { return [this, action] { _close(action); }; };

  Widgets children;
  children.push_back(NopayBcPageTop(closing(kNopayEndLater)));
  children.push_back(SizedBox(0, 12));
  children.push_back(Center(NopayPowerBadge(Icons::powerSettings)));
  if (end.unseen) {
    children.push_back(Text(npTr("end_away_label"), {.style = {.size = 11,
                                                               .weight = FontWeight::semiBold,
                                                               .color = nopay_palette::muted,
                                                               .letterSpacing = 1.5},
                                                     .align = TextAlign::center}));
  }
  children.push_back(endedText(flowC ? npBcTr("c8_title") : npTr("end_title"), 24,
                               nopay_palette::text, FontWeight::bold));
  children.push_back(endedText(nopayEndBody(end), 14, nopay_palette::muted));

  Widgets box;
  box.push_back(endedText(npTr("end_checked"), 13, nopay_palette::muted, FontWeight::semiBold,
                          TextAlign::start));
  for (const std::string& line : nopayBcProvedLines(v, end, flowC))
    box.push_back(NopayCheckedLine(line));
  // The answers and the route lines belong to flow B, and need recorded answers.
  if (!flowC && v.bc && v.bc->answers) {
    box.push_back(Container({.height = 1, .color = nopay_palette::border}));
    const std::string entryName = pair && v.entryPlace ? v.entryPlace->countryName : std::string();
    Widgets chips;
    for (const std::string& chip : nopayAnswerChips(*v.bc->answers, v.directCountryName, entryName))
      chips.push_back(NopayAnswerChip(chip));
    box.push_back(Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6}));
    // The entry hop is drawn only for a pair whose city is known. The route then has four points
    // (you, city, exit country, foreign sites) and three without it; the local route below puts
    // the "direct" label in the city's place.
    const bool entryCity = pair && v.entryPlace && !v.entryPlace->cityName.empty();
    std::vector<std::string> scheme{npBcTr("scheme_you")};
    if (entryCity) scheme.push_back(v.entryPlace->cityName);
    scheme.push_back(v.exitPlace.countryName);
    scheme.push_back(npBcTr("scheme_foreign"));
    box.push_back(NopaySchemeLine(scheme, false));
    if (v.ruDirect) {
      box.push_back(NopaySchemeLine(
          {npBcTr("scheme_you"), entryCity ? v.entryPlace->cityName : npBcTr("scheme_direct"),
           npBcTr("scheme_local")},
          true));
    }
  }
  children.push_back(
      Container({.padding = EdgeInsets::all(16),
                 .decoration = BoxDecoration{.color = nopay_palette::surface,
                                             .radius = BorderRadius::circular(16)},
                 .child = Column(std::move(box), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 10})}));

  const NopayBcEndedPrices prices = nopayBcEndedPrices(v, flowC);
  children.push_back(NopayBigButton({.key = Key("nopay-ended-keep"),
                                     .text = npTr("cta_keep"),
                                     .action = closing(kNopayEndKeep),
                                     .height = 64,
                                     .radius = 24}));
  // The keep button is there even without a price; only the price text depends on it.
  if (prices.keep) children.push_back(endedText(*prices.keep, 13, nopay_palette::muted));
  if (_continue()) {
    // The kept decision can outlast the view's B/C part, so `v.bc` is tested again here and 25
    // minutes is the fallback.
    const int64_t minutes = v.bc ? v.bc->stage2Minutes : 25;
    children.push_back(
        NopayOutlineButton({.key = Key("nopay-ended-continue"),
                            .label = npBcTr("c8_continue", {{"m", std::to_string(minutes)}}),
                            .onTap = closing(kNopayEndBonus)}));
  }
  if (prices.trial) {
    children.push_back(NopayOutlineButton({.key = Key("nopay-ended-week"),
                                           .label = npBcTr("c8_week"),
                                           .onTap = closing(kNopayEndCardTrial)}));
    children.push_back(endedText(*prices.trial, 12, nopay_palette::muted));
  }
  children.push_back(NopayQuietButton(
      {.key = Key("nopay-ended-think"), .label = npTr("think"), .onTap = closing(kNopayEndLater)}));

  // Going back counts as "later", the same action as the top close button and the "think" button,
  // so leaving that way is logged and returns a choice too.
  return NopayBackHeldDark(
      context,
      [this] {
        if (mounted()) _close(kNopayEndLater);
      },
      PrimaryBackground(Container({.key = Key(flowC ? "nopay-ended-c" : "nopay-ended-b"),
                                   .child = nopayEndScroll(std::move(children))})));
}

}  // namespace quelvo
