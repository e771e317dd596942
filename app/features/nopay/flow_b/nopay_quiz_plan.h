#pragma once
// The quiz's pure logic: the answers' wire form, the order in which the exits are tried, the
// result screen's plan and the pick plan it hands the picker. No input or output, no clock; the
// country distances come from a built-in table of each country's main city.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/pick_plan.h"

namespace quelvo {

// The answers' wire names, read with nopayWire().
template <>
struct NopayWire<NopayQuizPurpose> {
  static constexpr WireNameTable<NopayQuizPurpose, 3> kNames{{
      {NopayQuizPurpose::country, "country"},
      {NopayQuizPurpose::speed, "speed"},
      {NopayQuizPurpose::foreignAny, "foreign_any"},
  }};
};
template <>
struct NopayWire<NopayQuizDirect> {
  static constexpr WireNameTable<NopayQuizDirect, 3> kNames{{
      {NopayQuizDirect::yes, "yes"},
      {NopayQuizDirect::no, "no"},
      {NopayQuizDirect::skipped, "skipped"},
  }};
};
template <>
struct NopayWire<NopayQuizEntry> {
  static constexpr WireNameTable<NopayQuizEntry, 4> kNames{{
      {NopayQuizEntry::yes, "yes"},
      {NopayQuizEntry::no, "no"},
      {NopayQuizEntry::skipped, "skipped"},
      {NopayQuizEntry::notAsked, "not_asked"},
  }};
};
template <>
struct NopayWire<NopayQuizNet> {
  static constexpr WireNameTable<NopayQuizNet, 4> kNames{{
      {NopayQuizNet::mobile, "mobile"},
      {NopayQuizNet::wifi, "wifi"},
      {NopayQuizNet::both, "both"},
      {NopayQuizNet::skipped, "skipped"},
  }};
};

// The fields to replace; an absent one keeps the old value, so no field can be cleared here.
struct NopayQuizAnswersChange {
  std::optional<NopayQuizPurpose> purpose;
  std::optional<std::string> countryWanted;
  std::optional<std::string> countryWantedName;
  std::optional<NopayQuizDirect> direct;
  std::optional<NopayQuizNet> net;
  std::optional<NopayQuizEntry> entry;
  std::optional<int64_t> skippedAt;
};
NopayQuizAnswers nopayQuizCopyWith(const NopayQuizAnswers& answers,
                                   const NopayQuizAnswersChange& change);

// "country:<code>" only with a code, "speed", else "foreign_any".
std::string nopayPurposeWire(const NopayQuizAnswers& answers);
// Keys in a fixed order, nulls written: the "quiz" object of the connect request.
NopayOrderedJson nopayQuizAnswersJson(const NopayQuizAnswers& answers);

// The pair's entry lies in the user's own country.
bool nopayEntryHome(const NopayQuizStarted& started);

struct NopayB5Plan {
  std::optional<NopayQuizExit> exit;
  bool pair = false;
  bool pairOnly = false;
  std::optional<std::string> wanted;
  std::vector<std::string> order;
  std::vector<NopayQuizExit> exits;
  std::string pairExitCountry;
  std::string pairExitName;
  std::optional<std::string> countryWanted;
  std::string countryWantedName;

  // Upper-case code of the country the trial aims its exit at, or none.
  std::optional<std::string> exitCountryFor(bool withPair, bool skipped) const;
  NopayPickPlan pickPlan(const NopayQuizAnswers& answers, bool withPair,
                         bool skipped = false) const;
};

std::vector<NopayQuizExit> nopayQuizOrder(const NopayQuizAnswers& answers,
                                          const NopayQuizMeasure& measure);
NopayB5Plan nopayPlanB5(const NopayQuizAnswers& answers, const NopayQuizMeasure& measure);
// A quiz that was skipped or never ran: never a pair.
NopayPickPlan nopaySkipPlan(const NopayQuizAnswers& answers,
                            const std::optional<NopayQuizMeasure>& measure);
NopayQuizAnswers nopaySkippedAnswers(const NopayQuizAnswers& answers, int64_t step, bool askEntry);

// Nearest first from `country`; ties keep the given order.
std::vector<NopayQuizExit> nopayNearestFirst(std::string_view country,
                                             const std::vector<NopayQuizExit>& exits);
// The exit a test of `country` would use: one in that country, else the nearest, else the
// fastest; none without exits.
std::optional<NopayQuizExit> nopayTestExitFor(std::string_view country,
                                              const std::vector<NopayQuizExit>& exits);
std::optional<double> nopayCountryDistanceKm(std::string_view codeA, std::string_view codeB);
// (latitude, longitude) in degrees of the country's main city.
std::optional<std::pair<double, double>> nopayCountryCentre(std::string_view code);

}  // namespace quelvo
