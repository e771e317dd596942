#pragma once
// Steps the account call wrappers share around one exchange with the backend.
#include <exception>
#include <string>

#include "foundation/task.h"
#include "services/my_api/api_hooks.h"

namespace quelvo::call_support {

// One token refresh: the session's installed refresh when there is one, else MyAPI's own.
Task<RefreshOutcome> refreshOnce();

// The text of a failure a wrapper caught; "unknown error" when it is no std::exception.
std::string errorText(const std::exception_ptr& error);

}  // namespace quelvo::call_support
