#pragma once
// The text of a caught failure, as a log line or a failure value quotes it.
#include <exception>
#include <string>

namespace quelvo {

// what() of a std::exception; "unknown error" for any other thrown object or for none.
std::string failureText(const std::exception_ptr& error);

}  // namespace quelvo
