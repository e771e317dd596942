#include "features/nopay/models/nopay_error.h"

#include <limits>

#include "localization/ascii_trim.h"

namespace quelvo {

namespace {

// "retry-after" as a decimal integer (blanks around it allowed); an HTTP date gives none.
std::optional<int64_t> nopayErrorHeaderSeconds(const NopayHeaders& headers) {
  const auto it = headers.find("retry-after");
  if (it == headers.end()) return std::nullopt;
  const std::string trimmed = trimAscii(it->second);
  std::string_view s = trimmed;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::string nopayErrorText(NopayErrorCode code, const std::optional<int>& status,
                           const std::optional<std::string>& detail) {
  std::string text = "NopayError(" + std::string(nopayWire(code));
  if (status) text += " " + std::to_string(*status);
  if (detail) text += " " + *detail;
  return text + ")";
}

}  // namespace

bool isClientSide(NopayErrorCode code) {
  switch (code) {
    case NopayErrorCode::network:
    case NopayErrorCode::timeout:
    case NopayErrorCode::doorPinMismatch:
    case NopayErrorCode::badResponse:
    case NopayErrorCode::unknown:
      return true;
    default:
      return false;
  }
}

NopayErrorCode nopayErrorCodeFromWire(const std::optional<std::string>& text) {
  const auto code = nopayMatchWire<NopayErrorCode>(text);
  if (!code || isClientSide(*code)) return NopayErrorCode::unknown;
  return *code;
}

NopayErrorAction nopayErrorAction(NopayErrorCode code) {
  using C = NopayErrorCode;
  using A = NopayErrorAction;
  switch (code) {
    case C::offerStale:
      return A::refreshOfferAndRetry;
    case C::badRequest:
    case C::keyChanged:
    case C::candidateUnknown:
    case C::badResponse:
    case C::unknown:
      return A::showCannotConnect;
    case C::unauthorized:
      return A::forgetTrial;
    case C::contractMismatch:
    case C::disabled:
    case C::country:
    case C::platform:
    case C::minBuild:
      return A::hideCard;
    case C::used:
      return A::showUsed;
    case C::busy:
      return A::showBusy;
    case C::ipLimit:
      return A::showIpLimit;
    case C::attemptsExhausted:
      return A::showAttemptsExhausted;
    case C::hasService:
      return A::stopForExistingService;
    case C::hosting:
      return A::showHosting;
    case C::rateLimited:
      return A::backoffRetry;
    case C::wrongState:
    case C::expired:
      return A::fetchStatus;
    case C::leaseLapsed:
      return A::reconnectInBudget;
    case C::candidateUnavailable:
      return A::nextCandidate;
    case C::budget:
      return A::showPickFailed;
    case C::switchLimit:
      return A::disableSwitch;
    case C::revoked:
      return A::showEndRevoked;
    case C::serverError:
      return A::retryOnceThenFail;
    case C::network:
    case C::timeout:
      return A::showOffline;
    case C::doorPinMismatch:
      return A::rejectDoor;
  }
  return A::showCannotConnect;
}

NopayError::NopayError(NopayErrorCode code, std::optional<int> httpStatus,
                       std::optional<int64_t> retryAfterSeconds, std::optional<std::string> detail,
                       std::optional<std::string> message, std::optional<std::string> accountHint,
                       std::optional<std::string> accountHintKind)
    : code_(code),
      httpStatus_(httpStatus),
      retryAfterSeconds_(retryAfterSeconds),
      detail_(std::move(detail)),
      message_(std::move(message)),
      accountHint_(std::move(accountHint)),
      accountHintKind_(std::move(accountHintKind)),
      text_(nopayErrorText(code_, httpStatus_, detail_)) {}

NopayError NopayError::fromResponse(const NopayJson& body, const NopayHeaders& headers,
                                    int status) {
  std::optional<std::string> wire, hint, hintKind, detail, message;
  std::optional<int64_t> wait;
  if (body.is_object()) {
    wire = jString(body, "error_code");
    hint = jString(body, "account_hint");
    hintKind = jString(body, "account_hint_kind");
    detail = jString(body, "detail");
    message = jString(body, "message");
    wait = jInt(body, "retry_after_seconds");
    if (const auto data = jObject(body, "data")) {
      if (!detail) detail = jString(*data, "detail");
      if (!wait) wait = jInt(*data, "retry_after_seconds");
    }
  }
  if (!wait) wait = nopayErrorHeaderSeconds(headers);
  NopayErrorCode code = nopayErrorCodeFromWire(wire);
  if (code == NopayErrorCode::unknown) {
    if (status == 429) {
      code = NopayErrorCode::rateLimited;
    } else if (status >= 500) {
      code = NopayErrorCode::serverError;
    } else if (status == 401) {
      code = NopayErrorCode::unauthorized;
    } else if (status == 426) {
      code = NopayErrorCode::contractMismatch;
    }
  }
  return NopayError(code, status, wait, std::move(detail), std::move(message), std::move(hint),
                    std::move(hintKind));
}

std::optional<std::chrono::seconds> NopayError::retryAfter() const {
  // A wait the clocks cannot count (about 292,000 years and more) means no more than a negative
  // one does.
  constexpr int64_t kLongestWait =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::microseconds::max()).count();
  if (retryAfterSeconds_ && *retryAfterSeconds_ >= 0 && *retryAfterSeconds_ <= kLongestWait) {
    return std::chrono::seconds(*retryAfterSeconds_);
  }
  if (action() == NopayErrorAction::showBusy) return std::chrono::seconds(60);
  return std::nullopt;
}

bool NopayError::isSwitchTooSoon() const {
  if (code_ == NopayErrorCode::rateLimited || code_ == NopayErrorCode::busy) return true;
  if (httpStatus_ == 429 && code_ != NopayErrorCode::switchLimit) return true;
  return code_ == NopayErrorCode::unknown && retryAfterSeconds_.has_value();
}

}  // namespace quelvo
