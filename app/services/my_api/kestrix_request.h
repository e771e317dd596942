#pragma once
// The records of the premium protocol's enrolment requests (KestrixApi::kestrixRequest).
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/api_hooks.h"

namespace quelvo {

inline constexpr const char* kKestrixRequestSuperseded = "KESTRIX request superseded";
inline constexpr const char* kKestrixActionError = "KESTRIX action";
inline constexpr const char* kKestrixResponseError = "KESTRIX response";
inline constexpr int kKestrixRequestTries = 3;
inline constexpr auto kKestrixRetryPauseStep = std::chrono::milliseconds(250);
inline constexpr auto kKestrixChallengeSendTimeout = std::chrono::seconds(5);
inline constexpr auto kKestrixChallengeReceiveTimeout = std::chrono::seconds(8);
inline constexpr auto kKestrixEnrollSendTimeout = std::chrono::seconds(10);
inline constexpr auto kKestrixEnrollReceiveTimeout = std::chrono::seconds(115);
inline constexpr auto kKestrixFirstRefreshPause = std::chrono::seconds(1);
inline constexpr auto kKestrixSecondRefreshPause = std::chrono::seconds(3);

struct KestrixOwnedWireReply {
  nlohmann::json data;  // the reply's "data" object
  std::optional<nlohmann::json> nativeStartAuthority;
};

// A token refresh for a premium request was refused (or stayed unreachable).
class SessionRefreshFailed : public std::runtime_error {
 public:
  explicit SessionRefreshFailed(TokenRefreshOutcome outcome);
  TokenRefreshOutcome outcome;
};

// The last reply was no success object with "data"; `source` says what came instead.
class KestrixResponseFormatError : public std::runtime_error {
 public:
  explicit KestrixResponseFormatError(std::string source)
      : std::runtime_error(kKestrixResponseError), source(std::move(source)) {}
  std::string source;
};

// What a premium request answers at the boundary: the reply's data, or why there is none.
struct KestrixRequestResult {
  std::optional<nlohmann::json> data;
  // "Account request superseded", "KESTRIX request superseded", "KESTRIX action",
  // "KESTRIX response", "SessionRefreshFailed(<outcome>)" or the transport error's text.
  std::string failure;
  std::string source;                             // for "KESTRIX response"
  std::optional<TokenRefreshOutcome> refresh;     // for a refused refresh
  std::optional<HttpClientError> transportError;  // for a transport error
  bool isSuccess() const { return data.has_value(); }
};

// What an accepted enrolment tells its neighbours; an empty function is skipped.
struct KestrixEnrolmentHooks {
  // KestrixAttemptFacts::rememberEnrolled.
  std::function<void(const std::string& serviceId, const nlohmann::json& data)> rememberEnrolled;
  // KestrixVPNProtocol::recordEntryCandidates.
  std::function<void(const std::string& serviceId, const nlohmann::json& candidates)>
      recordEntryCandidates;
  // SplitExitNotice::parseHeader.
  std::function<std::vector<std::string>(const std::string& header)> parseSplitExitHeader;
  // SplitExitNotice::report.
  std::function<void(const std::string& serviceId, const std::vector<std::string>& exitIds)>
      reportSplitExits;
};

}  // namespace quelvo
