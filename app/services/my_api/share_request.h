#pragma once
// The request path of the sharing, referral and device-link calls: one HTTP exchange turned into a
// DataOrFailure. The backend's "data" envelope is unwrapped, a caller may name its own texts for
// refused statuses, and a 401 refreshes the access token once and repeats the request.
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/http_response.h"
#include "services/my_api/http/request_options.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// Builds and sends the request anew on every call (the repeat after a refresh calls it again).
using ShareSend = std::function<Task<HttpResponse>()>;
// The caller's text for a refused status and the unwrapped body; nothing leaves it to the path.
using ShareStatusFailure =
    std::function<std::optional<UserText>(int status, const std::optional<nlohmann::json>& body)>;
template <class T>
using ShareParse = std::function<T(const std::optional<nlohmann::json>& body)>;

// The unwrapped body of a successful exchange, or the failure.
struct ShareExchange {
  std::optional<nlohmann::json> body;
  std::optional<DataOrFailure<Nothing>> failure;
};

class ShareApi {
 public:
  // Never raises; a failure inside parse is a failure too.
  template <class T>
  static Task<DataOrFailure<T>> _shareRequest(ShareSend send, ShareParse<T> parse,
                                              ShareStatusFailure statusFailure = {},
                                              bool retried = false);
  // The "data" object when the body has one, else the body when it is an object, else nothing.
  static std::optional<nlohmann::json> _shareBody(const nlohmann::json& body);
  // "Authorization: Bearer <the access token held now>".
  static Options _shareAuth();

  static Task<ShareExchange> _shareExchange(ShareSend send, ShareStatusFailure statusFailure,
                                            bool retried);
};

template <class T>
Task<DataOrFailure<T>> ShareApi::_shareRequest(ShareSend send, ShareParse<T> parse,
                                               ShareStatusFailure statusFailure, bool retried) {
  Task<ShareExchange> exchanging =
      _shareExchange(std::move(send), std::move(statusFailure), retried);
  const ShareExchange exchange = co_await exchanging;
  if (exchange.failure) co_return exchange.failure->template as<T>();
  try {
    co_return DataOrFailure<T>::data(parse(exchange.body));
  } catch (const std::exception& e) {
    co_return DataOrFailure<T>::failure(UserText::of(e.what()),
                                        failureCauseOf(std::current_exception()));
  }
}

}  // namespace quelvo
