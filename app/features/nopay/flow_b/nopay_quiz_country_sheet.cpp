/*
 * Lets the user pick a country in a sheet and hands the pick back to the caller. The sheet's body
 * first shows a spinner, loads the catalogue after its first frame and merges it with the exits'
 * countries. From then on a rebuild filters that merged list by the search text, and a tap on a
 * row stores its code. The button at the foot closes the sheet with the stored country. Merge and
 * filter are plain functions that hold no state.
 */
#include "features/nopay/flow_b/nopay_quiz_country_sheet.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "features/nopay/flow_b/nopay_big_button.h"
#include "features/nopay/flow_b/nopay_quiz_page_parts.h"
#include "features/nopay/flow_b/nopay_quiz_plan.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_blank_trim.h"
#include "features/nopay/ui/nopay_country_code.h"
#include "localization/locale_format.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/labelled_tap.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text_field.h"

namespace quelvo {

namespace {

class QuizCountryBodyState;

class NopayQuizCountryBody : public StatefulOf<NopayQuizCountryBody, QuizCountryBodyState> {
 public:
  NopayQuizCountryBody(NopayEngine& e, std::vector<NopayQuizExit> x,
                       std::optional<std::string> wanted)
      : engine(&e), exits(std::move(x)), countryWanted(std::move(wanted)) {}
  NopayEngine* engine;
  std::vector<NopayQuizExit> exits;
  // The code to preselect, in either letter case; initState upper-cases it before use.
  std::optional<std::string> countryWanted;
  std::string typeName() const override { return "NopayQuizCountryBody"; }
};

using namespace nopay_quiz;

constexpr double kQuizCountryRowHeight = 52;
constexpr double kQuizBadgeMaxWidth = 190;

// Names come in the interface language, Cyrillic among them: not only ASCII is lower-cased.
std::string quizCountryLower(const std::string& text) { return toLowerCase(text, ""); }

// A positive badge is a green outline without fill; the other is blue text on a faint blue fill.
Widget quizCountryBadge(bool positive, const std::string& label) {
  const Color tone = positive ? nopay_palette::green : nopay_palette::blue;
  return Container(
      {.maxWidth = kQuizBadgeMaxWidth,
       .padding = EdgeInsets::symmetric(8, 3),
       .decoration = positive ? BoxDecoration{.border = {1, tone}, .stadium = true}
                              : BoxDecoration{.color = tone.withOpacity(0.16), .stadium = true},
       .child = Text(label, {.style = {.size = 11.5, .weight = FontWeight::bold, .color = tone},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis})});
}

// The catalogue in the interface language; empty with the inert engine or on any failure.
Task<std::vector<NopayQuizCountry>> quizCatalogue(NopayEngine& engine) {
  std::string language = Translations::locale().languageCode;
  // A locale without a language code falls back to Russian, so the request always names a
  // language.
  if (language.empty()) language = "ru";
  auto* live = dynamic_cast<NopayLiveEngine*>(&engine);
  // An engine of another type gives an empty catalogue, which still counts as loaded: the sheet
  // then lists just the exits' countries instead of spinning on.
  if (!live) co_return std::vector<NopayQuizCountry>{};
  Task<std::vector<NopayQuizCountry>> loading = live->bc().countries(language);
  co_return co_await loading;
}

// Holds the merged list, the search text and the selected code. The list is merged once, when
// loading ends; filtering happens in build, so typing never starts a new load.
class QuizCountryBodyState : public State<NopayQuizCountryBody> {
 public:
  void initState() override {
    _selected = widget().countryWanted;
    // Merged codes are upper case and are compared exactly, so a wanted "de" has to become "DE" to
    // match its row.
    if (_selected) _selected = upperAscii(*_selected);
    // The load starts after the first frame; the alive token is captured beside this because the
    // sheet may be gone by the time the callback runs.
    addPostFrameCallback([this, alive = alive()] {
      if (!alive) return;
      Task<void> loading = _load();
      spawn(loading, "nopay quiz countries");
    });
  }

  Widget build(BuildContext& context) override {
    // Looked up in the whole list and not in the filtered one, so a selected country stays
    // choosable while the search hides its row.
    const std::optional<NopayQuizCountry> selected = selectedCountry();
    Widgets column{Text(npBcTr("q1a_title"), {.style = {.size = 20,
                                                        .weight = FontWeight::bold,
                                                        .color = nopay_palette::text,
                                                        .height = 1.25}}),
                   TextField({.key = Key("nopay-quiz-country-search"),
                              .hint = npBcTr("q1a_search"),
                              .prefixIcon = Icons::search,
                              .onChanged = [this](const std::string& text) {
                                setState([&] { _query = text; });
                              }})};
    // The search field already works during the load: its text is kept and applied once the list
    // arrives.
    if (!_countries) {
      column.push_back(
          Expanded(Center(Spinner({.color = nopay_palette::blue, .thickness = 2.2, .size = 22}))));
    } else {
      Widgets rows;
      for (const auto& c : nopayQuizCountryFilter(*_countries, _query)) rows.push_back(row(c));
      column.push_back(Expanded(ScrollView(
          {.child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 4})})));
    }
    // Stays empty until a country is selected, which leaves the button disabled. That includes the
    // loading time, even with a preselected code.
    std::function<void()> choose;
    if (selected) {
      auto close = nopayCloser(context);
      // The country is copied into the closure, as the local it comes from ends with this build.
      choose = [close, chosen = *selected] { close(std::any(chosen)); };
    }
    column.push_back(NopayBigButton({.key = Key("nopay-quiz-country-choose"),
                                     .text = npBcTr("q1a_choose"),
                                     .action = std::move(choose),
                                     .height = 52,
                                     .radius = 14}));
    return Padding(EdgeInsets::only(20, 0, 20, 16),
                   Column(std::move(column), {.key = Key("nopay-quiz-countries"),
                                              .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .spacing = 12}));
  }

 private:
  Task<void> _load() {
    // Copied before the wait, because afterwards this may no longer exist; the check below must
    // test it before it calls mounted().
    const Alive alive = this->alive();
    Task<std::vector<NopayQuizCountry>> loading = quizCatalogue(*widget().engine);
    std::vector<NopayQuizCountry> loaded = co_await loading;
    // A late answer after the sheet closed is dropped.
    if (!alive || !mounted()) co_return;
    setState([&] { _countries = nopayQuizCountryMerge(loaded, widget().exits); });
  }

  // Gives none while the list is loading, when nothing is selected, and when the preselected code
  // is in neither the catalogue nor the exits.
  std::optional<NopayQuizCountry> selectedCountry() const {
    if (!_countries || !_selected) return std::nullopt;
    for (const auto& c : *_countries) {
      if (c.code == *_selected) return c;
    }
    return std::nullopt;
  }

  Widget row(const NopayQuizCountry& c) {
    const auto exit = nopayTestExitFor(c.code, widget().exits);
    // The exit found for a row may lie in another country. For row "DE" an exit in "de" is exact
    // and gets the green badge; an exit in "NL" gets the blue one with that country's name;
    // without an exit there is no badge.
    const bool exact = exit && upperAscii(exit->country) == upperAscii(c.code);
    const bool selected = _selected && *_selected == c.code;
    Widgets parts{
        npFlag(c.code, 24),
        Expanded(
            Text(c.name,
                 {.style = {.size = 15, .weight = FontWeight::medium, .color = nopay_palette::text},
                  .maxLines = 1,
                  .overflow = TextOverflow::ellipsis}))};
    std::string label = c.name;
    if (exit) {
      const std::string badge =
          exact ? npBcTr("q1a_can_try") : npBcTr("q1a_test_exit", {{"country", exit->countryName}});
      parts.push_back(Flexible(quizCountryBadge(exact, badge)));
      // The badge's text joins the spoken label too, so a screen reader hears what a test would
      // use.
      label += ", " + badge;
    }
    if (selected) parts.push_back(Icon(Icons::check, {.size = 20, .color = nopay_palette::blue}));
    // Captures the code by value: c belongs to the temporary filtered list in build, which is gone
    // before a tap can come.
    auto tap = [this, code = c.code] { setState([&] { _selected = code; }); };
    return LabelledTap(
        {.key = Key("nopay-quiz-country-" + c.code),
         .label = label,
         .onTap = tap,
         .child = Container(
             {.height = kQuizCountryRowHeight,
              .padding = EdgeInsets::symmetric(12, 0),
              .decoration = selected ? BoxDecoration{.color = nopay_palette::blue.withOpacity(0.12),
                                                     .border = {1, nopay_palette::blue},
                                                     .radius = BorderRadius::circular(12)}
                                     : BoxDecoration{.radius = BorderRadius::circular(12)},
              .child = Row(std::move(parts), {.spacing = 12})}),
         .selected = selected});
  }

  // No value means still loading; an empty list means loaded with nothing to show.
  std::optional<std::vector<NopayQuizCountry>> _countries;
  std::string _query;
  // An upper-case code, not a position, so the selection survives filtering.
  std::optional<std::string> _selected;
};

}  // namespace

std::vector<NopayQuizCountry> nopayQuizCountryMerge(const std::vector<NopayQuizCountry>& loaded,
                                                    const std::vector<NopayQuizExit>& exits) {
  std::vector<NopayQuizCountry> merged;
  std::set<std::string> seen;
  for (const auto& c : loaded) {
    NopayQuizCountry country = c;
    // Upper-cased before the duplicate check, so "de" and "DE" count as one country.
    country.code = upperAscii(country.code);
    if (seen.insert(country.code).second) merged.push_back(std::move(country));
  }
  // Holds the exits' codes, including those the catalogue already has; the sort below needs them
  // to move such countries up.
  std::set<std::string> testable;
  for (const auto& e : exits) {
    const std::string code = upperAscii(e.country);
    testable.insert(code);
    // Skips codes that fail npTwoLetterCode and those already listed. The malformed ones are
    // turned away before they reach seen.
    if (!npTwoLetterCode(code) || !seen.insert(code).second) continue;
    merged.push_back({.code = code, .name = e.countryName, .cities = {}});
  }
  // With France and Germany loaded and exits in Germany and the Netherlands, the result is
  // Germany, Netherlands, France. Countries of equal rank and name keep their merge order.
  std::stable_sort(merged.begin(), merged.end(), [&](const auto& a, const auto& b) {
    const bool ta = testable.count(a.code) > 0;
    const bool tb = testable.count(b.code) > 0;
    if (ta != tb) return ta;
    return a.name < b.name;
  });
  return merged;
}

std::vector<NopayQuizCountry> nopayQuizCountryFilter(const std::vector<NopayQuizCountry>& all,
                                                     const std::string& query) {
  const std::string q = quizCountryLower(npTrimBlanks(query));
  // A query of blanks alone counts as no query and shows the full list.
  if (q.empty()) return all;
  std::vector<NopayQuizCountry> shown;
  for (const auto& c : all) {
    // Matches anywhere in the name, not just at its start. The cities are searched when the name
    // fails, and the first hit ends the loop: "ber" finds a country through its city Berlin.
    bool hit = quizCountryLower(c.name).find(q) != std::string::npos;
    for (size_t i = 0; !hit && i < c.cities.size(); ++i) {
      hit = quizCountryLower(c.cities[i]).find(q) != std::string::npos;
    }
    if (hit) shown.push_back(c);
  }
  return shown;
}

Task<std::optional<NopayQuizCountry>> showNopayQuizCountrySheet(
    BuildContext& context, NopayEngine& engine, std::vector<NopayQuizExit> exits,
    std::optional<std::string> countryWanted) {
  NopayEngine* e = &engine;
  // The closure owns the exits and the wanted code but holds the engine by pointer, so the engine
  // must outlive the sheet. The builder copies both values, so it can run again with the same
  // data.
  Task<std::optional<NopayQuizCountry>> shown = showNopaySheet<NopayQuizCountry>(
      context,
      [e, exits = std::move(exits), wanted = std::move(countryWanted)](BuildContext&) -> Widget {
        return std::make_shared<NopayQuizCountryBody>(*e, exits, wanted);
      },
      /*scrolls=*/false, /*tall=*/true);
  co_return co_await shown;
}

}  // namespace quelvo
