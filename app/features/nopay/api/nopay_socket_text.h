#pragma once
// The words of a socket failure, for telling its kind (a name lookup, a refusal, a time-out) the
// way both the trial's client and its probes do.
#include <initializer_list>
#include <string>
#include <string_view>

#include "services/my_api/http/http_error.h"

namespace quelvo {

// The client's message and the system's text for its code, lower-cased.
std::string nopaySocketText(const ErrorCause& cause);
// Whether `text` holds any of `words`.
bool nopayTextHasAny(std::string_view text, std::initializer_list<const char*> words);

}  // namespace quelvo
