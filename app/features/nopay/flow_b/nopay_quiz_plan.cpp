/*
 * Turns the quiz answers and the measured exits into a route plan. nopayPlanB5 sorts the exits by
 * the answered purpose, takes the first as the single route and notes whether a pair is on offer;
 * the plan's pickPlan then produces what is to be picked for the route the user settles on.
 * Leaving the quiz early goes through the same two steps, with an empty measure if none has
 * arrived. Everything works on copies and returns new values, and the only shared state is a
 * country table built on first use. Country codes are compared in upper case throughout.
 */
#include "features/nopay/flow_b/nopay_quiz_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "localization/text_case.h"
namespace quelvo {

namespace {

// Twice the earth's radius of 6371 km.
constexpr double kQuizEarthDiameterKm = 12742.0;
// An exit whose distance is unknown sorts after every known one.
constexpr double kQuizUnknownDistance = std::numeric_limits<double>::max();

// Latitude and longitude are in degrees, north and east positive. The code must be upper case,
// because lookups convert only the code they are asked for.
struct QuizCountryPoint {
  const char* code;
  double lat;
  double lon;
};

// Each country's main city, not its centroid.
constexpr QuizCountryPoint kQuizCountryPoints[] = {
    {"AE", 24.4, 54.4},   {"AL", 41.3, 19.8},   {"AM", 40.2, 44.5},   {"AR", -34.6, -58.4},
    {"AT", 48.2, 16.4},   {"AU", -33.9, 151.2}, {"AZ", 40.4, 49.9},   {"BA", 43.9, 18.4},
    {"BE", 50.8, 4.4},    {"BG", 42.7, 23.3},   {"BR", -23.5, -46.6}, {"BY", 53.9, 27.6},
    {"CA", 43.7, -79.4},  {"CH", 47.4, 8.5},    {"CL", -33.4, -70.7}, {"CN", 31.2, 121.5},
    {"CO", 4.7, -74.1},   {"CY", 35.2, 33.4},   {"CZ", 50.1, 14.4},   {"DE", 50.1, 8.7},
    {"DK", 55.7, 12.6},   {"EE", 59.4, 24.7},   {"EG", 30.0, 31.2},   {"ES", 40.4, -3.7},
    {"FI", 60.2, 24.9},   {"FR", 48.9, 2.4},    {"GB", 51.5, -0.1},   {"GE", 41.7, 44.8},
    {"GR", 38.0, 23.7},   {"HK", 22.3, 114.2},  {"HR", 45.8, 16.0},   {"HU", 47.5, 19.0},
    {"ID", -6.2, 106.8},  {"IE", 53.3, -6.3},   {"IL", 32.1, 34.8},   {"IN", 19.1, 72.9},
    {"IS", 64.1, -21.9},  {"IT", 45.5, 9.2},    {"JP", 35.7, 139.7},  {"KG", 42.9, 74.6},
    {"KR", 37.6, 127.0},  {"KZ", 43.2, 76.9},   {"LT", 54.7, 25.3},   {"LU", 49.6, 6.1},
    {"LV", 56.9, 24.1},   {"MA", 33.6, -7.6},   {"MD", 47.0, 28.8},   {"ME", 42.4, 19.3},
    {"MK", 42.0, 21.4},   {"MN", 47.9, 106.9},  {"MT", 35.9, 14.5},   {"MX", 19.4, -99.1},
    {"MY", 3.1, 101.7},   {"NG", 6.5, 3.4},     {"NL", 52.4, 4.9},    {"NO", 59.9, 10.8},
    {"NZ", -36.8, 174.8}, {"PH", 14.6, 121.0},  {"PK", 24.9, 67.0},   {"PL", 52.2, 21.0},
    {"PT", 38.7, -9.1},   {"RO", 44.4, 26.1},   {"RS", 44.8, 20.5},   {"RU", 55.8, 37.6},
    {"SA", 24.7, 46.7},   {"SE", 59.3, 18.1},   {"SG", 1.35, 103.8},  {"SI", 46.1, 14.5},
    {"SK", 48.1, 17.1},   {"TH", 13.8, 100.5},  {"TJ", 38.6, 68.8},   {"TM", 37.9, 58.4},
    {"TR", 41.0, 29.0},   {"TW", 25.0, 121.6},  {"UA", 50.5, 30.5},   {"US", 40.7, -74.0},
    {"UZ", 41.3, 69.3},   {"VN", 10.8, 106.7},  {"ZA", -26.2, 28.0},
};
// Adding or removing a row means changing this number too. It counts rows, not distinct codes: a
// repeated code would pass here, and the map's emplace would keep the first of the two.
static_assert(std::size(kQuizCountryPoints) == 79);

// The map is filled once, on the first call, and a function-local static makes that initialisation
// thread-safe. It is never deleted, so the reference stays valid even while other statics are
// destroyed at exit.
const std::map<std::string, std::pair<double, double>, std::less<>>& quizCountryPoints() {
  static const auto* table = [] {
    auto* map = new std::map<std::string, std::pair<double, double>, std::less<>>();
    for (const auto& p : kQuizCountryPoints) map->emplace(p.code, std::make_pair(p.lat, p.lon));
    return map;
  }();
  return *table;
}

// -1 for the target country itself, the distance in km, or past every distance when unknown.
double quizDistanceKey(const std::string& target, const NopayQuizExit& exit) {
  // `target` must already be upper case, since only the exit's code is converted here. Comparing
  // codes before looking up distances also lets a country that is missing from the table match
  // itself.
  if (upperAscii(exit.country) == target) return -1.0;
  return nopayCountryDistanceKm(target, exit.country).value_or(kQuizUnknownDistance);
}

}  // namespace

// An unset field in `change` means "keep the answer", so this can replace values but cannot clear
// purpose, countryWanted or skippedAt once they are set.
NopayQuizAnswers nopayQuizCopyWith(const NopayQuizAnswers& answers,
                                   const NopayQuizAnswersChange& change) {
  NopayQuizAnswers out = answers;
  if (change.purpose) out.purpose = change.purpose;
  if (change.countryWanted) out.countryWanted = change.countryWanted;
  if (change.countryWantedName) out.countryWantedName = *change.countryWantedName;
  if (change.direct) out.direct = *change.direct;
  if (change.net) out.net = *change.net;
  if (change.entry) out.entry = *change.entry;
  if (change.skippedAt) out.skippedAt = change.skippedAt;
  return out;
}

// Country with "JP" gives "country:JP". Country without a code falls through to "foreign_any", the
// same as no purpose, and the code is written as stored, without changing its case.
std::string nopayPurposeWire(const NopayQuizAnswers& answers) {
  if (answers.purpose == NopayQuizPurpose::country && answers.countryWanted) {
    return "country:" + *answers.countryWanted;
  }
  if (answers.purpose == NopayQuizPurpose::speed) return "speed";
  return "foreign_any";
}

NopayOrderedJson nopayQuizAnswersJson(const NopayQuizAnswers& answers) {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["purpose"] = nopayPurposeWire(answers);
  // A country left over from an earlier answer is written as null once the purpose is something
  // else, so the two fields cannot contradict each other.
  out["country_wanted"] = answers.purpose == NopayQuizPurpose::country
                              ? nopayOrNull(answers.countryWanted)
                              : NopayOrderedJson(nullptr);
  out["ru_direct"] = nopayWire(answers.direct);
  out["net"] = nopayWire(answers.net);
  out["entry"] = nopayWire(answers.entry);
  // A quiz skipped at step 3 writes "q3", and one that was not skipped writes null.
  out["skipped_at"] = answers.skippedAt ? NopayOrderedJson("q" + std::to_string(*answers.skippedAt))
                                        : NopayOrderedJson(nullptr);
  return out;
}

// The empty check is needed because two unknown countries would otherwise compare equal and count
// as an entry at home.
bool nopayEntryHome(const NopayQuizStarted& started) {
  return !started.entryCountry.empty() &&
         upperAscii(started.entryCountry) == upperAscii(started.homeCountry);
}

std::optional<std::pair<double, double>> nopayCountryCentre(std::string_view code) {
  const auto& table = quizCountryPoints();
  auto it = table.find(upperAscii(code));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Great-circle distance by the haversine formula, or nothing when either code is not in the table.
// DE to NL, from 50.1, 8.7 to 52.4, 4.9, gives h of about 0.00083 and so about 368 km.
std::optional<double> nopayCountryDistanceKm(std::string_view codeA, std::string_view codeB) {
  auto a = nopayCountryCentre(codeA);
  auto b = nopayCountryCentre(codeB);
  if (!a || !b) return std::nullopt;
  constexpr double r = std::numbers::pi / 180.0;
  const double dLat = std::sin((b->first - a->first) * r / 2);
  const double dLon = std::sin((b->second - a->second) * r / 2);
  const double h = dLat * dLat + std::cos(a->first * r) * std::cos(b->first * r) * dLon * dLon;
  // For points on nearly opposite sides of the earth, rounding can push the root just above 1,
  // where asin returns NaN; a NaN key would break the ordering the sorts rely on.
  return kQuizEarthDiameterKm * std::asin(std::min(1.0, std::sqrt(h)));
}

// Speed sorts by ms alone, a named country by distance and then ms. Everything else, including a
// country purpose without a code, sorts by ms, with exits known to be open put first when the home
// country is RU.
std::vector<NopayQuizExit> nopayQuizOrder(const NopayQuizAnswers& answers,
                                          const NopayQuizMeasure& measure) {
  std::vector<NopayQuizExit> exits = measure.exits;
  // Stable throughout: exits equal in every key keep the measure's order, so the same answers
  // and measurement always make the same plan.
  auto byMs = [](const NopayQuizExit& a, const NopayQuizExit& b) { return a.ms < b.ms; };
  if (answers.purpose == NopayQuizPurpose::speed) {
    std::stable_sort(exits.begin(), exits.end(), byMs);
  } else if (answers.purpose == NopayQuizPurpose::country && answers.countryWanted) {
    const std::string target = upperAscii(*answers.countryWanted);
    std::vector<std::pair<double, NopayQuizExit>> keyed;
    // std::move is only a cast here. The exit is moved from inside emplace_back, after both
    // arguments are evaluated, so the key is still computed from an intact exit.
    for (auto& e : exits) keyed.emplace_back(quizDistanceKey(target, e), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      // Exits without a known distance share one key, so among themselves they are ordered by ms
      // at the end of the list.
      if (a.first != b.first) return a.first < b.first;
      return a.second.ms < b.second.ms;
    });
    exits.clear();
    for (auto& [key, e] : keyed) exits.push_back(std::move(e));
  } else if (upperAscii(measure.homeCountry) == "RU") {
    std::stable_sort(exits.begin(), exits.end(), [](const auto& a, const auto& b) {
      // An unknown ruOpen counts as not open. An open exit at 90 ms therefore comes before an
      // unknown one at 40 ms.
      const bool openA = a.ruOpen.value_or(false);
      const bool openB = b.ruOpen.value_or(false);
      if (openA != openB) return openA;
      return a.ms < b.ms;
    });
  } else {
    std::stable_sort(exits.begin(), exits.end(), byMs);
  }
  return exits;
}

// exits, exit and order all come from the same sorted list, so `exit` is its front and `order`
// holds its cids in the same sequence. With no measured exits, `exit` stays unset and the two
// lists are empty.
NopayB5Plan nopayPlanB5(const NopayQuizAnswers& answers, const NopayQuizMeasure& measure) {
  NopayB5Plan plan;
  plan.exits = nopayQuizOrder(answers, measure);
  if (!plan.exits.empty()) plan.exit = plan.exits.front();
  for (const auto& e : plan.exits) plan.order.push_back(e.cid);
  plan.pair = measure.pairAvailable && measure.pairs > 0;
  plan.pairOnly = plan.pair && !plan.exit;
  const bool byCountry = answers.purpose == NopayQuizPurpose::country;
  // Because a country purpose sorts by distance, a first exit outside the wanted country means no
  // measured exit lies in it. `wanted` then carries the display name, or the bare code when there
  // is no name.
  if (byCountry && answers.countryWanted && plan.exit &&
      upperAscii(plan.exit->country) != upperAscii(*answers.countryWanted)) {
    plan.wanted =
        answers.countryWantedName.empty() ? *answers.countryWanted : answers.countryWantedName;
  }
  if (plan.pair) {
    plan.pairExitCountry = measure.pairExitCountry;
    plan.pairExitName = measure.pairExitName;
  }
  // Copied only for a country purpose, so a country left from an earlier answer cannot steer
  // exitCountryFor after the user switched to another purpose.
  if (byCountry) {
    plan.countryWanted = answers.countryWanted;
    plan.countryWantedName = answers.countryWantedName;
  }
  return plan;
}

// A pair fixes the country itself. Otherwise the country the user named wins even when no exit was
// measured there, and the best exit's country is used only if the quiz was not skipped. With JP
// wanted and a KR exit on top, the result is JP.
std::optional<std::string> NopayB5Plan::exitCountryFor(bool withPair, bool skipped) const {
  if (withPair) {
    if (pairExitCountry.empty()) return std::nullopt;
    return upperAscii(pairExitCountry);
  }
  if (countryWanted && !countryWanted->empty()) return upperAscii(*countryWanted);
  if (!skipped && exit && !exit->country.empty()) return upperAscii(exit->country);
  return std::nullopt;
}

NopayPickPlan NopayB5Plan::pickPlan(const NopayQuizAnswers& answers, bool withPair,
                                    bool skipped) const {
  NopayPickPlan out;
  out.exitCountry = exitCountryFor(withPair, skipped);
  // Without a country the plan's own order stands. With one, the exits are sorted again by
  // distance from it, so speed results NL 30 ms, US 90 ms, DE 95 ms become NL, DE, US: only the
  // first place still reflects the delay.
  if (!out.exitCountry) {
    out.preferredCids = order;
  } else {
    for (const auto& e : nopayNearestFirst(*out.exitCountry, exits)) {
      out.preferredCids.push_back(e.cid);
    }
  }
  out.quiz = nopayQuizAnswersJson(answers);
  // A skipped question leaves localDirect as NopayPickPlan initialises it, so that it is not
  // recorded as an explicit yes or no.
  switch (answers.direct) {
    case NopayQuizDirect::yes:
      out.localDirect = true;
      break;
    case NopayQuizDirect::no:
      out.localDirect = false;
      break;
    case NopayQuizDirect::skipped:
      break;
  }
  // These branches follow the precedence of exitCountryFor, so that the name belongs to the
  // country chosen above; changing the order in one place means changing it in the other.
  if (out.exitCountry) {
    if (withPair) {
      out.exitName = pairExitName;
    } else if (countryWanted && !countryWanted->empty()) {
      out.exitName = countryWantedName;
    } else if (exit) {
      out.exitName = exit->countryName;
    }
  }
  out.pairFirst = withPair;
  return out;
}

// With no measure there are no exits to prefer, but a country the user already named still reaches
// the plan. Passing skipped as true keeps the top exit's country from being set as if the user had
// chosen it.
NopayPickPlan nopaySkipPlan(const NopayQuizAnswers& answers,
                            const std::optional<NopayQuizMeasure>& measure) {
  return nopayPlanB5(answers, measure.value_or(NopayQuizMeasure{}))
      .pickPlan(answers, false, /*skipped=*/true);
}

// An entry question that applied but was not reached becomes skipped, while an answer already
// given is kept. When askEntry is false the entry stays notAsked, which keeps the two cases apart
// in the answers.
NopayQuizAnswers nopaySkippedAnswers(const NopayQuizAnswers& answers, int64_t step, bool askEntry) {
  NopayQuizAnswersChange change;
  change.skippedAt = step;
  if (askEntry && answers.entry == NopayQuizEntry::notAsked) change.entry = NopayQuizEntry::skipped;
  return nopayQuizCopyWith(answers, change);
}

// Unlike nopayQuizOrder, ms plays no part: exits at equal distance keep the order they came in,
// which for pickPlan is the plan's order.
std::vector<NopayQuizExit> nopayNearestFirst(std::string_view country,
                                             const std::vector<NopayQuizExit>& exits) {
  const std::string target = upperAscii(country);
  std::vector<std::pair<double, NopayQuizExit>> keyed;
  for (const auto& e : exits) keyed.emplace_back(quizDistanceKey(target, e), e);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NopayQuizExit> out;
  for (auto& [key, e] : keyed) out.push_back(std::move(e));
  return out;
}

// Returns nothing only for an empty list. Otherwise it tries the country itself, then the nearest
// exit with a known distance, then the lowest ms. In the first step the earliest match in the list
// wins, not the fastest.
std::optional<NopayQuizExit> nopayTestExitFor(std::string_view country,
                                              const std::vector<NopayQuizExit>& exits) {
  if (exits.empty()) return std::nullopt;
  const std::string target = upperAscii(country);
  for (const auto& e : exits) {
    if (upperAscii(e.country) == target) return e;
  }
  // `best` points into the caller's vector, which is not changed during the call, and the exit is
  // copied on return.
  const NopayQuizExit* best = nullptr;
  double bestKm = 0;
  for (const auto& e : exits) {
    auto km = nopayCountryDistanceKm(target, e.country);
    if (!km) continue;
    // Two exits in one country have exactly the same distance, since it is measured between
    // countries, so ms decides between them.
    if (!best || *km < bestKm || (*km == bestKm && e.ms < best->ms)) {
      best = &e;
      bestKm = *km;
    }
  }
  if (best) return *best;
  // Reached only when no distance was known, so `best` starts out null. The list is not empty
  // here, so the first pass sets it and the dereference below is valid; equal ms keeps the earlier
  // exit.
  for (const auto& e : exits) {
    if (!best || e.ms < best->ms) best = &e;
  }
  return *best;
}

}  // namespace quelvo
