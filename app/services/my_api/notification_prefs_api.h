#pragma once
// The account's notification settings on the backend.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class NotificationPrefsApi {
 public:
  // GET "/account/notification-settings": the "data" object of a 200 success, else nothing.
  static Task<std::optional<nlohmann::json>> getNotificationPrefs(
      std::optional<int64_t> expectedAccountRevision);
  // PUT the server form: true only for a 200 success.
  static Task<bool> saveNotificationPrefs(nlohmann::json serverForm,
                                          std::optional<int64_t> expectedAccountRevision);
  // One request for the scope's account, repeated once after a 401 whose refresh succeeded.
  static Task<HttpResponse> _notificationPrefsRequest(
      AccountRequestScope scope, std::string method,
      std::optional<nlohmann::json> body = std::nullopt);
};

}  // namespace quelvo
