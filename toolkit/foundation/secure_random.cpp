/*
 * Fills a string with libsodium random bytes after a one-time sodium_init, whose failure makes
 * every call throw.
 */
#include "foundation/secure_random.h"

#include <sodium.h>

#include <stdexcept>

namespace quelvo {

std::string secureRandomBytes(size_t count) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("secure random source unavailable");
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

}  // namespace quelvo
