/*
 * Turns the home view into the texts, chips and colours of the trial card for flows B and C.
 * nopayBcCardContent() picks the builder by flow, and the builder then decides by stage; a stage
 * or state it doesn't cover gives none. The start caption is shared, so the card's offer and the
 * start row read the same. All of this only reads the view; nopayBcLogStage() alone has effects,
 * on the engine's UI log and event sink. The B/C part of the view may be null, so each function
 * that needs it tests it first.
 */
#include "features/nopay/flow_bc/nopay_bc_card.h"

#include <algorithm>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_tr.h"

namespace quelvo {

namespace {

// Seconds, limit included: with 120 left the run counts as ending, with 121 it doesn't, and an
// unset remaining time never does. In that span flow B gives up its running card, and flow C
// either offers sign-in or gives up its own.
constexpr int64_t kNopayBcEndingS = 120;

// Borrowed pointer, null when the view has no B/C part; the view keeps ownership, so don't hold it
// longer than the view.
const NopayBcView* bcOf(const NopayHomeView& view) { return view.bc.get(); }

// The fallback applies only when the place is absent. A place that is present with an empty
// country name yields an empty string, which the picking card tests for.
std::string bcPlaceName(const std::optional<NopayPlace>& place, const NopayPlace& fallback) {
  return place ? place->countryName : fallback.countryName;
}

std::string bcWorksStatus(const NopayHomeView& view) {
  if (view.isPair()) return npTr(view.entryHome ? "status_pair" : "status_pair_near");
  return npTr("status_works");
}

std::optional<NopayCardContent> bContent(const NopayHomeView& view, const NopayBcView& bc,
                                         bool compact) {
  NopayCardContent c{.accent = kNopayBcBlue};
  switch (view.stage) {
    case NopayHomeStage::offer:
      c.icon = app_icons::tune;
      c.title = npBcTr("b_start_title");
      c.detail = nopayBcStartCaption(view);
      c.cta = npBcTr("b_cta_start");
      return c;
    case NopayHomeStage::picking: {
      c.title = npBcTr("b7_title");
      c.busy = true;
      // The loop works on copies, so results from an earlier check show as pending during picking
      // while the view's own chips stay as they were.
      for (NopayChip chip : nopayBChips(view)) {
        chip.state = NopayChipState::pending;
        c.chips.push_back(chip);
      }
      // Either flag means a pair is being picked. With a pair and a "yes" to the entry question
      // the card names the entry; with no pair it shows the single place; a pair without that
      // "yes" falls through to the orange fallback text.
      const bool pairGoing = view.pick.pair || bc.pairPicking;
      const bool entryWanted = bc.answers && bc.answers->entry == NopayQuizEntry::yes;
      if (entryWanted && pairGoing) {
        std::string entry;
        if (view.pick.entryPlace) {
          entry = view.pick.entryPlace->cityName.empty() ? view.pick.entryPlace->countryName
                                                         : view.pick.entryPlace->cityName;
        }
        c.status = npBcTr(
            "b7_pair_chosen",
            {{"entry", entry}, {"country", bcPlaceName(view.pick.singlePlace, view.exitPlace)}});
        c.statusColor = kNopayBcBlue;
        c.detail = npBcTr("b7_pair_chosen_detail");
      } else if (!bc.pairPicking && !view.pick.pair) {
        // The status stays unset until a place is known, so the card has no blank place label.
        if (view.pick.singlePlace && !view.pick.singlePlace->isEmpty())
          c.status = view.pick.singlePlace->label();
        c.statusColor = kNopayBcBlue;
        c.detail = npBcTr("b7_detail");
      } else {
        // Both the picked place and the view's exit may still lack a country name; the generic
        // pair title then replaces a sentence with a hole in it.
        const std::string country = bcPlaceName(view.pick.singlePlace, view.exitPlace);
        c.status = !country.empty()
                       ? npBcTr("b7_fallback", {{"country", country}})
                       : npTr(view.entryHome ? "card_pair_title" : "card_pair_title_near");
        c.statusColor = kNopayBcOrange;
        c.detail = npBcTr(view.entryHome ? "b7_fallback_detail" : "b7_fallback_detail_near");
      }
      return c;
    }
    case NopayHomeStage::running: {
      // Tested before the compact, switching and ending checks below, so a paused trial keeps its
      // card in all of those states; compact only drops the chips.
      if (bc.paused) {
        c.title =
            npBcTr("b8_paused_title", {{"time", npCountdown(view.remainingSeconds.value_or(0))}});
        c.icon = app_icons::pause;
        c.status = npBcTr(bc.pauseCause == NopayHeartbeatCause::signin ? "b8_paused_signin"
                                                                       : "b8_paused_checkout");
        c.statusColor = kNopayBcGreen;
        if (bc.pauseUntil) {
          c.detail =
              npBcTr("b8_paused_until", {{"time", npClock(nopayUtcOfServerTime(*bc.pauseUntil))}});
        }
        if (!compact) c.chips = nopayBChips(view);
        c.cta = npTr("cta_keep");
        return c;
      }
      // These three returns leave the running stage to the caller's other content: a compact card,
      // a switch in progress, the last 120 seconds, or a failed first check.
      if (compact || view.switchingTo) return std::nullopt;
      if (view.remainingSeconds && *view.remainingSeconds <= kNopayBcEndingS) return std::nullopt;
      if (view.firstFailed()) return std::nullopt;
      c.title = npTr(view.signedIn ? "signed_title" : "card_free_left",
                     {{"time", npCountdown(view.remainingSeconds.value_or(0))}});
      c.icon = app_icons::timer;
      c.status = bcWorksStatus(view);
      c.statusColor = kNopayBcGreen;
      c.detail = npBcTr("b8_detail");
      c.chips = nopayBChips(view);
      c.cta = npTr("cta_keep");
      return c;
    }
    default:
      return std::nullopt;
  }
}

std::optional<NopayCardContent> cContent(const NopayHomeView& view, const NopayBcView& bc,
                                         bool compact) {
  NopayCardContent c{.accent = kNopayBcBlue};
  if (view.stage == NopayHomeStage::offer) {
    c.icon = app_icons::split;
    c.title = npBcTr("c_start_title");
    c.detail = nopayBcStartCaption(view);
    c.cta = npBcTr("c_cta_start");
    return c;
  }
  if (view.stage == NopayHomeStage::running) {
    if (compact || view.switchingTo || view.firstFailed()) return std::nullopt;
    c.title = npBcTr("c_card_title", {{"left", nopayCLeftOf(view)}});
    c.icon = app_icons::timer;
    c.chips = view.chips;
    c.cta = npTr("cta_keep");
    const bool ending = view.remainingSeconds && *view.remainingSeconds <= kNopayBcEndingS;
    // Only a guest still on step 0 or 1 gets the sign-in offer. With 90 seconds left and step 1, a
    // guest sees the orange card, while a signed-in user reaches the `ending` return below and
    // gets none.
    if (ending && bc.step <= 1 && !view.signedIn) {
      c.accent = kNopayBcOrange;
      c.status = npBcTr("c4_status");
      c.statusColor = kNopayBcOrange;
      c.detail = npBcTr("c4_detail", {{"m", std::to_string(bc.stage2Minutes)}});
      c.detailLink = true;
      c.linkLabel = npBcTr("c4_signin");
      return c;
    }
    if (ending) return std::nullopt;
    c.status = bcWorksStatus(view);
    c.statusColor = kNopayBcGreen;
    c.detail = std::string();
    c.detailLink = true;
    c.linkLabel = npBcTr("c_open_drive");
    return c;
  }
  // Needs both an open second stage and a guest, since the card's button leads on to that stage;
  // otherwise the return window yields none.
  if (view.stage == NopayHomeStage::returnWindow && bc.stage2Open && !view.signedIn) {
    c.icon = app_icons::pause;
    c.title = npBcTr("c_paused_title");
    c.detail = npBcTr("c_paused_detail", {{"m", std::to_string(bc.stage2Minutes)}});
    c.cta = npBcTr("c_paused_cta");
    return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NopayCardContent> nopayBcCardContent(const NopayHomeView& view, bool compact) {
  const NopayBcView* bc = bcOf(view);
  if (!bc) return std::nullopt;
  if (bc->flow == NopayFlow::b) return bContent(view, *bc, compact);
  if (bc->flow == NopayFlow::c) return cContent(view, *bc, compact);
  return std::nullopt;
}

// Builds the chips in a fixed order, whatever order the view has them in, and fills each missing
// one with a pending chip. With purpose `speed`, `ruDirect` off and only a foreign chip in the
// view, the result is that foreign chip followed by a pending video chip.
std::vector<NopayChip> nopayBChips(const NopayHomeView& view) {
  std::vector<NopayCheckCategory> order = {NopayCheckCategory::foreign};
  const NopayBcView* bc = bcOf(view);
  if (bc && bc->answers && bc->answers->purpose == NopayQuizPurpose::speed)
    order.push_back(NopayCheckCategory::video);
  if (view.ruDirect) order.push_back(NopayCheckCategory::localDirect);
  std::vector<NopayChip> out;
  for (NopayCheckCategory category : order) {
    const auto it = std::find_if(view.chips.begin(), view.chips.end(),
                                 [&](const NopayChip& chip) { return chip.category == category; });
    out.push_back(it != view.chips.end() ? *it : NopayChip{category, NopayChipState::pending});
  }
  return out;
}

std::string nopayCLeftOf(const NopayHomeView& view) {
  const int64_t left = view.remainingSeconds.value_or(0);
  const NopayBcView* bc = bcOf(view);
  if (!bc || !bc->stageSeconds) return npCountdown(left);
  // The total is never shown below the time left: 910 seconds left of a 900-second stage reads as
  // 910 of 910.
  return npBcTr("c_left_of", {{"left", npCountdown(left)},
                              {"total", npCountdown(std::max(left, *bc->stageSeconds))}});
}

std::optional<std::string> nopayBcStartTitle(const NopayHomeView& view) {
  const NopayBcView* bc = bcOf(view);
  if (!bc) return std::nullopt;
  if (bc->flow == NopayFlow::c) return npBcTr("c_start_title");
  if (bc->flow == NopayFlow::b) return npBcTr("b_start_title");
  return std::nullopt;
}

std::optional<std::string> nopayBcStartCaption(const NopayHomeView& view) {
  const NopayBcView* bc = bcOf(view);
  if (!bc) return std::nullopt;
  if (bc->flow == NopayFlow::b) {
    // Flow B mentions the entry only when a pair is available and its entry is at home. Flow C
    // instead has a separate wording for a pair whose entry is elsewhere.
    return npBcTr(bc->pairAvailable && view.entryHome ? "b_start_caption_entry" : "b_start_caption",
                  {{"minutes", std::to_string(view.minutes)}});
  }
  if (bc->flow == NopayFlow::c) {
    const TrNamedArgs args = {{"m1", std::to_string(bc->minutes)},
                              {"m2", std::to_string(bc->stage2Minutes)}};
    if (!bc->pairAvailable) return npBcTr("c_start_caption", args);
    return npBcTr(view.entryHome ? "c_start_caption_pair" : "c_start_caption_pair_near", args);
  }
  return std::nullopt;
}

std::optional<std::string> nopayBcRowTail(const NopayHomeView& view) {
  const NopayBcView* bc = bcOf(view);
  if (bc && view.stage == NopayHomeStage::running && bc->flow == NopayFlow::b && bc->paused)
    return npBcTr("b8_row_paused");
  return std::nullopt;
}

// True means a B or C screen was logged, so the caller must not log another. Flow C returns false
// while picking and running, and flow B does so in the return window.
bool nopayBcLogStage(NopayEngine& engine, const NopayHomeView& view, bool compact) {
  const NopayBcView* bc = bcOf(view);
  if (!bc || bc->flow == NopayFlow::a) return false;
  NopayBcEvents log(engine.sink());
  const bool b = bc->flow == NopayFlow::b;
  switch (view.stage) {
    case NopayHomeStage::offer:
      engine.ui().cta("home_card");
      log.screen(b ? "B1" : "C1", view.signedIn ? "signed_in" : "guest");
      return true;
    case NopayHomeStage::picking:
      if (!b) return false;
      log.screen("B7", bc->pairPicking ? "pair" : "single");
      return true;
    case NopayHomeStage::running:
      if (!b) return false;
      log.screen("B8", bc->paused ? std::optional<std::string>("paused") : std::nullopt, compact);
      return true;
    case NopayHomeStage::returnWindow:
      if (b || !bc->stage2Open) return false;
      log.screen("C1", "paused");
      return true;
    default:
      return false;
  }
}

}  // namespace quelvo
