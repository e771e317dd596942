/*
 * Builds the error that a failed request ends in and sorts such errors by how far the request got.
 * The constructor renders the full text once from kind, message and cause, and the predicates
 * classify by kind and cause, but only when no response is present. Copies of an error share one
 * set of marks.
 */
#include "services/my_api/http/http_error.h"

#include <fmt/format.h>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// The names stand in the order of the HttpErrorKind enumerators, from connectionTimeout to
// unknown; keep both lists in step.
constexpr MemberNames<8> kHttpErrorKindNames{"connectionTimeout", "sendTimeout", "receiveTimeout",
                                             "badCertificate",    "badResponse", "cancel",
                                             "connectionError",   "unknown"};

}  // namespace

std::string_view httpErrorKindName(HttpErrorKind kind) {
  return memberName(kHttpErrorKindNames, kind, "unknown");
}

std::string_view ErrorCause::typeName() const {
  switch (kind) {
    case CauseKind::Socket:
      return "SocketError";
    case CauseKind::TlsHandshake:
      return "TlsHandshakeError";
    case CauseKind::Tls:
      return "TlsError";
    case CauseKind::HttpProtocol:
      return "HttpProtocolError";
    case CauseKind::RedirectLoop:
      return "RedirectLoopError";
    case CauseKind::Text:
      // An empty name makes the HttpClientError constructor print the message alone, without a
      // type in front.
      return "";
    case CauseKind::Other:
      return "Error";
    case CauseKind::None:
      return "";
  }
  return "";
}

// The set is held by shared_ptr, which is why a mark made on one copy shows on the others and why
// a const method can add to it.
bool HttpClientError::markOnce(std::string_view name) const {
  if (marks_->count(name)) return false;
  marks_->emplace(name);
  return true;
}

HttpClientError::HttpClientError(HttpErrorKind kind, RequestPtr request, ErrorCause cause,
                                 std::string message, std::optional<HttpResponse> response)
    : kind_(kind),
      request_(std::move(request)),
      cause_(std::move(cause)),
      message_(std::move(message)),
      response_(std::move(response)) {
  // Reads the members, since the parameters have been moved from. The text is stored because
  // what() returns a pointer into it. A cancel with message "stopped" and text cause "logout"
  // gives "HttpClientError [cancel]: stopped", then "Error: logout" on the next line.
  what_ = fmt::format("HttpClientError [{}]: {}", httpErrorKindName(kind_), message_);
  if (cause_.kind != CauseKind::None) {
    auto type = cause_.typeName();
    what_ += type.empty() ? fmt::format("\nError: {}", cause_.message)
                          : fmt::format("\nError: {}: {}", type, cause_.message);
  }
}

bool isConnectionStageFailure(const HttpClientError& e) {
  if (e.response()) return false;
  if (e.kind() == HttpErrorKind::connectionTimeout || e.kind() == HttpErrorKind::connectionError)
    return true;
  return e.kind() == HttpErrorKind::unknown && e.cause().isTlsHandshake();
}

// Differs from isConnectionStageFailure only for kind unknown: a socket cause counts here and a
// TLS handshake cause does not, while the other check has it the other way round.
bool isTransportFailure(const HttpClientError& e) {
  if (e.response()) return false;
  if (e.kind() == HttpErrorKind::connectionTimeout || e.kind() == HttpErrorKind::connectionError)
    return true;
  return e.kind() == HttpErrorKind::unknown && e.cause().isSocket();
}

const HttpClientError* asHttpClientError(const std::exception_ptr& e) {
  if (!e) return nullptr;
  try {
    std::rethrow_exception(e);
  } catch (const HttpClientError& err) {
    // The exception object lives as long as the exception_ptr that holds it.
    return &err;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quelvo
