#pragma once
// How a trial API call fails: one record with a code from a closed list, the HTTP status, the
// server's wait hint and texts. The code carries a fixed advice that callers act on. The
// transport and the readers raise the two lower exceptions it is made from.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/models/nopay_json.h"

namespace quelvo {

enum class NopayErrorCode {
  offerStale,
  badRequest,
  unauthorized,
  contractMismatch,
  disabled,
  country,
  platform,
  minBuild,
  used,
  busy,
  ipLimit,
  attemptsExhausted,
  hasService,
  keyChanged,
  hosting,
  rateLimited,
  wrongState,
  expired,
  leaseLapsed,
  candidateUnknown,
  candidateUnavailable,
  budget,
  switchLimit,
  revoked,
  serverError,
  // Made by this client only, never read from the wire.
  network,
  timeout,
  doorPinMismatch,
  badResponse,
  unknown,
};

template <>
struct NopayWire<NopayErrorCode> {
  static constexpr std::array<std::pair<NopayErrorCode, std::string_view>, 30> kNames{{
      {NopayErrorCode::offerStale, "offer_stale"},
      {NopayErrorCode::badRequest, "bad_request"},
      {NopayErrorCode::unauthorized, "unauthorized"},
      {NopayErrorCode::contractMismatch, "contract_mismatch"},
      {NopayErrorCode::disabled, "disabled"},
      {NopayErrorCode::country, "country"},
      {NopayErrorCode::platform, "platform"},
      {NopayErrorCode::minBuild, "min_build"},
      {NopayErrorCode::used, "used"},
      {NopayErrorCode::busy, "busy"},
      {NopayErrorCode::ipLimit, "ip_limit"},
      {NopayErrorCode::attemptsExhausted, "attempts_exhausted"},
      {NopayErrorCode::hasService, "has_service"},
      {NopayErrorCode::keyChanged, "key_changed"},
      {NopayErrorCode::hosting, "hosting"},
      {NopayErrorCode::rateLimited, "rate_limited"},
      {NopayErrorCode::wrongState, "wrong_state"},
      {NopayErrorCode::expired, "expired"},
      {NopayErrorCode::leaseLapsed, "lease_lapsed"},
      {NopayErrorCode::candidateUnknown, "candidate_unknown"},
      {NopayErrorCode::candidateUnavailable, "candidate_unavailable"},
      {NopayErrorCode::budget, "budget"},
      {NopayErrorCode::switchLimit, "switch_limit"},
      {NopayErrorCode::revoked, "revoked"},
      {NopayErrorCode::serverError, "server_error"},
      {NopayErrorCode::network, "network"},
      {NopayErrorCode::timeout, "timeout"},
      {NopayErrorCode::doorPinMismatch, "door_pin_mismatch"},
      {NopayErrorCode::badResponse, "bad_response"},
      {NopayErrorCode::unknown, "unknown"},
  }};
};

enum class NopayErrorAction {
  refreshOfferAndRetry,
  showCannotConnect,
  forgetTrial,
  hideCard,
  showUsed,
  showBusy,
  showIpLimit,
  showAttemptsExhausted,
  stopForExistingService,
  showHosting,
  backoffRetry,
  fetchStatus,
  reconnectInBudget,
  nextCandidate,
  showPickFailed,
  disableSwitch,
  showEndRevoked,
  retryOnceThenFail,
  showOffline,
  rejectDoor,
};

bool isClientSide(NopayErrorCode code);
// The server code of the text; no text, an unknown one and a client-side name give `unknown`.
NopayErrorCode nopayErrorCodeFromWire(const std::optional<std::string>& text);
NopayErrorAction nopayErrorAction(NopayErrorCode code);

// Response headers as the transport hands them: names lower case, repeats joined with ", ".
using NopayHeaders = std::map<std::string, std::string>;

class NopayError : public std::exception {
 public:
  NopayError(NopayErrorCode code, std::optional<int> httpStatus = std::nullopt,
             std::optional<int64_t> retryAfterSeconds = std::nullopt,
             std::optional<std::string> detail = std::nullopt,
             std::optional<std::string> message = std::nullopt,
             std::optional<std::string> accountHint = std::nullopt,
             std::optional<std::string> accountHintKind = std::nullopt);

  // From a non-success answer; never fails. A body that is not an object holds nothing.
  static NopayError fromResponse(const NopayJson& body, const NopayHeaders& headers, int status);

  NopayErrorCode code() const { return code_; }
  std::optional<int> httpStatus() const { return httpStatus_; }
  std::optional<int64_t> retryAfterSeconds() const { return retryAfterSeconds_; }
  const std::optional<std::string>& detail() const { return detail_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& accountHint() const { return accountHint_; }
  const std::optional<std::string>& accountHintKind() const { return accountHintKind_; }

  NopayErrorAction action() const { return nopayErrorAction(code_); }
  // The server's wait when not negative; otherwise 60 s for a busy answer; otherwise none.
  std::optional<std::chrono::seconds> retryAfter() const;
  // A refused route switch that may be tried again later.
  bool isSwitchTooSoon() const;

  // "NopayError(busy 429 other_account)".
  std::string toString() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  NopayErrorCode code_;
  std::optional<int> httpStatus_;
  std::optional<int64_t> retryAfterSeconds_;
  std::optional<std::string> detail_;
  std::optional<std::string> message_;
  std::optional<std::string> accountHint_;
  std::optional<std::string> accountHintKind_;
  std::string text_;
};

enum class NopayTransportKind { timeout, dns, tls, pin, refused, other };

template <>
struct NopayWire<NopayTransportKind> {
  static constexpr std::array<std::pair<NopayTransportKind, std::string_view>, 6> kNames{{
      {NopayTransportKind::timeout, "timeout"},
      {NopayTransportKind::dns, "dns"},
      {NopayTransportKind::tls, "tls"},
      {NopayTransportKind::pin, "pin"},
      {NopayTransportKind::refused, "refused"},
      {NopayTransportKind::other, "other"},
  }};
};

// A request that got no answer. `detail` is "cancel" for a cancelled request, else empty.
class NopayTransportException : public std::runtime_error {
 public:
  explicit NopayTransportException(NopayTransportKind kind, std::string detail = {})
      : std::runtime_error("NopayTransportException(" + std::string(nopayWire(kind)) + " " +
                           detail + ")"),
        kind_(kind),
        detail_(std::move(detail)) {}
  NopayTransportKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }

 private:
  NopayTransportKind kind_;
  std::string detail_;
};

}  // namespace quelvo
