/*
 * Runs the flow-B quiz as a single page whose _step picks the screen: 1 to 4 are questions and 5
 * is the result. A tapped card stores its answer, logs it, waits a short pause and moves to the
 * step that the current answers call for. Meanwhile a watcher waits for the session's measurement
 * and puts it into the page. Skipping or finishing goes through _submit, which writes the answers
 * and a plan to the shared session once and then closes the page.
 */
#include "features/nopay/flow_b/nopay_quiz_page.h"

#include <algorithm>
#include <utility>

#include "features/nopay/flow_b/nopay_quiz_country_sheet.h"
#include "features/nopay/flow_b/nopay_quiz_page_parts.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/ui/nopay_back_held.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/scheduler.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/labelled_tap.h"
#include "widgets/others/primary_background.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {

using namespace nopay_quiz;

// Stands in for a session that has not started. It is static so that start() can return a
// reference that stays valid.
const NopayQuizStarted& quizEmptyStart() {
  static const NopayQuizStarted empty;
  return empty;
}

Widget quizTitle(const std::string& title, const std::string& subtitle) {
  return Column(
      {Text(title, {.style = {.size = 22,
                              .weight = FontWeight::bold,
                              .color = nopay_palette::text,
                              .height = 1.25}}),
       Text(subtitle, {.style = {.size = 14, .color = nopay_palette::muted, .height = 1.35}})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 6});
}

// A step: its title, its cards and its notes, stacked alike on every step.
Widget quizStepColumn(Widgets children) {
  return Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 12});
}

// One card of the network step.
struct QuizNetChoice {
  NopayQuizNet net;
  const char* key;
  const IconData& icon;
  std::string title;
  std::string subtitle;
};

Widget quizSkipLink(std::function<void()> onSkip) {
  const std::string label = npBcTr("quiz_skip_auto");
  return LabelledTap(
      Key("nopay-quiz-skip"), label, onSkip,
      Padding(EdgeInsets::symmetric(4, 6), Text(label, {.style = {.size = 13,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = nopay_palette::muted},
                                                        .maxLines = 2,
                                                        .overflow = TextOverflow::ellipsis,
                                                        .align = TextAlign::end})));
}

}  // namespace

// Step numbers are names, not positions: question 4 comes right after 1. With an entry on offer
// and a direct country the order is 1, 4, 2, 3; a yes to 4 drops 2 and leaves 1, 4, 3; with
// neither it is 1, 3. Step 3 is always last, and the code that goes straight from it to the result
// relies on that.
std::vector<int> nopayQuizSteps(const NopayQuizStarted& start, const NopayQuizAnswers& answers) {
  std::vector<int> order{1};
  if (nopayEntryHome(start)) order.push_back(4);
  if (!start.directCountry.empty() && answers.entry != NopayQuizEntry::yes) order.push_back(2);
  order.push_back(3);
  return order;
}

Widget MakeNopayQuizPage(NopayEngine& engine, std::shared_ptr<NopayQuizSession> session) {
  return std::make_shared<NopayQuizPage>(engine, std::move(session));
}

void NopayQuizPageState::initState() {
  // Takes a measurement that is already there, so the first build can use it; the watcher replaces
  // it when the gate opens.
  _measure = session().measure;
  Task<void> watching = watchMeasure();
  spawn(watching, "nopay quiz measure");
  // Logging and timing wait for the first frame, so the time to answer counts from when the
  // question could be seen.
  addPostFrameCallback([this, alive = alive()] {
    if (alive) _shown();
  });
}

Task<void> NopayQuizPageState::watchMeasure() {
  // The page may be destroyed during the wait, so the token lives in the coroutine and is tested
  // before a member is touched.
  const Alive alive = this->alive();
  auto gate = session().measureGate();
  std::optional<NopayQuizMeasure> measure = co_await gate;
  if (!alive || !mounted()) co_return;
  _measure = std::move(measure);
  // A plain rebuild is enough: the new value is already stored, and a result screen that was
  // waiting now gets it.
  setState();
}

bool NopayQuizPageState::stillShown() {
  if (!mounted()) return false;
  // A page on its way out (popped or removed, still animating) moves on no more.
  Route* route = routeOf(context());
  // A page without a route counts as shown.
  return !route || route->isActive();
}

// Created on first use and then kept, so the page's events go through one logger.
NopayBcEvents& NopayQuizPageState::log() {
  if (!log_) log_.emplace(engine().sink());
  return *log_;
}

// The reference points into the session when it has started; otherwise it is the shared empty
// record, whose blank fields switch the optional questions off.
const NopayQuizStarted& NopayQuizPageState::start() const {
  return session().started ? *session().started : quizEmptyStart();
}

bool NopayQuizPageState::askEntry() const { return nopayEntryHome(start()); }

// Milliseconds on the session's clock since _shown last ran: shown at 4000 and answered at 6500
// gives 2500.
int64_t NopayQuizPageState::sinceShown() const { return session().elapsedMs() - _shownAtMs; }

// Worked out anew from the current answers at each call, so an answer must be stored before the
// order is asked for.
std::vector<int> NopayQuizPageState::_order() const { return nopayQuizSteps(start(), _answers); }

int NopayQuizPageState::_next(int step) const {
  const auto order = _order();
  auto it = std::find(order.begin(), order.end(), step);
  // The last question, or a step that the answers have since removed from the order, leads to the
  // result. With the order 1, 3, step 1 gives 3 and step 3 gives 5.
  if (it == order.end() || it + 1 == order.end()) return 5;
  return *(it + 1);
}

void NopayQuizPageState::_go(int step) {
  setState([&] { _step = step; });
  // The new step is logged after its frame, which also restarts the clock for its answer time.
  addPostFrameCallback([this, alive = alive()] {
    if (alive) _shown();
  });
}

void NopayQuizPageState::_shown() {
  if (!mounted()) return;
  _shownAtMs = session().elapsedMs();
  // Indexed by step number, not by place in the quiz, so "B2e" for step 4 follows "B4"; the empty
  // entry fills index 0.
  static const char* const kScreens[] = {"", "B2", "B3", "B4", "B2e", "B5"};
  if (_step < 1 || _step > 5) return;
  if (_step == 5) {
    // The result screen also logs whether the measurement was still missing when it appeared. It
    // sends no quizShown, as it asks nothing.
    log().screen("B5", _measure ? std::nullopt : std::optional<std::string>("measuring"));
    return;
  }
  log().screen(kScreens[_step]);
  log().quizShown(_step);
}

// The shared end of the four questions. The caller stores the answer first and works out next from
// it, so next is already fixed when the pause begins.
Task<void> NopayQuizPageState::answered(int question, std::string answer, int next) {
  const Alive alive = this->alive();
  // Logged before the pause, so the pause does not count as answer time.
  log().quizAnswered(question, answer, sinceShown());
  // Redraws at once, so the tapped card shows as selected during the pause.
  setState();
  Task<void> pause = sleep(kNopayQuizAnswerPause);
  co_await pause;
  // If the user skips or leaves during the pause, the route is no longer active and the quiz does
  // not move on.
  if (!alive || !stillShown()) co_return;
  _go(next);
}

Task<void> NopayQuizPageState::_purpose(NopayQuizPurpose purpose) {
  const Alive alive = this->alive();
  if (purpose == NopayQuizPurpose::country) {
    log().screen("B2a");
    // The measured exits take precedence over those known at the start. The copy serves both the
    // sheet and the log below, so a measurement that arrives while the sheet is open cannot make
    // the two disagree.
    const std::vector<NopayQuizExit> exits = _measure ? _measure->exits : start().exits;
    Task<std::optional<NopayQuizCountry>> asking =
        showNopayQuizCountrySheet(context(), engine(), exits, _answers.countryWanted);
    std::optional<NopayQuizCountry> row = co_await asking;
    // Dismissing the sheet changes nothing: the earlier answer stays and the quiz remains on
    // question 1.
    if (!alive || !mounted() || !row) co_return;
    const auto testExit = nopayTestExitFor(row->code, exits);
    log().countryChosen(row->code,
                        testExit ? std::optional<std::string>(testExit->country) : std::nullopt);
    _answers = nopayQuizCopyWith(_answers, {.purpose = NopayQuizPurpose::country,
                                            .countryWanted = row->code,
                                            .countryWantedName = row->name});
  } else {
    // Starting from a blank record clears an earlier country and its name, and the entry answer as
    // well; the direct and network answers are carried over.
    NopayQuizAnswers fresh;
    fresh.purpose = purpose;
    fresh.direct = _answers.direct;
    fresh.net = _answers.net;
    _answers = fresh;
  }
  // _next(1) runs after _answers has changed, since the entry answer decides whether question 2 is
  // asked.
  Task<void> going = answered(1, nopayPurposeWire(_answers), _next(1));
  co_await going;
}

Task<void> NopayQuizPageState::_direct(NopayQuizDirect direct) {
  _answers.direct = direct;
  log().ruDirectInQuiz(start().directCountry, direct == NopayQuizDirect::yes);
  Task<void> going = answered(2, std::string(nopayWire(direct)), _next(2));
  co_await going;
}

Task<void> NopayQuizPageState::_entry(NopayQuizEntry entry) {
  _answers.entry = entry;
  if (entry == NopayQuizEntry::yes && !start().directCountry.empty()) {
    // A yes here removes question 2 from the order, so its answer is filled in now; otherwise an
    // earlier no, or no answer, would remain.
    _answers.direct = NopayQuizDirect::yes;
  }
  // A pair choice made earlier is dropped whenever the entry question is answered again.
  _pairChoice.reset();
  log().entryInQuiz(start().entryCountry, nopayEntryHome(start()), entry == NopayQuizEntry::yes);
  // With a direct country, yes leads to question 3 and no leads to question 2.
  Task<void> going = answered(4, std::string(nopayWire(entry)), _next(4));
  co_await going;
}

Task<void> NopayQuizPageState::_net(NopayQuizNet net) {
  _answers.net = net;
  // Goes straight to the result, as question 3 closes every order.
  Task<void> going = answered(3, std::string(nopayWire(net)), 5);
  co_await going;
}

void NopayQuizPageState::_skip() {
  // Checked here as well as in _submit, so that a second skip is not logged.
  if (_submitted) return;
  log().quizSkipped(_step);
  // The step and whether the entry question applies are passed along, so the skip can be judged by
  // how far the user got.
  _answers = nopaySkippedAnswers(_answers, _step, askEntry());
  _submit(false, true);
}

void NopayQuizPageState::_submit(bool pair, bool skipped) {
  if (_submitted) return;
  // Set before the session is touched, so a repeated tap or a back press during closing cannot
  // submit twice.
  _submitted = true;
  // Stored before the plan, so whoever receives the plan finds the matching answers in the
  // session.
  session().answers = _answers;
  // Without a measurement there is nothing to build the full plan from, so finishing normally
  // takes the skip plan as well.
  if (skipped || !_measure) {
    session().submit(nopaySkipPlan(_answers, _measure));
  } else {
    const NopayB5Plan plan = nopayPlanB5(_answers, *_measure);
    // A pair is used when it was asked for and the plan has one, or when the plan has no single
    // exit. Asking for a pair that the plan lacks gives the single exit if there is one.
    const bool usePair = (pair && plan.pair) || !plan.exit;
    // The second value is true when the choice agrees with pairOnly: a pair where it is set, a
    // single exit where it is not.
    log().planChosen(usePair, usePair == plan.pairOnly);
    session().submit(plan.pickPlan(_answers, usePair));
  }
  // The plan is handed over even if the page is no longer mounted; just the closing depends on
  // that.
  if (mounted()) MyNavigator::pop(context(), true);
}

// From the result, back returns to the last question, so the answers can be changed. From a
// question it skips, so leaving still submits a plan.
void NopayQuizPageState::back() {
  if (_step == 5) {
    _go(_order().back());
  } else {
    _skip();
  }
}

Widget NopayQuizPageState::build(BuildContext& context) {
  const bool onResult = _step == 5;
  Widget body = onResult ? result(context) : question(context);
  return NopayBackHeld(
      [this] {
        // The held back and the app bar's button both end in back(), so they act alike.
        if (mounted()) back();
      },
      PrimaryBackground(
          Column({npBcAppBar(onResult ? Icons::arrowBack : Icons::close, [this] { back(); },
                             npBcTr("quiz_header"),
                             {.leadingKey = "nopay-quiz-close",
                              // The arrow shows no tooltip; a screen reader still hears its name.
                              .leadingTooltip = onResult ? tr("back") : npBcTr("quiz_skip_auto")}),
                  Expanded(Container({.key = Key("nopay-quiz-" + std::to_string(_step)),
                                      .child = std::move(body)}))})));
}

Widget NopayQuizPageState::question(BuildContext&) {
  const auto order = _order();
  auto it = std::find(order.begin(), order.end(), _step);
  // The dots need the place in the order, not the step number: step 4 in 1, 4, 2, 3 has index 1. A
  // yes to it shortens the row from four dots to three.
  const int index = it == order.end() ? 0 : static_cast<int>(it - order.begin());
  // The skip link does what the app bar's close does and has its name: its own group keeps the
  // two apart for a screen reader.
  Widgets children{
      Semantics(
          {.role = SemanticsRole::group,
           .child = Row({NopayQuizDots(static_cast<int>(order.size()), index), SizedBox(12, 0),
                         Expanded(Align({.alignment = Alignment::centerRight(),
                                         .child = quizSkipLink([this] { _skip(); })}))})}),
      Align({.alignment = Alignment::centerLeft(),
             .child = NopayCountryChip(start().homeCountry, start().homeCountryName)})};
  // Step 1 is handled by the default branch.
  switch (_step) {
    case 2:
      children.push_back(directStep());
      break;
    case 3:
      children.push_back(netStep());
      break;
    case 4:
      children.push_back(entryStep());
      break;
    default:
      children.push_back(purposeStep());
      break;
  }
  return ScrollView(
      {.padding = EdgeInsets::only(20, 8, 20, 24),
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 16})});
}

Widget NopayQuizPageState::purposeStep() {
  const auto purpose = _answers.purpose;
  // Once a country is picked, its name replaces the card's usual subtitle, so going back shows the
  // earlier choice.
  const bool byCountry = purpose == NopayQuizPurpose::country;
  // Makes a tap handler per card. A handler returns nothing and cannot wait, so the answer's task
  // is handed to spawn.
  auto tap = [this](NopayQuizPurpose p) {
    return [this, p] {
      Task<void> t = _purpose(p);
      spawn(t, "nopay quiz purpose");
    };
  };
  return quizStepColumn(
      {quizTitle(npBcTr("q1_title"), npBcTr("q1_sub")),
       NopayOptionCard({.key = Key("nopay-q1-foreign"),
                        .icon = Icons::public_,
                        .title = npBcTr("q1_foreign"),
                        .subtitle = npBcTr("q1_foreign_sub"),
                        .selected = purpose == NopayQuizPurpose::foreignAny,
                        .onTap = tap(NopayQuizPurpose::foreignAny)}),
       NopayOptionCard({.key = Key("nopay-q1-country"),
                        .icon = app_icons::flag,
                        .title = npBcTr("q1_country"),
                        .subtitle = byCountry && !_answers.countryWantedName.empty()
                                        ? _answers.countryWantedName
                                        : npBcTr("q1_country_sub"),
                        .selected = byCountry,
                        .onTap = tap(NopayQuizPurpose::country)}),
       NopayOptionCard({.key = Key("nopay-q1-speed"),
                        .icon = app_icons::bolt,
                        .title = npBcTr("q1_speed"),
                        .subtitle = npBcTr("q1_speed_sub"),
                        .selected = purpose == NopayQuizPurpose::speed,
                        .onTap = tap(NopayQuizPurpose::speed)})});
}

Widget NopayQuizPageState::directStep() {
  // Russia has its own wording without a country name; other countries have theirs filled into the
  // title.
  const bool ru = upperAscii(start().directCountry) == "RU";
  auto tap = [this](NopayQuizDirect d) {
    return [this, d] {
      Task<void> t = _direct(d);
      spawn(t, "nopay quiz direct");
    };
  };
  const std::string title =
      ru ? npBcTr("q2_title_ru") : npBcTr("q2_title", {{"country", start().directCountryName}});
  return quizStepColumn(
      {quizTitle(title, npBcTr(ru ? "q2_sub_ru" : "q2_sub")),
       NopayOptionCard({.key = Key("nopay-q2-yes"),
                        .icon = app_icons::bank,
                        .title = npBcTr("q2_yes"),
                        .subtitle = npBcTr(ru ? "q2_yes_sub_ru" : "q2_yes_sub"),
                        .selected = _answers.direct == NopayQuizDirect::yes,
                        .badge = npTr("recommended"),
                        .onTap = tap(NopayQuizDirect::yes)}),
       NopayOptionCard({.key = Key("nopay-q2-no"),
                        .icon = Icons::lock,
                        .title = npBcTr("q2_no"),
                        .subtitle = npBcTr(ru ? "q2_no_sub_ru" : "q2_no_sub"),
                        .selected = _answers.direct == NopayQuizDirect::no,
                        .onTap = tap(NopayQuizDirect::no)}),
       NopaySchemeLine({npBcTr("scheme_you"), npBcTr("scheme_vpn"), npBcTr("scheme_foreign")},
                       false),
       NopaySchemeLine({npBcTr("scheme_you"), npBcTr("scheme_direct"),
                        npBcTr(ru ? "scheme_local_ru" : "scheme_local")},
                       true)});
}

Widget NopayQuizPageState::netStep() {
  auto tap = [this](NopayQuizNet n) {
    return [this, n] {
      Task<void> t = _net(n);
      spawn(t, "nopay quiz net");
    };
  };
  Widgets children{quizTitle(npBcTr("q3_title"), npBcTr("q3_sub"))};
  // The table fixes the order of the cards and their keys; the loop below gives them the same look
  // and tap.
  const QuizNetChoice choices[] = {
      {NopayQuizNet::mobile, "nopay-q3-mobile", app_icons::cellular, npBcTr("q3_mobile"),
       npBcTr("q3_mobile_sub")},
      {NopayQuizNet::wifi, "nopay-q3-wifi", Icons::wifi, npBcTr("q3_wifi"), npBcTr("q3_wifi_sub")},
      {NopayQuizNet::both, "nopay-q3-both", app_icons::swap, npBcTr("q3_both"),
       npBcTr("q3_both_sub")},
  };
  for (const QuizNetChoice& c : choices) {
    children.push_back(NopayOptionCard({.key = Key(c.key),
                                        .icon = c.icon,
                                        .title = c.title,
                                        .subtitle = c.subtitle,
                                        .selected = _answers.net == c.net,
                                        .onTap = tap(c.net)}));
  }
  const std::string& network = start().network;
  // Names the current connection for these two values; with another or an empty one the line is
  // left out. It is a hint and selects no card.
  if (network == "cellular" || network == "wifi") {
    const bool cell = network == "cellular";
    children.push_back(
        Row({Icon(cell ? app_icons::cellular : Icons::wifi,
                  {.size = 16, .color = nopay_palette::muted}),
             Expanded(Text(npBcTr(cell ? "q3_now_cellular" : "q3_now_wifi"),
                           {.style = {.size = 12.5, .color = nopay_palette::muted}}))},
            {.spacing = 8}));
  }
  return quizStepColumn(std::move(children));
}

Widget NopayQuizPageState::entryStep() {
  const NopayQuizStarted& s = start();
  const bool ruHome = upperAscii(s.homeCountry) == "RU";
  std::string place = s.entryCountryName;
  // With both known this reads like "Finland · Helsinki"; without a city the country stands alone.
  if (!s.entryCity.empty()) place += " \u00b7 " + s.entryCity;
  std::optional<std::string> pairPrice, onePrice;
  // Until prices are known both stay empty, and the cards use texts that need no price.
  if (const auto& prices = engine().view().prices) {
    pairPrice = prices->inputs.pairPrice();
    onePrice = prices->inputs.onePrice();
  }
  auto tap = [this](NopayQuizEntry e) {
    return [this, e] {
      Task<void> t = _entry(e);
      spawn(t, "nopay quiz entry");
    };
  };
  // Without a country code there is no flag to draw, so the split icon takes its place.
  Widget leading = s.entryCountry.empty()
                       ? Icon(app_icons::split, {.size = 22, .color = nopay_palette::blue})
                       : npFlag(s.entryCountry, 26);
  return quizStepColumn(
      {quizTitle(npBcTr(ruHome ? "qe_title_ru" : "qe_title"), npBcTr("qe_sub")),
       NopayEntryBenefits(!s.directCountry.empty(), ruHome),
       NopayOptionCard({.key = Key("nopay-qe-yes"),
                        .icon = app_icons::split,
                        .title = npBcTr("qe_yes", {{"place", place}}),
                        .subtitle = pairPrice ? npBcTr("qe_yes_price", {{"price", *pairPrice}})
                                              : npBcTr("qe_yes_price_unknown"),
                        .selected = _answers.entry == NopayQuizEntry::yes,
                        .leading = std::move(leading),
                        .badge = npBcTr("qe_badge_split"),
                        .onTap = tap(NopayQuizEntry::yes)}),
       NopayOptionCard({.key = Key("nopay-qe-no"),
                        .icon = app_icons::shield,
                        .title = npBcTr("qe_no"),
                        .subtitle = onePrice ? npBcTr("qe_no_price", {{"price", *onePrice}})
                                             : npBcTr("qe_no_sub"),
                        .selected = _answers.entry == NopayQuizEntry::no,
                        .onTap = tap(NopayQuizEntry::no)}),
       Text(npBcTr("qe_footer"),
            {.style = {.size = 12, .color = nopay_palette::muted, .height = 1.35}})});
}

void installNopayQuizPages(PageRegistry& pages) {
  pages.add<NopayQuizArgs>(kNopayQuizPageRoute, [](const NopayQuizArgs& a) {
    // Without the flow's session the page still ends by a skip plan nobody waits for.
    auto session = a.session ? a.session : std::make_shared<NopayQuizSession>();
    // Arguments without an engine use the one from Nopay::engine(), so the route can be opened
    // with neither engine nor session.
    return MakeNopayQuizPage(a.engine ? *a.engine : Nopay::engine(), std::move(session));
  });
}

}  // namespace quelvo
