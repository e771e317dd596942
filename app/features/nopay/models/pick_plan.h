#pragma once
// The pick plan a start answer hands the client: the single candidates, the entries of pair
// routes with their ranked exits, how candidates are probed and the budgets within which a route
// must be found. Also the records the picker shares with its callers: the plan a caller makes
// from the user's answers, what the picker measured, and one place the trial can move its exit
// to.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

// A duration from a server value. The value itself stays as read, but a duration below 1 ms
// would read as "no limit" to the network layers, so it is raised to 1 ms.
std::chrono::milliseconds nopayBoundedMs(int64_t ms);

// What a single candidate and the entry of a pair route both are: a host to reach and the place
// it shows, in their order on the wire.
struct NopayCandidateHost {
  std::string cid;
  std::string label;
  std::string host;
  int64_t port = 22;
  std::string country;
  std::string countryName;
  std::string cityName;
  std::string region;
  std::optional<int64_t> rttHintMs;

  // Fails on a missing "cid" or "host".
  void readHostFields(const NopayJson& map);
  void writeHostFields(NopayOrderedJson& out) const;
  bool operator==(const NopayCandidateHost&) const = default;
};

struct Candidate : NopayCandidateHost {
  std::optional<bool> ruOpen;
  std::optional<std::string> probeUrl;

  // Fails on a missing "cid" or "host".
  static Candidate fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const Candidate&) const = default;
};

struct ExitOption {
  std::string xid;
  int64_t rank = 0;
  std::string country;
  std::string countryName;
  std::optional<int64_t> pingMs;
  std::optional<bool> ruOpen;

  // Fails on a missing "xid" or a "rank" that is not a number.
  static ExitOption fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const ExitOption&) const = default;
};

struct EntryCandidate : NopayCandidateHost {
  std::vector<ExitOption> exits;  // by rank, lowest first

  static EntryCandidate fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  std::optional<ExitOption> exitByRank(int64_t rank) const;
  bool operator==(const EntryCandidate&) const = default;
};

struct NopayProbeSpec {
  int64_t port = 22;
  int64_t timeoutMs = 2000;
  int64_t tries = 2;
  int64_t enough = 3;
  int64_t graceMs = 650;

  static NopayProbeSpec fromJson(const NopayJson& map);
  std::chrono::milliseconds timeout() const { return nopayBoundedMs(timeoutMs); }
  std::chrono::milliseconds grace() const { return nopayBoundedMs(graceMs); }
  NopayProbeSpec copyWith(int64_t newTimeoutMs) const;
  bool operator==(const NopayProbeSpec&) const = default;
};

struct NopayPickBudgets {
  NopayProbeSpec probe;
  int64_t connectTimeoutSingleMs = 2000;
  int64_t connectTimeoutPairMs = 4000;
  int64_t tunnelTimeoutSingleMs = 6000;
  int64_t tunnelTimeoutPairMs = 8000;
  int64_t budgetS = 45;
  int64_t singleBudgetS = 15;
  int64_t pairBudgetS = 25;
  int64_t setupBudgetS = 6;
  int64_t checkTimeoutMs = 3000;
  std::optional<int64_t> checkTimeoutPairMs;
  int64_t switchTimeoutMs = 2000;

  // Never fails: a member of the wrong type takes its default.
  static NopayPickBudgets fromJson(const NopayJson& map);

  std::chrono::milliseconds budget() const;
  std::chrono::milliseconds singleBudget() const;
  std::chrono::milliseconds pairBudget() const;
  std::chrono::milliseconds connectTimeout(NopayMode mode) const;
  std::chrono::milliseconds tunnelTimeout(NopayMode mode) const;
  std::chrono::milliseconds checkTimeout() const;
  // Pairs: "check_timeout_pair_ms" when given, else the larger of the check time-out and 5 s.
  std::chrono::milliseconds checkTimeoutFor(NopayMode mode) const;
  std::chrono::milliseconds switchTimeout() const;
  bool operator==(const NopayPickBudgets&) const = default;
};

// What the picker measured before it asks its caller for a plan.
struct NopayPickMeasurement {
  std::vector<Candidate> singles;  // that answered the probe, in try order
  std::vector<EntryCandidate> entries;
  std::map<std::string, int64_t> msByCid;  // every probe result, answered or not
};

// The plan a caller makes from the user's answers; the picker reads it.
struct NopayPickPlan {
  std::vector<std::string> preferredCids;
  std::optional<bool> pairFirst;
  std::optional<NopayOrderedJson> quiz;  // sent unchanged as "quiz"
  std::optional<bool> localDirect;       // sent as "local_direct"
  std::optional<std::string> exitCountry;
  std::string exitName;  // display name of the exit country, empty when none

  // The listed singles first, in the plan's order; the rest after them in their given order.
  std::vector<Candidate> order(const std::vector<Candidate>& singles) const;
  // The exit country trimmed and upper-cased; an empty one is none.
  std::optional<std::string> wantedExitCountry() const;
};

// One place the trial can move its exit to.
struct NopayLocationOption {
  std::string id;
  std::string country;
  std::string countryName;
  std::string cityName;
  bool recommended = false;
  bool ruOpen = false;
  bool current = false;
  std::optional<int64_t> rank;
  std::string label;
  std::string region;
  std::optional<std::string> probeUrl;
  bool operator==(const NopayLocationOption&) const = default;
};

}  // namespace quelvo
