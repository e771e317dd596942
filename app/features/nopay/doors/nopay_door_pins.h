#pragma once
// Certificate pins per door host. A pin comes only from a trusted server door; a pinned host is
// trusted by its pin alone, so a pin that matches no key leaves its host unreachable rather than
// handing it to the ordinary certificate checks.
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
  // Lower-cased host -> pin of every given door with a non-empty pin.
  void replaceFrom(const std::vector<Door>& doors);
  bool hasPin(std::string_view host) const;
  std::optional<std::string> pinFor(std::string_view host) const;
  // True exactly when the host has a pin and the certificate's public key matches it.
  bool accepts(std::string_view host, GTlsCertificate* certificate) const;
  // The same for the DER bytes of a certificate.
  bool acceptsDer(std::string_view host, std::string_view der) const;
  size_t length() const { return pins_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> pins_;
};

}  // namespace quelvo
