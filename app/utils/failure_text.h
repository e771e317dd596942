#pragma once
// The text of a caught failure, as a log line or a failure value quotes it.
#include <exception>
#include <string>

#include "utils/exception_what.h"

namespace quelvo {

// what() of a std::exception; "unknown error" for any other thrown object or for none.
inline std::string failureText(const std::exception_ptr& error) { return exceptionWhat(error); }

}  // namespace quelvo
