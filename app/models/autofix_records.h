#pragma once
// The records of a fix attempt the backend runs: its start, each poll with the checks and the
// proposed solutions, and the answer to applying one. Every reader takes any JSON value and never
// throws; malformed parts read as none, empty or default.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/autofix.h"
#include "models/record_json.h"

namespace quelvo {

enum class AutofixStepKey { node, russia, internet, devices, solution };
enum class AutofixStepState { pending, running, ok, warn, fail, skipped };
enum class AutofixReason {
  deviceSignin,
  deviceExtension,
  deviceAppLocation,
  deviceBusy,
  devicePermission,
  deviceKey,
  verifyConnection,
  protocolBlocked,
  addressBlocked,
  locationBlocked,
  nodeBroken,
  staleConfig,
  foreignThrottled,
  kestrixFiltered,
  unknown
};
enum class AutofixNext { reconnect, localProtocol, checkout, localDevice, none };

std::string_view wireName(AutofixReason reason);
std::string_view wireName(AutofixNext next);
AutofixReason parseAutofixReason(std::string_view text);
AutofixNext parseAutofixNext(std::string_view text);

struct AutofixProbe {
  std::string name;
  bool ok = false;

  // The objects of an array, named by `nameKey`; nameless ones are skipped.
  static std::vector<AutofixProbe> listOf(const RecordJson* value, std::string_view nameKey);
};

struct AutofixStep {
  AutofixStepKey key = AutofixStepKey::node;
  AutofixStepState state = AutofixStepState::pending;
  std::vector<AutofixProbe> cities;
  std::vector<AutofixProbe> sites;
  std::vector<AutofixProbe> protocols;

  // None for an unknown key.
  static std::optional<AutofixStep> fromJson(const RecordJson& value);
};

struct AutofixPlace {
  std::string region;
  std::string city;
  std::string country;  // upper-cased
  std::optional<int64_t> rttMs;
  std::string serviceId;
  std::vector<std::pair<std::string, std::string>> cityNames;  // language code, name

  // None without a region and a city.
  static std::optional<AutofixPlace> fromJson(const RecordJson* value);
};

// A fix's purchase; a split fix that names none buys the "RU" package for one month.
struct AutofixPurchase {
  std::string packageId = "RU";
  std::string period = "month";
  int64_t term = 1;
  std::string price;
  std::string currency;  // upper-cased

  // None without a "package_id".
  static std::optional<AutofixPurchase> fromJson(const RecordJson* value);
  // The price as a number, "," read as "."; none when it is no plain decimal.
  std::optional<double> amount() const;
};

struct AutofixSolution {
  AutofixKind kind = AutofixKind::none;
  // The attempt the solution belongs to, and the services its split places name.
  std::optional<std::string> fixId;
  std::optional<std::string> exitServiceId;
  std::optional<std::string> entryServiceId;
  AutofixReason reason = AutofixReason::unknown;
  std::vector<std::string> tested;
  bool samePrice = true;
  std::string protocol;
  std::optional<AutofixPlace> target;
  std::optional<AutofixPlace> entry;
  std::optional<AutofixPlace> exit;
  std::optional<AutofixPurchase> purchase;
  bool disruptive = false;
  bool recommended = false;
  // 0 for the main solution, i + 1 for alternative i, -1 for one made on the device.
  int64_t index = 0;

  static std::optional<AutofixSolution> fromJson(const RecordJson& value, int64_t index);
};

struct AutofixStarted {
  std::string fixId;
  AutofixStatus status = AutofixStatus::unknown;

  static std::optional<AutofixStarted> fromJson(const RecordJson& value);
};

struct AutofixState {
  std::string fixId;
  std::string serviceId;
  AutofixStatus status = AutofixStatus::unknown;
  std::vector<AutofixStep> steps;
  std::optional<AutofixSolution> solution;
  std::vector<AutofixSolution> alternatives;
  bool escalated = false;
  bool nodeSettling = false;
  bool allOk = false;
  std::optional<std::string> error;

  // Read, then passed once through prioritizeRoutePreservingSolutions.
  static std::optional<AutofixState> fromJson(const RecordJson& value);
  const AutofixStep* step(AutofixStepKey key) const;
  // A split solution that keeps the current route first when the server's idea would change it.
  AutofixState prioritizeRoutePreservingSolutions(
      const std::optional<AutofixSolution>& synthesizedSplit = std::nullopt) const;
};

struct AutofixApplyResult {
  AutofixNext next = AutofixNext::none;

  static std::optional<AutofixApplyResult> fromJson(const RecordJson& value);
};

}  // namespace quelvo
