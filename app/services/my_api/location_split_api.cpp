// LocationSplitApi::locationSplitRequest: the account's location split configuration, its preset
// catalogue and the location pickers' split intent, through the caller's account request with a
// 90 s receive limit and one token refresh. Failures are thrown for the callers to word.
#include "services/my_api/location_split_api.h"

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/call_support.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

std::optional<std::string> memberText(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return jsonTextForm(*it);
}

// Turns what the request threw into the errors this call promises.
[[noreturn]] void rethrowSplitFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    const std::string message = e.message ? e.message->display() : std::string();
    throw StateError(message.empty() ? kRoutingUnavailable : message);
  } catch (const HttpClientError& e) {
    if (MyAPI::isSupersededCancel(e)) throw StateError(kAccountRequestSuperseded);
    if (!e.response()) throw StateError(kRoutingUnavailable);
    const nlohmann::json& body = withinJsonDepth(e.response()->data());
    throw SplitRequestRejected(e.response()->status, memberText(body, "error_code"),
                               memberText(body, "message").value_or(kRoutingUnavailable));
  }
}

Task<nlohmann::json> splitCall(std::string url, AccountRequestScope scope,
                               std::function<bool()> callerTest, LocationSplitRequestArgs args) {
  if (!callerTest) throw std::invalid_argument("a location split request needs a currentness test");
  CallerRequestArgs request;
  request.method = args.method ? *args.method : (args.body ? "PUT" : "GET");
  if (args.body) request.data = RequestBody::ofRaw(args.body->dump(), "application/json");
  request.headers = args.headers;
  request.isCurrent = [callerTest]() -> std::optional<bool> { return callerTest(); };
  request.receiveTimeout = kLocationSplitReceiveTimeout;
  request.retryAuth = true;

  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_callerAccountRequest(std::move(url), scope, std::move(request));
    response = co_await sent;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) rethrowSplitFailure(error);

  const nlohmann::json& body = withinJsonDepth(response->data());
  if (!saysSuccess(body)) {
    throw StateError(kInvalidSplitResponse);
  }
  co_return body;
}

// The physical split owners, keyed by engine; nothing registers one on this desktop.
struct PhysicalSplitOwners {
  std::map<const void*, const void*> byEngine;
  const void* current = nullptr;
};

PhysicalSplitOwners& physicalSplitOwners() {
  static PhysicalSplitOwners owners;
  return owners;
}

Task<nlohmann::json> physicalSplitCall(AccountRequestScope scope,
                                       std::function<bool()> callerTest) {
  const auto current = [scope, callerTest] {
    return scope.isCurrent() && (!callerTest || callerTest());
  };
  for (int attempt = 0;; ++attempt) {
    if (!current()) throw StateError(kAccountRequestSuperseded);
    auto asked = ApplePhysicalSplitIntent::request();
    const PhysicalSplitReply reply = co_await asked;
    if (!current()) throw StateError(kAccountRequestSuperseded);
    if (reply.status == 401 && attempt == 0) {
      Task<RefreshOutcome> refreshing = call_support::refreshOnce(current);
      const RefreshOutcome outcome = co_await refreshing;
      if (outcome.success && current()) continue;
      throw StateError("Split authorization unavailable");
    }
    if (reply.status >= 200 && reply.status <= 299 && saysSuccess(reply.body)) {
      co_return reply.body;
    }
    throw SplitRequestRejected(reply.status, std::nullopt, "Physical split request refused");
  }
}

}  // namespace

Task<PhysicalSplitReply> ApplePhysicalSplitIntent::request() {
  throw StateError("Physical split owner unavailable");
  co_return PhysicalSplitReply{};
}

void ApplePhysicalSplitIntent::retireFor(const void* engine) {
  auto& owners = physicalSplitOwners();
  owners.byEngine.erase(engine);
  owners.current = nullptr;
}

Task<nlohmann::json> LocationSplitApi::locationSplitRequest(std::string suffix,
                                                            AccountRequestScope scope,
                                                            std::function<bool()> isCurrent,
                                                            LocationSplitRequestArgs args) {
  // A plain function around the coroutine: callers may pass braced temporaries.
  return splitCall(MyAPI::currentBase() + "/split-tunneling" + suffix, std::move(scope),
                   std::move(isCurrent), std::move(args));
}

Task<nlohmann::json> LocationSplitApi::_physicalSplitRequest(AccountRequestScope scope,
                                                             std::function<bool()> isCurrent) {
  return physicalSplitCall(std::move(scope), std::move(isCurrent));
}

}  // namespace quelvo
