#pragma once
// What led to a failure: the HTTP client error, the response, or any other exception. Used only
// by diagnostics.
#include <exception>
#include <variant>

#include "services/my_api/http/http_error.h"

namespace quelvo {

using FailureCause =
    std::variant<std::monostate, HttpClientError, HttpResponse, std::exception_ptr>;

// Unwraps an HttpClientError; any other exception stays an exception pointer.
FailureCause failureCauseOf(const std::exception_ptr& error);
// The HTTP client error of a cause, or none.
const HttpClientError* clientErrorOf(const FailureCause& cause);

}  // namespace quelvo
