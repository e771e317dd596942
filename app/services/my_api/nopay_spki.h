#pragma once
// Public-key pins of certificates: the DER SubjectPublicKeyInfo of an X.509 certificate found by
// walking element headers (no ASN.1 library, no copy), its pin-sha256 (base64 of SHA-256), and a
// constant-time comparison of pins. Used by the mirror certificates and the trial's doors.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class NopaySpki {
 public:
  // One DER element header read at a position.
  struct Tlv {
    int tag = 0;              // the identifier octet
    size_t contentStart = 0;  // first content octet
    size_t end = 0;           // just past the last content octet

    static std::optional<Tlv> read(std::string_view bytes, size_t position);
  };

  // The certificate's SubjectPublicKeyInfo element, header included (a view into `der`).
  static std::optional<std::string_view> extract(std::string_view der);
  // Standard base64 (padded) of the SHA-256 of the SubjectPublicKeyInfo.
  static std::optional<std::string> sha256Base64(std::string_view der);
  // Equal pins, whatever their padding and surrounding blanks; time independent of where they
  // differ.
  static bool samePin(std::string_view a, std::string_view b);
  static std::string _unpadded(std::string_view pin);
};

}  // namespace quelvo
