#pragma once
// Links handed to the program on its command line, the first launch's and later ones', offered to
// the link handlers until the app-wide link dispatcher takes them over.
#include <string>
#include <vector>

namespace quelvo {

void offerLaunchLinks(const std::vector<std::string>& args);

}  // namespace quelvo
