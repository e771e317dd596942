/*
 * Computes SHA-256 through one GLib checksum per Sha256, allocated in the constructor and freed in
 * the destructor.
 */
#include "foundation/sha256.h"

#include <glib.h>

namespace quelvo {

Sha256::Sha256() : checksum_(g_checksum_new(G_CHECKSUM_SHA256)) {}

Sha256::~Sha256() { g_checksum_free(checksum_); }

void Sha256::update(std::string_view bytes) {
  // g_checksum_update takes a signed length; feed very large inputs in slices.
  constexpr size_t kSlice = size_t{1} << 30;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kSlice);
    g_checksum_update(checksum_, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(n));
    bytes.remove_prefix(n);
  }
}

// GLib closes the checksum when its string is read. The string stays owned by the checksum, so the
// answer is a copy.
std::string Sha256::hexDigest() { return g_checksum_get_string(checksum_); }

std::string sha256Hex(std::string_view bytes) {
  Sha256 sum;
  sum.update(bytes);
  return sum.hexDigest();
}

}  // namespace quelvo
