#pragma once
// Private helpers of the account calls on services, orders and subscriptions.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "services/my_api/http/request_options.h"
#include "services/my_api/my_api.h"

namespace quelvo::commerce {

// The caller's scope is current and its own test does not answer false.
inline bool stillCurrent(const AccountRequestScope& scope, const OwnerTest& isCurrent) {
  if (!scope.isCurrent()) return false;
  if (!isCurrent) return true;
  return isCurrent().value_or(true);
}

// A JSON body that keeps its key order on the wire.
inline RequestBody orderedBody(const nlohmann::ordered_json& body) {
  return RequestBody::ofRaw(body.dump(), "application/json");
}

// A POST of a JSON body that keeps its key order, under the caller's test.
inline CallerRequestArgs postJson(const nlohmann::ordered_json& body, OwnerTest isCurrent) {
  CallerRequestArgs args;
  args.method = "POST";
  args.data = orderedBody(body);
  args.isCurrent = std::move(isCurrent);
  return args;
}

// The body of an error reply; null when there is none.
inline nlohmann::json errorBody(const HttpClientError& error) {
  return error.response() ? error.response()->data() : nlohmann::json();
}

// A member's text form when the body is an object and the member is present and not null.
std::optional<std::string> memberText(const nlohmann::json& body, const char* key);

// The "data" member when the reply is a JSON object holding an object there.
const nlohmann::json* dataObject(const HttpResponse& response);

// A caller request's reply, or what it raised (caught, so nothing is left unobserved).
struct Sent {
  std::optional<HttpResponse> response;
  std::exception_ptr error;
};
Task<Sent> sendCaller(std::string url, AccountRequestScope scope, CallerRequestArgs args);
Task<Sent> sendCaller(std::string url, AccountRequestScope scope, OwnerTest isCurrent,
                      std::string method, HttpHeaders headers, RequestBody body);

// The current base + "/services/" + the id as one percent-encoded path segment + `suffix`.
std::string serviceUrl(const std::string& serviceId, std::string_view suffix);

}  // namespace quelvo::commerce
