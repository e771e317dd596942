#pragma once
// The error taxonomy of the HTTP layer. Every failed request ends in one HttpClientError: its kind
// (connection, send or receive time-out, bad certificate, bad response, cancel, connection error,
// unknown), the request, the response when there was one, and the underlying cause (a socket, TLS
// or HTTP protocol error of the platform, or a text the pipeline puts there) that the error texts
// and the backoff classify.
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "services/my_api/http/http_response.h"
#include "services/my_api/http/request_options.h"

namespace quelvo {

enum class HttpErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,
  cancel,
  connectionError,
  unknown,
};

// The wire names that diagnostics report ("connectionTimeout", ...).
std::string_view httpErrorKindName(HttpErrorKind kind);

enum class CauseKind {
  None,
  Socket,        // a socket-level failure: host lookup, refused, reset, unreachable
  TlsHandshake,  // TLS failed while the connection was set up (certificate or handshake)
  Tls,           // any other TLS failure
  HttpProtocol,  // the HTTP stack could not read the exchange (malformed, cut short)
  RedirectLoop,  // too many redirects
  Text,          // a value the pipeline put there ("account_request_superseded", a cancel reason)
  Other,
};

struct ErrorCause {
  CauseKind kind = CauseKind::None;
  std::string message;
  std::optional<int> osError;  // errno or host-lookup code of a socket error
  std::string domain;          // the platform's error domain, for logs
  int code = 0;

  static ErrorCause text(std::string t) { return {CauseKind::Text, std::move(t), {}, {}, 0}; }
  bool isSocket() const { return kind == CauseKind::Socket; }
  bool isTlsHandshake() const { return kind == CauseKind::TlsHandshake; }
  bool isTls() const { return kind == CauseKind::TlsHandshake || kind == CauseKind::Tls; }
  bool isText(std::string_view t) const { return kind == CauseKind::Text && message == t; }
  // The type name used in texts ("SocketError: ...").
  std::string_view typeName() const;
};

class HttpClientError : public std::exception {
 public:
  HttpClientError(HttpErrorKind kind, RequestPtr request, ErrorCause cause = {},
                  std::string message = {}, std::optional<HttpResponse> response = std::nullopt);

  HttpErrorKind kind() const { return kind_; }
  const RequestPtr& request() const { return request_; }
  const std::optional<HttpResponse>& response() const { return response_; }
  const ErrorCause& cause() const { return cause_; }
  const std::string& message() const { return message_; }
  std::optional<int> status() const {
    return response_ ? std::optional<int>(response_->status) : std::nullopt;
  }
  // "HttpClientError [kind]: message" followed by the cause.
  const char* what() const noexcept override { return what_.c_str(); }
  // Marks this failure and every copy of it; true only the first time a name is marked, so that
  // a failure seen on two paths is counted once.
  bool markOnce(std::string_view name) const;

 private:
  HttpErrorKind kind_;
  RequestPtr request_;
  ErrorCause cause_;
  std::string message_;
  std::optional<HttpResponse> response_;
  std::string what_;
  std::shared_ptr<std::set<std::string, std::less<>>> marks_ =
      std::make_shared<std::set<std::string, std::less<>>>();
};

// No response, and the failure happened before the request could reach the server: connection
// time-out or connection error, or kind unknown with a TLS handshake cause.
bool isConnectionStageFailure(const HttpClientError& e);
// No response, and the network itself failed: connection time-out or connection error, or kind
// unknown with a socket cause. Backoff and failure series count these.
bool isTransportFailure(const HttpClientError& e);

// The HttpClientError inside an exception pointer, or none.
const HttpClientError* asHttpClientError(const std::exception_ptr& e);

}  // namespace quelvo
