// MyAPI::_looksUnreachable and MyAPI::_isGatewayFailureResponse: whether a failure says that the
// base itself cannot be reached (and another base should be tried).
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

// A 503 whose object body names an error code (or, without one, a reason) is the backend's own
// answer; anything else in front of it is a gateway.
bool objectNamesBackendError(const nlohmann::json& body) {
  auto text = [](const nlohmann::json& v) -> std::string {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
  };
  auto code = body.find("error_code");
  if (code != body.end() && !code->is_null()) return !text(*code).empty();
  auto reason = body.find("reason");
  return reason != body.end() && !text(*reason).empty();
}

}  // namespace

bool MyAPI::_isGatewayFailureResponse(const HttpResponse& response) {
  if (response.status == 502 || response.status == 504) return true;
  if (response.status != 503) return false;
  nlohmann::json body;
  if (response.hasJson()) {
    body = response.data();
  } else {
    const std::string& t = response.text;
    size_t start = t.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos || t[start] != '{') return true;
    body = parseJsonBounded(std::string_view(t).substr(start));
    if (body.is_discarded()) return true;
  }
  if (!body.is_object()) return true;
  return !objectNamesBackendError(body);
}

bool MyAPI::_looksUnreachable(const HttpClientError& error) {
  if (error.response()) return _isGatewayFailureResponse(*error.response());
  const ErrorCause& cause = error.cause();
  switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::connectionError:
      return true;
    case HttpErrorKind::badCertificate:
      return cause.isSocket() || cause.isTlsHandshake();
    case HttpErrorKind::badResponse:
    case HttpErrorKind::cancel:
      return false;
    case HttpErrorKind::unknown:
      return cause.isSocket() || cause.isTlsHandshake() || cause.kind == CauseKind::HttpProtocol;
  }
  return false;
}

}  // namespace quelvo
