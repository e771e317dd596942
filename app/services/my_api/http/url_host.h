#pragma once
// The host part of a request URL, for log lines and traces.
#include <string>

namespace quelvo {

// The text after "://" (or from the start when there is none) up to the port, path, query or
// fragment.
std::string urlHostOf(const std::string& url);

}  // namespace quelvo
