// NotificationPrefsApi: the notification settings calls: "/account/notification-settings", read and
// replaced for the account the caller expects. Neither fails towards its caller.
#include "services/my_api/notification_prefs_api.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/scoped_account_request.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr Logger kNotificationPrefsCallLog("NotificationPrefs");
constexpr const char* kNotificationPrefsPath = "/account/notification-settings";

// Both parts are needed: a 200 whose envelope does not report success counts as a failure.
bool notificationPrefsSucceeded(const HttpResponse& response) {
  return response.status == 200 && saysSuccess(withinJsonDepth(response.data()));
}

}  // namespace

Task<HttpResponse> NotificationPrefsApi::_notificationPrefsRequest(
    AccountRequestScope scope, std::string method, std::optional<nlohmann::json> body) {
  // This is a plain function, not a coroutine, so its parameters end when the task is returned;
  // the lambda therefore owns copies. It builds options and payload anew on each call because both
  // are moved into the request, and a repeat needs them again.
  return scopedAccountRequest(scope, [scope, method, body]() -> Task<HttpResponse> {
    Options options = MyAPI::_accountOptions(scope);
    options.method = method;
    RequestBody payload = body ? RequestBody::ofJson(*body) : RequestBody{};
    return MyAPI::_client().request(MyAPI::currentBase() + kNotificationPrefsPath,
                                    std::move(options), std::move(payload));
  });
}

Task<std::optional<nlohmann::json>> NotificationPrefsApi::getNotificationPrefs(
    std::optional<int64_t> expectedAccountRevision) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope(expectedAccountRevision);
  try {
    // An account that has already changed throws here, before a request is made, and the handler
    // below turns that into nothing.
    scope.requireCurrent();
    auto sent = _notificationPrefsRequest(scope, "GET");
    const HttpResponse response = co_await sent;
    if (!notificationPrefsSucceeded(response)) co_return std::nullopt;
    const nlohmann::json* data = jsonMember(response.data(), "data");
    // A missing, null or non-object "data" reads the same as a failed call, so the caller cannot
    // tell them apart.
    if (data == nullptr || !data->is_object()) co_return std::nullopt;
    co_return *data;
  } catch (const std::exception& e) {
    kNotificationPrefsCallLog.debug("read failed: {}", e.what());
  }
  co_return std::nullopt;
}

Task<bool> NotificationPrefsApi::saveNotificationPrefs(
    nlohmann::json serverForm, std::optional<int64_t> expectedAccountRevision) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope(expectedAccountRevision);
  try {
    // The form is replaced as a whole and moved in; a superseded scope surfaces as an exception
    // from _accountOptions and ends as false.
    auto sent = _notificationPrefsRequest(scope, "PUT", std::move(serverForm));
    const HttpResponse response = co_await sent;
    co_return notificationPrefsSucceeded(response);
  } catch (const std::exception& e) {
    kNotificationPrefsCallLog.debug("save failed: {}", e.what());
  }
  co_return false;
}

}  // namespace quelvo
