#pragma once
// Steps the call wrappers (and their callers) share around one exchange with the backend.
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/api_hooks.h"
#include "services/my_api/http/http_response.h"
#include "services/my_api/http/request_options.h"

namespace quelvo::call_support {

// One token refresh: the session's installed refresh when there is one, else MyAPI's own. Either
// asks `isCurrent`, when given, whether the caller still owns the answer.
Task<RefreshOutcome> refreshOnce(std::function<bool()> isCurrent = {});

// The text of a failure a wrapper caught; "unknown error" when it is no std::exception or there
// is none.
std::string errorText(const std::exception_ptr& error);

// One token refresh for a request the backend refused with a 401, unless the token was already
// rotated since `sent` went out (then a success without a refresh). The refresh's errors propagate.
Task<RefreshOutcome> refreshAfterRefused(const RequestPtr& sent, std::function<bool()> current);

// A request under the session's bearer token (empty when signed out) that the pipeline cancels
// once `scope` is no longer current.
Options scopedBearerOptions(const AccountRequestScope& scope, std::string method);

// A POST of `body` to the current base + `path`, the body keeping its key order on the wire.
Task<HttpResponse> postJson(const std::string& path, const nlohmann::ordered_json& body,
                            Options options);

// Removes the stored session pair these tokens name; a refresh token never held in memory is read
// from the store first. The store's error, when it could not confirm the deletion.
Task<std::exception_ptr> deleteStoredSession(std::optional<std::string> access,
                                             std::optional<std::string> refresh);

}  // namespace quelvo::call_support
