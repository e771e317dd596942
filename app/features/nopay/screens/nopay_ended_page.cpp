/*
 * Shows the page at the end of a trial and returns the user's choice to whoever opened it. The
 * texts and the summary are built from the engine's view and the NopayEndInfo, and build() puts
 * them together with buttons that depend on prices, sign-in and pair mode. Every button, the close
 * icon and the system back go through _choose(), which reports one action and pops the route with
 * it. The installer at the end registers the page and selects between its two variants.
 */
#include "features/nopay/screens/nopay_ended_page.h"

#include <algorithm>
#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_back_held.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/icon_mark.h"
#include "widgets/labelled_tap.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kEndBackground = Color::rgb(0x0A1020);
constexpr Color kEndBox = Color::rgb(0x0F1729);

// True if at least one chip of the category is ok; a category without chips gives false.
bool nopayChipOk(const NopayHomeView& view, NopayCheckCategory category) {
  return std::any_of(view.chips.begin(), view.chips.end(), [category](const NopayChip& chip) {
    return chip.category == category && chip.state == NopayChipState::ok;
  });
}

Widget nopayEndLine(const std::string& text, int index) {
  return Row({Icon(Icons::check, {.size = 18, .color = nopay_palette::green}),
              Expanded(Text(text, {.key = Key("nopay-end-line-" + std::to_string(index)),
                                   .style = {.size = 14, .color = nopay_palette::text}}))},
             {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10});
}

Widget nopayEndPrice(Key key, const std::string& text) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = 12.5, .color = nopay_palette::muted},
                     .align = TextAlign::center});
}

// The close button in the top row: a circle that a screen reader names.
Widget nopayEndClose(std::function<void()> onTap) {
  const std::string label = npTr("end_close");
  return LabelledTap(Key("nopay-end-close"), label, onTap,
                     IconMark(36, BoxDecoration{.color = Color::rgb(0x1B2438), .circle = true},
                              Icon(Icons::close, {.size = 20, .color = nopay_palette::muted})));
}

}  // namespace

// The traffic cap comes first, even if the end was unseen. An unseen end without a known time
// falls through to the general text, because the away text needs the time.
std::string nopayEndBody(const NopayEndInfo& end) {
  if (end.reason == "traffic_cap") return npTr("end_cap_text");
  if (end.unseen && end.endedAt) return npTr("end_away_text", {{"time", npClock(*end.endedAt)}});
  return npTr("end_text");
}

// Builds the lines in the order they are shown and skips each one whose data is absent, so the
// result can be empty.
std::vector<std::string> nopayEndSummary(const NopayHomeView& view, const NopayEndInfo& end) {
  std::vector<std::string> lines;
  if (!view.exitPlace.isEmpty()) lines.push_back(view.exitPlace.label());
  if (end.usedSeconds) lines.push_back(npTr("end_in_vpn", {{"dur", npDuration(*end.usedSeconds)}}));
  using C = NopayCheckCategory;
  // The single line for everything needs all four categories. If foreign, video and messenger are
  // ok but social is not, the else branch lists the three names instead, joined by commas in chip
  // order.
  if (nopayChipOk(view, C::foreign) && nopayChipOk(view, C::video) &&
      nopayChipOk(view, C::social) && nopayChipOk(view, C::messenger)) {
    lines.push_back(npTr("end_all_opened"));
  } else {
    std::string list;
    for (const NopayChip& chip : view.chips) {
      // localDirect is kept out of the list of opened services; direct access has its own line
      // below, which depends on view.ruDirect.
      if (chip.state != NopayChipState::ok || chip.category == C::localDirect) continue;
      if (!list.empty()) list += ", ";
      list += npCheckName(chip.category, view.directCountryName);
    }
    if (!list.empty()) lines.push_back(npTr("end_opened", {{"list", list}}));
  }
  if (view.ruDirect) lines.push_back(npTr("check_direct", {{"country", view.directCountryName}}));
  // entryPlace is dereferenced without a test of its own, so isPair() must imply that it is set.
  if (view.isPair()) lines.push_back(npTr("end_via_entry", {{"place", view.entryPlace->label()}}));
  return lines;
}

// Reported here and not in build(), because build() can run many times while initState() runs once
// for the state.
void NopayEndedPageState::initState() {
  const NopayEndInfo& end = widget().end;
  NopayUiEvents& ui = widget().engine->ui();
  ui.screen(NpScreen::a9, end.reason);
  ui.endShown(end.reason, end.unseen);
}

// Accepts one choice per page. A second tap, or a back press right after a tap, finds _chosen set
// and does nothing.
void NopayEndedPageState::_choose(NpEndAction action) {
  if (_chosen || !mounted()) return;
  Route* route = routeOf(context());
  // If another route lies on top, a pop would close that one instead of this page. _chosen is set
  // only after this test, so a refused tap can be repeated.
  if (!route || !route->isCurrent() || !route->navigator()) return;
  _chosen = true;
  widget().engine->ui().endAction(action);
  // The result travels as std::any holding an NpEndAction, and the opener has to cast it to
  // exactly that type.
  route->navigator()->pop(std::any(action));
}

Widget NopayEndedPageState::build(BuildContext&) {
  const NopayHomeView& view = widget().engine->view();
  const NopayEndInfo& end = widget().end;
  const bool pair = view.isPair();
  // Makes a tap handler for a fixed action, so all buttons share the guard in _choose().
  auto choose = [this](NpEndAction action) { return [this, action] { _choose(action); }; };

  Widgets rows;
  rows.push_back(
      Row({Text("QUELVOVPN",
                {.style = {.size = 14, .weight = FontWeight::bold, .color = nopay_palette::text}}),
           Expanded(SizedBox(0, 0)), nopayEndClose(choose(NpEndAction::later))}));
  rows.push_back(Center(
      IconMark(72, BoxDecoration{.color = nopay_palette::blue.withOpacity(0.16), .circle = true},
               Icon(Icons::powerSettings, {.size = 36, .color = nopay_palette::blue}))));
  if (end.unseen)
    rows.push_back(
        Text(npTr("end_away_label"),
             {.key = Key("nopay-end-away"),
              .style = {.size = 12.5, .weight = FontWeight::bold, .color = nopay_palette::orange},
              .align = TextAlign::center}));
  rows.push_back(Text(npTr("end_title"),
                      {.key = Key("nopay-end-title"),
                       .style = {.size = 24, .weight = FontWeight::bold, .color = Colors::white},
                       .align = TextAlign::center}));
  rows.push_back(Text(
      nopayEndBody(end),
      {.key = Key("nopay-end-body"), .style = nopaySheetTextStyle(), .align = TextAlign::center}));

  const std::vector<std::string> summary = nopayEndSummary(view, end);
  // The box with its heading is left out when there is nothing to sum up.
  if (!summary.empty()) {
    Widgets box{
        Text(npTr("end_checked"),
             {.style = {.size = 13, .weight = FontWeight::bold, .color = nopay_palette::muted}})};
    // The index becomes part of each line's key, nopay-end-line-0 for the first, which keeps the
    // keys distinct.
    for (size_t i = 0; i < summary.size(); ++i)
      box.push_back(nopayEndLine(summary[i], static_cast<int>(i)));
    rows.push_back(Container(
        {.key = Key("nopay-end-summary"),
         .padding = EdgeInsets::all(14),
         .decoration = BoxDecoration{.color = kEndBox,
                                     .border = {1, nopay_palette::border},
                                     .radius = BorderRadius::circular(14)},
         .child = Column(std::move(box), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min,
                                          .spacing = 8})}));
  }

  rows.push_back(NopayPrimaryButton({.key = Key("nopay-end-keep"),
                                     .label = npTr("cta_keep"),
                                     .onTap = choose(NpEndAction::keep)}));
  // The keep button above does not depend on prices; only its price line does.
  if (view.prices)
    rows.push_back(nopayEndPrice(Key("nopay-end-keep-price"),
                                 npPrice(pair ? view.prices->keepPair() : view.prices->keepOne())));
  // The bonus is for signing in, so a user who is already signed in does not get the button.
  if (view.bonusAvailable && !view.signedIn)
    rows.push_back(NopayOutlineButton({.key = Key("nopay-end-bonus"),
                                       .label = npTr("signin_bonus"),
                                       .onTap = choose(NpEndAction::bonus)}));
  if (view.prices) {
    // A pair prefers its own trial price and falls back to the general one if there is none.
    // Outside pair mode the general one is used directly. If neither exists, the button is dropped
    // together with its price.
    std::optional<NopayPriceLine> trial = pair ? view.prices->pairTrial() : std::nullopt;
    if (!trial) trial = view.prices->trial();
    if (trial) {
      rows.push_back(NopayOutlineButton({.key = Key("nopay-end-week"),
                                         .label = tr("nopay.a2c.c8_week", TrNamedArgs{}),
                                         .onTap = choose(NpEndAction::cardTrial)}));
      rows.push_back(nopayEndPrice(Key("nopay-end-week-price"), npPrice(*trial)));
    }
  }
  rows.push_back(NopayQuietButton({.key = Key("nopay-end-later"),
                                   .label = npTr("think"),
                                   .onTap = choose(NpEndAction::later)}));

  // The system back is the choice later; the page never pops by itself.
  return NopayBackHeld([this] { _choose(NpEndAction::later); },
                       Container({.key = Key("nopay-ended"),
                                  .color = kEndBackground,
                                  .child = nopayEndScroll(std::move(rows))}));
}

// The column takes its minimum height and sits in a scroll view, so a long summary or a small
// screen scrolls instead of overflowing.
Widget nopayEndScroll(Widgets rows) {
  return ScrollView(
      {.padding = EdgeInsets::only(20, 16, 20, 24),
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 14})});
}

void installNopayEndedPages(PageRegistry& pages) {
  pages.add<NopayEndedArgs>(
      kNopayEndedRoute,
      [](const NopayEndedArgs& a) {
        // An engine given in the arguments wins over the shared one, so the page can be opened on
        // a different engine.
        NopayEngine& engine = a.engine ? *a.engine : Nopay::engine();
        // The bc flag selects the other page variant, which also receives flowC; the standard page
        // has no use for it.
        if (a.bc) return MakeNopayBcEndedPage(engine, a.end, a.flowC);
        return Widget(std::make_shared<NopayEndedPage>(engine, a.end));
      },
      PageTransition::atOnce);
}

}  // namespace quelvo
