#pragma once
#include <string>

namespace quelvo {

// An http(s) link with a host and no user info: one the app may hand to the browser.
bool isWebLink(const std::string& url);

}  // namespace quelvo
