#include "services/my_api/business_api.h"

#include "channels/method_result.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/uuid.h"
#include "services/my_api/account_switch.h"
#include "services/my_api/call_support.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

struct Sent {
  std::optional<HttpResponse> reply;
  std::exception_ptr error;
};

Task<Sent> sendOnce(std::string url, std::string method, std::optional<nlohmann::json> data,
                    std::string token, std::optional<std::string> key, AccountRequestScope scope) {
  Options options;
  options.method = method;
  options.headers.set("Authorization", "Bearer " + token);
  if (key) options.headers.set("Idempotency-Key", *key);
  options.extra.set(request_flag::kAccountOwnerGuard,
                    RequestGuard([scope] { return scope.isCurrent(); }));
  Sent sent;
  try {
    Task<HttpResponse> request = MyAPI::_client().request(
        url, std::move(options), data ? RequestBody::ofJson(*data) : RequestBody{});
    sent.reply = co_await request;
  } catch (...) {
    rethrowIfCancelled();
    sent.error = std::current_exception();
  }
  co_return sent;
}

BusinessReply fromReply(const HttpResponse& reply, int64_t revision) {
  if (MyAPI::accountRevision().value() != revision) {
    return BusinessReply::ofFailure(BusinessFailure::format(kBusinessAccountChanged));
  }
  if (reply.status == 204) return BusinessReply::ofData(nlohmann::json::object());
  if (reply.hasJson() && reply.json->is_object()) {
    return BusinessReply::ofData(withinJsonDepth(*reply.json));
  }
  return BusinessReply::ofFailure(BusinessFailure::format(kBusinessApiUnavailable));
}

// The account guard held the request back: it never went out.
bool heldBack(const HttpClientError& error, int64_t revision) {
  return MyAPI::isSupersededCancel(error) ||
         (error.kind() == HttpErrorKind::cancel && MyAPI::accountRevision().value() != revision);
}

BusinessFailure fromError(const std::exception_ptr& error, int64_t revision) {
  const HttpClientError* clientError = asHttpClientError(error);
  if (clientError == nullptr) return BusinessFailure::of(error);
  if (heldBack(*clientError, revision)) return BusinessFailure::format(kBusinessAccountChanged);
  if (clientError->status() == 404) return BusinessFailure::http(*clientError);
  if (clientError->response() && clientError->response()->hasJson()) {
    const nlohmann::json& body = withinJsonDepth(*clientError->response()->json);
    if (const nlohmann::json* detail = jsonMember(body, "detail"); detail && detail->is_string()) {
      return BusinessFailure::format(detail->get<std::string>());
    }
  }
  return BusinessFailure::format(kBusinessNotOnThisServer);
}

}  // namespace

BusinessFailure BusinessFailure::format(std::string message) {
  BusinessFailure f;
  f.kind = BusinessFailureKind::format;
  f.message = std::move(message);
  f.kindName = "FormatException";
  return f;
}

BusinessFailure BusinessFailure::http(const HttpClientError& error) {
  BusinessFailure f;
  f.kind = BusinessFailureKind::http;
  f.message = error.what();
  f.status = error.status();
  f.httpKind = error.kind();
  f.kindName = "HttpClientError";
  return f;
}

BusinessFailure BusinessFailure::of(const std::exception_ptr& error) {
  if (const HttpClientError* clientError = asHttpClientError(error)) return http(*clientError);
  BusinessFailure f;
  try {
    std::rethrow_exception(error);
  } catch (const AccountSwitchVpnStopException& e) {
    f.kind = BusinessFailureKind::vpnStop;
    f.code = e.reason;
    f.message = e.what();
    f.kindName = "AccountSwitchVpnStopException";
  } catch (const PlatformException& e) {
    f.kind = BusinessFailureKind::platform;
    f.code = e.code();
    f.message = e.what();
    f.kindName = "PlatformException";
  } catch (const StateError& e) {
    f.message = e.what();
    f.kindName = "StateError";
  } catch (const std::exception& e) {
    f.message = e.what();
    f.kindName = "Exception";
  } catch (...) {
    f.message = "unknown failure";
    f.kindName = "Exception";
  }
  return f;
}

Task<BusinessReply> BusinessApi::businessRequest(std::string path, std::string method,
                                                 std::optional<nlohmann::json> data) {
  if (!MyAPI::auth())
    co_return BusinessReply::ofFailure(BusinessFailure::format(kBusinessSignInRequired));
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string token = MyAPI::_accessToken().value_or("");
  std::optional<std::string> key;
  if (method != "GET") key = uuidV4();
  const std::string url = MyAPI::currentBase() + kBusinessPrefix + path;

  Task<Sent> first = sendOnce(url, method, data, token, key, scope);
  const Sent sent = co_await first;
  if (sent.reply) co_return fromReply(*sent.reply, revision);
  const HttpClientError* clientError = asHttpClientError(sent.error);
  if (clientError != nullptr && clientError->status() == 401 &&
      MyAPI::accountRevision().value() == revision) {
    Task<RefreshOutcome> refreshing =
        call_support::refreshOnce([scope] { return scope.isCurrent(); });
    const RefreshOutcome refreshed = co_await refreshing;
    if (refreshed.success && MyAPI::accountRevision().value() == revision && MyAPI::auth()) {
      Task<Sent> repeat =
          sendOnce(url, method, data, MyAPI::_accessToken().value_or(""), key, scope);
      const Sent again = co_await repeat;
      if (again.reply) co_return fromReply(*again.reply, revision);
      // The repeat's failure is the call's as it came, not read for a "detail" again.
      const HttpClientError* repeatError = asHttpClientError(again.error);
      if (repeatError != nullptr && heldBack(*repeatError, revision)) {
        co_return BusinessReply::ofFailure(BusinessFailure::format(kBusinessAccountChanged));
      }
      co_return BusinessReply::ofFailure(BusinessFailure::of(again.error));
    }
  }
  co_return BusinessReply::ofFailure(fromError(sent.error, revision));
}

}  // namespace quelvo
