// ExternalServerApi::claimExternalServer: the payload of a confirmed connect link goes to the
// backend, which adds the server to the account's services.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/external_server_api.h"

namespace quelvo {
namespace {

constexpr auto kClaimSendTimeout = std::chrono::seconds(10);
constexpr auto kClaimReceiveTimeout = std::chrono::seconds(55);

}  // namespace

// Works in three stages: refresh the token, check that the same account still holds it, then send
// the claim. Each stage that suspends is followed by a scope check, because the account can change
// during any await.
Task<DataOrFailure<ActiveService>> ExternalServerApi::claimExternalServer(std::string payload) {
  using Result = DataOrFailure<ActiveService>;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto unavailable = [](FailureCause cause = {}) {
    return Result::failure(UserText::translated(std::string(TrKey("external_server_unavailable"))),
                           std::move(cause));
  };
  try {
    OwnerTest current = [scope]() -> std::optional<bool> { return scope.isCurrent(); };
    auto fresh = MyAPI::ensureFreshToken(current);
    co_await fresh;
  } catch (...) {
    co_return unavailable(failureCauseOf(std::current_exception()));
  }
  // A lost account or token gets the sign-in text rather than the unavailable one. Passing this
  // test is what allows _accessToken() to be dereferenced when the header is built.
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
    // Built through the JSON library so that quotes and backslashes in the payload are escaped:
    // a"b becomes {"bootstrap":"a\"b"}.
    const std::string body = nlohmann::json{{"bootstrap", payload}}.dump();
    auto sent =
        MyAPI::_client().request(MyAPI::currentBase() + "/external-servers/claim",
                                 std::move(options), RequestBody::ofRaw(body, "application/json"));
    const HttpResponse response = co_await sent;
    // A borrowed pointer, null when the member is missing; it is read only while response is still
    // alive.
    const nlohmann::json* data = jsonMember(withinJsonDepth(response.data()), "data");
    // All three conditions must hold. {"data":{}} under the same account reaches fromJson, while
    // {"data":null} or {"data":[]} falls through to the failure without a cause.
    if (scope.isCurrent() && data != nullptr && data->is_object()) {
      co_return Result::data(ActiveService::fromJson(*data));
    }
  } catch (...) {
    co_return unavailable(failureCauseOf(std::current_exception()));
  }
  co_return unavailable();
}

}  // namespace quelvo
