// ExternalServerApi: servers the user brings. A confirmed connect link's payload goes to the
// backend, which adds the server to the account's services; deleting one counts as done only for a
// 200 under the account that asked (a tunnel on that server is left to the user).
#include "services/my_api/external_server_api.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// Both limits are set on the claim request's own Options, so the token refresh that runs before it
// isn't bounded by them.
constexpr auto kClaimSendTimeout = std::chrono::seconds(10);
constexpr auto kClaimReceiveTimeout = std::chrono::seconds(55);
constexpr auto kDeleteSendTimeout = std::chrono::seconds(10);
constexpr auto kDeleteReceiveTimeout = std::chrono::seconds(25);

}  // namespace

Task<DataOrFailure<ActiveService>> ExternalServerApi::claimExternalServer(std::string payload) {
  using Result = DataOrFailure<ActiveService>;
  // Taken before the first suspension, so each later isCurrent() check compares against the
  // account that was signed in when the call began, not one that signed in during an await.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Called without an argument the cause is empty (monostate), which is the case of a reply that
  // arrived but couldn't be used; the catch blocks pass the caught exception instead.
  const auto unavailable = [](FailureCause cause = {}) {
    return Result::failure(UserText::translated(std::string(TrKey("external_server_unavailable"))),
                           std::move(cause));
  };
  try {
    OwnerTest current = [scope]() -> std::optional<bool> { return scope.isCurrent(); };
    auto fresh = MyAPI::ensureFreshToken(current);
    co_await fresh;
  } catch (...) {
    // Runs inside the handler so that a cancellation leaves the coroutine as an exception. Without
    // it the catch-all would turn a cancelled call into an ordinary "external_server_unavailable"
    // result.
    rethrowIfCancelled();
    co_return unavailable(failureCauseOf(std::current_exception()));
  }
  // The refresh suspended, so the account may have changed or its token may be gone. This check
  // also guards the dereference of _accessToken() below, with no suspension between the two.
  if (!scope.isCurrent() || !MyAPI::_accessToken()) {
    co_return Result::failure(
        UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
  }
  try {
    Options options;
    options.method = "POST";
    options.headers.set("Authorization", "Bearer " + *MyAPI::_accessToken());
    options.sendTimeout = kClaimSendTimeout;
    options.receiveTimeout = kClaimReceiveTimeout;
    // The braces build an object with one member: a payload of "abc" is sent as
    // {"bootstrap":"abc"}. dump() throws on text that isn't valid UTF-8, and being inside the try
    // that ends as the unavailable failure.
    const std::string body = nlohmann::json{{"bootstrap", payload}}.dump();
    auto sent =
        MyAPI::_client().request(MyAPI::currentBase() + "/external-servers/claim",
                                 std::move(options), RequestBody::ofRaw(body, "application/json"));
    const HttpResponse response = co_await sent;
    const nlohmann::json* data = jsonMember(withinJsonDepth(response.data()), "data");
    // The account is tested again after the send, so a reply for a previous account is never
    // handed to the current one. If fromJson throws, the catch below turns that into a failure
    // too.
    if (scope.isCurrent() && data != nullptr && data->is_object()) {
      co_return Result::data(ActiveService::fromJson(*data));
    }
  } catch (...) {
    rethrowIfCancelled();
    co_return unavailable(failureCauseOf(std::current_exception()));
  }
  // Reached when the reply holds no "data" object or the account changed while waiting, so there
  // is no exception to attach as the cause.
  co_return unavailable();
}

Task<DataOrFailure<bool>> ExternalServerApi::deleteExternalServer(std::string serviceId) {
  using Result = DataOrFailure<bool>;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto failed = [](FailureCause cause = {}) {
    return Result::failure(UserText::translated("external_server_delete_failed"), std::move(cause));
  };
  // Signed out already: nothing to refresh, and the scope was never current.
  if (!MyAPI::_accessToken())
    co_return Result::failure(UserText::translated("unauthorized_please_try_again"));
  try {
    // The test owns a copy of the scope, so the refresh can ask whether the account still holds
    // without depending on this frame's variables.
    OwnerTest current = [scope]() -> std::optional<bool> { return scope.isCurrent(); };
    auto fresh = MyAPI::ensureFreshToken(current);
    co_await fresh;
    // Repeated after the refresh because the token check above only covers the moment before the
    // suspension; the Authorization line relies on a token being present.
    if (!scope.isCurrent() || !MyAPI::_accessToken())
      co_return Result::failure(UserText::translated("unauthorized_please_try_again"));
    Options options;
    options.method = "DELETE";
    options.headers.set("Authorization", "Bearer " + *MyAPI::_accessToken());
    options.sendTimeout = kDeleteSendTimeout;
    options.receiveTimeout = kDeleteReceiveTimeout;
    auto sending = MyAPI::_client().request(
        MyAPI::currentBase() + "/external-servers/" + encodeUriComponent(serviceId),
        std::move(options));
    const HttpResponse response = co_await sending;
    // The comparison is exact: a 204 also ends as failed. A 200 that arrives after an account
    // change does too, even though the backend may already have removed the server.
    if (!scope.isCurrent() || response.status != 200) co_return failed();
    co_return Result::data(true);
  } catch (...) {
    rethrowIfCancelled();
    co_return failed(failureCauseOf(std::current_exception()));
  }
}

}  // namespace quelvo
