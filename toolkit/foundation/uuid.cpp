#include "foundation/uuid.h"

#include <fmt/format.h>

#include "foundation/secure_random.h"

namespace quelvo {

// Identifiers name installations and orders, so they come from the secure source, not a seeded one.
std::string uuidV4() {
  std::string bytes = secureRandomBytes(16);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  bytes[6] = static_cast<char>((byte(6) & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((byte(8) & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", byte(i));
  }
  return out;
}

}  // namespace quelvo
