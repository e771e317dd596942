#include "features/nopay/pick/connect_failure.h"

#include <algorithm>

namespace quelvo {

namespace {
constexpr int64_t kConnectBusyDefaultS = 2;
constexpr int64_t kConnectBusyMaxS = 3;
}  // namespace

std::string connectErrStage(const NopayError& error) {
  switch (error.code()) {
    case NopayErrorCode::candidateUnavailable:
      return "profile";
    case NopayErrorCode::timeout:
    case NopayErrorCode::network:
      return error.httpStatus() ? "profile" : "api";
    case NopayErrorCode::serverError:
    case NopayErrorCode::badResponse:
      return "http";
    default:
      return "profile";
  }
}

std::string nopayConnectErrCode(const NopayError& error) {
  switch (error.code()) {
    case NopayErrorCode::candidateUnavailable: {
      const auto& detail = error.detail();
      if (detail == "ssh_timeout") return "node_timeout";
      if (detail == "auth") return "key_rejected";
      if (detail == "uid_exhausted") return "uid_exhausted";
      return "node_error";
    }
    case NopayErrorCode::network:
      return "network_changed";
    case NopayErrorCode::timeout:
      return "timeout";
    default:
      return std::string(nopayWire(error.code()));
  }
}

NopayConnectVerdict nopayConnectVerdict(NopayMode mode, const NopayError& error) {
  NopayConnectVerdict v;
  v.stage = connectErrStage(error);
  v.code = nopayConnectErrCode(error);
  const NopayErrorCode code = error.code();
  if (code == NopayErrorCode::candidateUnavailable) {
    v.excludeLabel = true;
  } else if (mode == NopayMode::single && (v.stage == "api" || v.stage == "http")) {
    v.apiFailed = true;
  }
  switch (code) {
    case NopayErrorCode::busy: {
      int64_t s = error.retryAfterSeconds().value_or(-1);
      if (s < 0) s = kConnectBusyDefaultS;
      v.retryAfter = std::chrono::seconds(std::min(s, kConnectBusyMaxS));
      break;
    }
    case NopayErrorCode::candidateUnavailable:
    case NopayErrorCode::serverError:
    case NopayErrorCode::network:
    case NopayErrorCode::timeout:
      break;
    case NopayErrorCode::budget:
      v.fatal = NopayPickFailureKind::budget;
      break;
    default:
      v.fatal = NopayPickFailureKind::error;
      break;
  }
  return v;
}

}  // namespace quelvo
