#pragma once
#include <functional>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/http/http_response.h"

namespace quelvo {

// Sends the account's request `send` builds (afresh each time, so a refreshed token goes out) while
// `scope` is current. A 401 refreshes the token once and sends again when `retryAuth`; a refresh
// that fails throws AccountRefreshFailed over the refused request's error, any other failure is
// thrown as it came. A scope that moved on throws StateError(kAccountRequestSuperseded).
Task<HttpResponse> scopedAccountRequest(AccountRequestScope scope,
                                        std::function<Task<HttpResponse>()> send,
                                        bool retryAuth = true);

}  // namespace quelvo
