#pragma once
// The server's verdict on a service's connection (`ConnectionHealth`) and the last fix it knows of,
// with the enumerations the autofix records share.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace quelvo {

enum class AutofixStatus { running, ready, applying, applied, failed, noSolution, unknown };
enum class AutofixKind {
  protocol,
  changeIp,
  changeLocation,
  redeploy,
  splitExisting,
  splitBuy,
  splitTrial,
  device,
  none
};
enum class ConnectionHealthReason {
  tunnelDead,
  connectFailed,
  closedFromRu,
  kestrixRefused,
  unknown
};

// Wire names; any other text parses to the catch-all member.
std::string_view wireName(AutofixStatus status);
std::string_view wireName(AutofixKind kind);
std::string_view wireName(ConnectionHealthReason reason);
AutofixStatus parseAutofixStatus(std::string_view text);
AutofixKind parseAutofixKind(std::string_view text);
ConnectionHealthReason parseConnectionHealthReason(std::string_view text);
// In logs: the type, a dot and the member ("AutofixStatus.noSolution").
std::string logName(AutofixStatus status);
std::string logName(AutofixKind kind);
std::string logName(ConnectionHealthReason reason);
bool isSplitKind(AutofixKind kind);

struct AutofixLastFix {
  std::string fixId;
  AutofixStatus status = AutofixStatus::unknown;
  AutofixKind kind = AutofixKind::none;
  std::optional<std::chrono::system_clock::time_point> at;

  // None unless an object with a non-blank "fix_id".
  static std::optional<AutofixLastFix> fromJson(const RecordJson& value);
  RecordJson toJson() const;
  bool operator==(const AutofixLastFix&) const = default;
};

struct ConnectionHealth {
  bool needsFix = false;
  ConnectionHealthReason reason = ConnectionHealthReason::unknown;
  int64_t failures = 0;
  std::optional<std::chrono::system_clock::time_point> lastFailureAt;
  std::optional<AutofixLastFix> lastFix;

  // None when the value is not an object.
  static std::optional<ConnectionHealth> fromJson(const RecordJson& value);
  RecordJson toJson() const;
  bool operator==(const ConnectionHealth&) const = default;
};

}  // namespace quelvo
