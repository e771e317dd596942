// The quiz page's result: the answers as chips, the route scheme, the warnings and the one or
// two route cards the big button submits.
#include <utility>

#include "features/nopay/flow_b/nopay_big_button.h"
#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_b/nopay_quiz_page_parts.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/text_case.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/labelled_tap.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {

using namespace nopay_quiz;

// A price line appended to a card's subtitle, when there is one.
std::string quizWithPrice(std::string text, const std::optional<NopayPriceLine>& price) {
  if (price) text += " " + npPrice(*price);
  return text;
}

Widget quizChangeLink(std::function<void()> onTap) {
  const std::string label = npBcTr("b5_change");
  return LabelledTap(
      Key("nopay-b5-change"), label, onTap,
      Padding(EdgeInsets::symmetric(4, 5), Text(label, {.style = {.size = 13,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = nopay_palette::blue}})));
}

}  // namespace

// There is one purpose chip in every case: a country purpose whose name is empty falls through to
// the same "check_foreign" chip as no purpose at all. The other chips appear only for a given
// answer, so with purpose speed, entry skipped, direct yes for a named country and net both, the
// list is speed, direct, both.
std::vector<std::string> nopayAnswerChips(const NopayQuizAnswers& answers,
                                          const std::string& directCountryName,
                                          const std::string& entryName) {
  std::vector<std::string> chips;
  if (answers.purpose == NopayQuizPurpose::country && !answers.countryWantedName.empty()) {
    chips.push_back(npBcTr("chip_address", {{"country", answers.countryWantedName}}));
  } else if (answers.purpose == NopayQuizPurpose::speed) {
    chips.push_back(npBcTr("chip_speed"));
  } else {
    chips.push_back(npTr("check_foreign"));
  }
  // The entry and direct chips also need a name, because their texts are built around the country;
  // without one the answer simply gets no chip.
  if (answers.entry == NopayQuizEntry::yes && !entryName.empty()) {
    chips.push_back(npBcTr("chip_entry", {{"country", entryName}}));
  }
  if (answers.direct == NopayQuizDirect::yes && !directCountryName.empty()) {
    chips.push_back(npTr("check_direct", {{"country", directCountryName}}));
  }
  switch (answers.net) {
    case NopayQuizNet::mobile:
      chips.push_back(npBcTr("chip_mobile"));
      break;
    case NopayQuizNet::wifi:
      chips.push_back(npBcTr("chip_wifi"));
      break;
    case NopayQuizNet::both:
      chips.push_back(npBcTr("chip_both"));
      break;
    case NopayQuizNet::skipped:
      break;
  }
  return chips;
}

// Decides which route counts as picked for this build. With a pair on offer, a tapped card wins,
// then a yes to the entry question, and otherwise the pair is preselected only when the plan has
// no single exit. _pairChoice is read only after the checks for a plan and a pair.
bool NopayQuizPageState::pairChosen(const std::optional<NopayB5Plan>& plan) const {
  if (!plan) return false;
  if (!plan->pair) return !plan->exit;
  if (_pairChoice) return *_pairChoice;
  if (_answers.entry == NopayQuizEntry::yes) return true;
  return plan->pairOnly;
}

// `selected` drives the highlighted look, while `chosen` says that the user asked for an entry in
// the quiz and drives the subtitle and badge. The two can differ: after a tap on the single card
// the pair card is still "chosen" but no longer selected.
Widget NopayQuizPageState::pairCard(const NopayB5Plan& plan, bool selected, bool chosen) {
  const NopayHomeView& view = engine().view();
  std::string badge;
  // With no single exit to compare against, the pair is marked recommended, and this takes
  // precedence over the "your choice" badge.
  if (plan.pairOnly) {
    badge = npTr("recommended");
  } else if (chosen) {
    badge = npBcTr("b5_your_choice");
  }
  const auto price = view.prices ? view.prices->afterTestPair() : std::nullopt;
  return NopayOptionCard(
      {.key = Key("nopay-b5-pair"),
       .icon = app_icons::split,
       .title = npBcTr(view.entryHome ? "b5_pair" : "b5_pair_near",
                       {{"country", _measure ? _measure->pairExitName : std::string()}}),
       .subtitle = quizWithPrice(npBcTr(chosen ? "b5_pair_sub_chosen" : "b5_pair_sub"), price),
       .selected = selected,
       .badge = std::move(badge),
       .onTap = [this] { setState([this] { _pairChoice = true; }); }});
}

// Nothing about the plan is stored: every build derives it again from _answers and _measure, so a
// changed answer or a newly arrived measure shows up with the next setState. Until _measure is set
// there is no plan, and a skeleton stands in for the scheme, strips and cards.
Widget NopayQuizPageState::result(BuildContext&) {
  std::optional<NopayB5Plan> plan;
  if (_measure) plan = nopayPlanB5(_answers, *_measure);
  const bool entryWanted = _answers.entry == NopayQuizEntry::yes;
  // Resolved once per build, so that the scheme, the highlighted card and the button below all
  // follow the same value.
  const bool pair = pairChosen(plan);
  const NopayQuizStarted& s = start();
  const NopayHomeView& view = engine().view();

  Widgets chips;
  for (const auto& text : nopayAnswerChips(_answers, s.directCountryName, s.entryCountryName)) {
    chips.push_back(NopayAnswerChip(text));
  }
  chips.push_back(quizChangeLink([this] { _go(1); }));

  Widgets children{Text(npBcTr("b5_title"), {.style = {.size = 22,
                                                       .weight = FontWeight::bold,
                                                       .color = nopay_palette::text,
                                                       .height = 1.25}}),
                   Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6})};
  if (!plan) {
    children.push_back(NopayQuizSkeleton());
  } else {
    const std::optional<NopayQuizExit>& exit = plan->exit;
    // Reading _measure here relies on plan being set only when _measure is. The direct row is
    // hidden only by an explicit no or a missing country, so a skipped question still shows it.
    children.push_back(NopayQuizScheme(
        {.exit = pair ? std::nullopt : exit,
         .pairExitName = plan->pair ? _measure->pairExitName : "",
         .pair = pair,
         .directShown = _answers.direct != NopayQuizDirect::no && !s.directCountry.empty(),
         .directRu = upperAscii(s.directCountry) == "RU",
         .entryHome = view.entryHome}));
    // plan->wanted is set only when the best exit lies in another country than the one asked for,
    // for example Japan wanted and Korea the nearest measured exit; the strip then names both.
    if (plan->wanted && exit) {
      children.push_back(NopayQuizStrip(
          Key("nopay-b5-not-in-test"),
          npBcTr("b5_not_in_test", {{"test", exit->countryName}, {"wanted", *plan->wanted}})));
    }
    if (plan->pairOnly) {
      children.push_back(NopayQuizStrip(Key("nopay-b5-pair-blocked"), npBcTr("b5_pair_blocked")));
    }
    // The user asked for an entry but no pair came out of the measure, so the strip names the
    // single exit that is offered instead.
    if (entryWanted && !plan->pair && exit) {
      children.push_back(NopayQuizStrip(Key("nopay-b5-entry-down"),
                                        npBcTr("b5_entry_down", {{"country", exit->countryName}})));
    }
    // An asked-for pair goes above the single card, an unasked one below it at the end of the
    // list. The two conditions exclude each other, so the key "nopay-b5-pair" occurs at most once
    // among the children.
    if (entryWanted && plan->pair) children.push_back(pairCard(*plan, pair, true));
    if (exit) {
      const auto price = view.prices ? view.prices->afterTestOne() : std::nullopt;
      // The single card is worded as the alternative only when the asked-for pair is shown above
      // it; if that pair is missing, it keeps the plain subtitle.
      const bool alternative = entryWanted && plan->pair;
      children.push_back(NopayOptionCard(
          {.key = Key("nopay-b5-single"),
           .icon = app_icons::shield,
           .title = npBcTr("b5_single", {{"country", exit->countryName}}),
           .subtitle =
               quizWithPrice(npBcTr(alternative ? "b5_single_sub_alt" : "b5_single_sub"), price),
           .selected = !pair,
           .badge = entryWanted || plan->pairOnly ? std::string() : npTr("recommended"),
           .onTap = [this] { setState([this] { _pairChoice = false; }); }}));
    }
    if (!entryWanted && plan->pair) children.push_back(pairCard(*plan, pair, false));
  }

  // The action stays empty until a plan exists, so the button has nothing to submit while
  // measuring. `pair` is captured by value: a tap submits the route this build displayed, and a
  // card tap goes through setState, which builds a new closure with the new value.
  std::function<void()> go;
  if (plan) go = [this, pair] { _submit(pair); };
  return Column(
      {Expanded(ScrollView(
           {.padding = EdgeInsets::only(20, 8, 20, 16),
            .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 14})})),
       Padding(
           EdgeInsets::only(20, 4, 20, 16),
           Column(
               {NopayBigButton({.key = Key("nopay-b5-go"),
                                .text = npBcTr("b5_go", {{"minutes", std::to_string(s.minutes)}}),
                                .action = std::move(go)}),
                Text(npBcTr("b5_caption"), {.style = {.size = 12, .color = nopay_palette::muted},
                                            .align = TextAlign::center})},
               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 8}))});
}

}  // namespace quelvo
