#pragma once
// Bytes from the system's cryptographically secure source (libsodium).
#include <cstddef>
#include <string>

namespace quelvo {

std::string secureRandomBytes(size_t count);

}  // namespace quelvo
