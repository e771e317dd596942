#pragma once
// From an error to the text the user sees: HTTP statuses, server and error texts, and requests that
// got no answer (NetworkFailureReason). Every answer is a translation key kept as data.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/my_api/user_text.h"

namespace quelvo {

class HttpClientError;

// An awaited operation that ran past its limit (a wrapper's own bound).
class OperationTimeout : public std::runtime_error {
 public:
  explicit OperationTimeout(const std::string& what = "operation timed out")
      : std::runtime_error(what) {}
};

enum class NetworkFailureReason {
  hostLookupFailed,
  connectionRefused,
  certificateRejected,
  handshakeInterrupted,
  timedOut,
  unreachable,
};

std::string_view networkFailureReasonName(NetworkFailureReason r);  // "hostLookupFailed"

// The cause of a request that got no answer.
NetworkFailureReason describeUnreachableFailure(const HttpClientError& error);
bool tlsFailureLooksLikeCertificate(std::string_view text);

// The user text of an HTTP status.
UserText errorMessageForStatus(int status, bool isCheckPassword = false);
// The user text of an error's text (a server message of up to 100 characters is shown as is).
UserText formatErrorMessageText(std::string_view text);
// The user text of any error a wrapper caught.
UserText formatErrorForUser(const std::exception_ptr& error);
UserText formatErrorForUser(const HttpClientError& error);

}  // namespace quelvo
