#pragma once

#include <string>

namespace quelvo {
// A random UUID version 4 in its lower-case 36-character text form.
std::string uuidV4();
}  // namespace quelvo
