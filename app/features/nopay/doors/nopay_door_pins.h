#pragma once
// Certificate pins per door host. A pin comes only from a trusted server door and must be the
// base64 of 32 bytes; a pinned host is trusted by its pin alone.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/nopay/models/door.h"

typedef struct _GTlsCertificate GTlsCertificate;

namespace quelvo {

class NopayDoorPins {
 public:
  // Lower-cased host -> pin of every given door with a well-formed pin.
  void replaceFrom(const std::vector<Door>& doors);
  bool hasPin(std::string_view host) const;
  std::optional<std::string> pinFor(std::string_view host) const;
  // True exactly when the host has a pin and the certificate's public key matches it.
  bool accepts(std::string_view host, GTlsCertificate* certificate) const;
  // The same for the DER bytes of a certificate.
  bool acceptsDer(std::string_view host, std::string_view der) const;
  size_t length() const { return pins_.size(); }

  // Base64 (standard, padded) of exactly 32 bytes.
  static bool wellFormed(std::string_view pin);

 private:
  std::map<std::string, std::string, std::less<>> pins_;
};

}  // namespace quelvo
