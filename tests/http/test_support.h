/*
 * Builds requests, responses, causes and errors with plain defaults, so a test names just the
 * values it is about. The builders stack: statusError() wraps response(), and both response() and
 * error() attach a new request.
 */
#pragma once
// Small builders shared by the tests of the backend client.
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "services/my_api/http/http_error.h"
#include "services/my_api/user_text.h"

namespace quelvo {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UserText.
inline void PrintTo(const UserText& t, std::ostream* os) {
  *os << "UserText(" << t.describe() << ")";
}
}  // namespace quelvo

namespace quelvo::testing {

inline RequestPtr request(std::string method = "GET", std::string url = "https://api.test/api/x") {
  auto r = std::make_shared<RequestOptions>();
  r->method = std::move(method);
  r->url = std::move(url);
  return r;
}

inline HttpResponse response(int status, std::optional<nlohmann::json> json = std::nullopt,
                             std::string text = {}) {
  HttpResponse r;
  r.request = request();
  r.status = status;
  // Without a value the pointer stays null, which means no parsed body and differs from a body
  // that is a JSON null.
  if (json) r.json = std::make_shared<const nlohmann::json>(*json);
  r.text = std::move(text);
  return r;
}

inline ErrorCause cause(CauseKind kind, std::string message = "boom",
                        std::optional<int> osError = std::nullopt) {
  ErrorCause c;
  c.kind = kind;
  c.message = std::move(message);
  c.osError = osError;
  return c;
}

inline HttpClientError error(HttpErrorKind kind, ErrorCause c = {}, std::string message = {}) {
  return HttpClientError(kind, request(), std::move(c), std::move(message));
}

inline HttpClientError statusError(int status, std::optional<nlohmann::json> json = std::nullopt,
                                   std::string text = {}) {
  // The error and its response each get their own request object, so their pointers differ.
  return HttpClientError(HttpErrorKind::badResponse, request(), {}, "bad status",
                         response(status, std::move(json), std::move(text)));
}

}  // namespace quelvo::testing
