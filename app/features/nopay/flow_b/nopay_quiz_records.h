/*
 * Holds plain value types with no behaviour of their own: enums for the answers and structs for
 * the exits, the start and the measurement. Each struct compares by value over all its fields, and
 * vectors of exits compare in order, so the same exits sorted differently make unequal records.
 */
#pragma once
// The quiz's records as the B/C live model fills them and the quiz page reads them. The plan
// logic over them lives beside the quiz page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

enum class NopayQuizPurpose { foreignAny, country, speed };
enum class NopayQuizDirect { yes, no, skipped };
enum class NopayQuizEntry { yes, no, skipped, notAsked };
enum class NopayQuizNet { mobile, wifi, both, skipped };

struct NopayQuizAnswers {
  std::optional<NopayQuizPurpose> purpose;
  std::optional<std::string> countryWanted;
  std::string countryWantedName;
  // A fresh record already counts as skipped here and for `net`, while `entry` starts as notAsked,
  // so an untouched quiz differs from one where the entry question was skipped.
  NopayQuizDirect direct = NopayQuizDirect::skipped;
  NopayQuizNet net = NopayQuizNet::skipped;
  NopayQuizEntry entry = NopayQuizEntry::notAsked;
  std::optional<int64_t> skippedAt;
  bool operator==(const NopayQuizAnswers&) const = default;
};

struct NopayQuizExit {
  std::string cid;
  std::string country;
  std::string countryName;
  int64_t ms = 0;
  // Three states: absent is distinct from false, so test has_value() before reading a no.
  std::optional<bool> ruOpen;
  bool operator==(const NopayQuizExit&) const = default;
};

struct NopayQuizStarted {
  std::string homeCountry;
  std::string homeCountryName;
  std::string directCountry;
  std::string directCountryName;
  std::string network;
  int64_t minutes = 15;
  std::vector<NopayQuizExit> exits;
  std::string entryCountry;
  std::string entryCountryName;
  std::string entryCity;
  bool operator==(const NopayQuizStarted&) const = default;
};

struct NopayQuizMeasure {
  std::vector<NopayQuizExit> exits;
  int64_t pairs = 0;
  bool pairAvailable = false;
  std::string homeCountry;
  std::string pairExitName;
  std::string pairExitCountry;
  bool operator==(const NopayQuizMeasure&) const = default;
};

struct NopayQuizCountry {
  std::string code;  // two upper-case letters
  std::string name;
  std::vector<std::string> cities;
  bool operator==(const NopayQuizCountry&) const = default;
};

}  // namespace quelvo
