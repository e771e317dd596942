#pragma once
// Display names of the platform and install-channel codes the backend reports for a device. They
// are names, not translated; a code that is not known comes back exactly as it came.
#include <string>
#include <string_view>

namespace quelvo {

std::string platformLabel(std::string_view code);
std::string installLabel(std::string_view code);

}  // namespace quelvo
