// ExternalServerApi::deleteExternalServer: removes an imported server from the account. Only a 200
// under the account that asked counts as done; a tunnel on that server is left to the user.
#include <chrono>

#include "localization/translations.h"
#include "services/my_api/external_server_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

constexpr auto kDeleteSendTimeout = std::chrono::seconds(10);
constexpr auto kDeleteReceiveTimeout = std::chrono::seconds(25);

}  // namespace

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
    OwnerTest current = [scope]() -> std::optional<bool> { return scope.isCurrent(); };
    auto fresh = MyAPI::ensureFreshToken(current);
    co_await fresh;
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
    if (!scope.isCurrent() || response.status != 200) co_return failed();
    co_return Result::data(true);
  } catch (...) {
    co_return failed(failureCauseOf(std::current_exception()));
  }
}

}  // namespace quelvo
