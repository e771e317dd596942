#pragma once
// The text of a caught error for a log line or a failure note.
#include <exception>
#include <string>

namespace quelvo {

// what() of a std::exception; "unknown error" for any other thrown object or for none.
std::string exceptionWhat(const std::exception_ptr& error);

}  // namespace quelvo
