/*
 * Finds the public key inside a DER certificate by stepping over element headers, and turns it
 * into a pin that can be compared. Tlv::read checks each element against the input's size, and
 * extract() uses its results either to enter an element at contentStart or to pass over it at end.
 * sha256Base64() hashes what extract() returns, and samePin() compares two pins after _unpadded()
 * has trimmed both. No state is kept, but extract()'s view is valid only while the caller's bytes
 * live.
 */
#include "services/my_api/nopay_spki.h"

#include <glib.h>

#include "foundation/base64.h"

namespace quelvo {

namespace {
constexpr int kSequence = 0x30;
constexpr int kExplicitVersion = 0xA0;
// Serial number, signature algorithm, issuer, validity, subject.
constexpr int kFieldsBeforeKey = 5;
}  // namespace

std::optional<NopaySpki::Tlv> NopaySpki::Tlv::read(std::string_view bytes, size_t p) {
  const size_t n = bytes.size();
  // A header takes at least two octets; the second test catches a position so large that the sum
  // wraps.
  if (p + 2 > n || p + 2 < p) return std::nullopt;
  const auto tag = static_cast<unsigned char>(bytes[p]);
  if ((tag & 0x1F) == 0x1F) return std::nullopt;  // high tag numbers
  const auto first = static_cast<unsigned char>(bytes[p + 1]);
  size_t c = p + 2;
  size_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    const size_t k = first & 0x7F;
    // In the long form the low seven bits count the length octets that follow: 0x82 0x01 0x0A
    // means 256 + 10 = 266.
    if (k == 0 || k > 4 || c + k > n) return std::nullopt;  // indefinite or oversized
    for (size_t i = 0; i < k; ++i)
      length = (length << 8) | static_cast<unsigned char>(bytes[c + i]);
    c += k;
  }
  if (length > n || c + length > n) return std::nullopt;
  return Tlv{tag, c, c + length};
}

std::optional<std::string_view> NopaySpki::extract(std::string_view der) {
  const auto certificate = Tlv::read(der, 0);
  if (!certificate || certificate->tag != kSequence) return std::nullopt;
  const auto tbs = Tlv::read(der, certificate->contentStart);
  if (!tbs || tbs->tag != kSequence) return std::nullopt;
  const size_t limit = tbs->end;
  size_t position = tbs->contentStart;
  const auto first = Tlv::read(der, position);
  if (!first) return std::nullopt;
  // The version element is optional. Without it the element just read is already the serial
  // number, so the position must stay.
  if (first->tag == kExplicitVersion) position = first->end;
  for (int i = 0; i < kFieldsBeforeKey; ++i) {
    const auto field = Tlv::read(der, position);
    if (!field) return std::nullopt;
    position = field->end;
    // Tlv::read only knows the end of the whole input, so this keeps the walk inside the enclosing
    // element.
    if (position > limit) return std::nullopt;
  }
  const auto key = Tlv::read(der, position);
  if (!key || key->tag != kSequence || key->end > limit) return std::nullopt;
  return der.substr(position, key->end - position);
}

std::optional<std::string> NopaySpki::sha256Base64(std::string_view der) {
  const auto spki = extract(der);
  if (!spki) return std::nullopt;
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(spki->data()),
                    static_cast<gssize>(spki->size()));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &size);
  g_checksum_free(checksum);
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string NopaySpki::_unpadded(std::string_view pin) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!pin.empty() && isBlank(pin.front())) pin.remove_prefix(1);
  while (!pin.empty() && isBlank(pin.back())) pin.remove_suffix(1);
  while (!pin.empty() && pin.back() == '=') pin.remove_suffix(1);
  return std::string(pin);
}

bool NopaySpki::samePin(std::string_view a, std::string_view b) {
  const std::string x = _unpadded(a);
  const std::string y = _unpadded(b);
  if (x.size() != y.size()) return false;
  // Differences are gathered without leaving the loop; only unequal lengths end early.
  unsigned accumulator = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    accumulator |= static_cast<unsigned char>(x[i]) ^ static_cast<unsigned char>(y[i]);
  }
  return accumulator == 0;
}

}  // namespace quelvo
