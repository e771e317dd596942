#include "features/nopay/doors/nopay_door_pins.h"

#include <gio/gio.h>

#include "localization/text_case.h"
#include "services/my_api/nopay_spki.h"

namespace quelvo {

namespace {

std::string nopayDoorPinsHost(std::string_view host) { return lowerAscii(host); }

}  // namespace

void NopayDoorPins::replaceFrom(const std::vector<Door>& doors) {
  pins_.clear();
  for (const auto& door : doors) {
    if (door.pinned()) pins_[nopayDoorPinsHost(door.host)] = *door.spkiSha256;
  }
}

bool NopayDoorPins::hasPin(std::string_view host) const {
  return pins_.contains(nopayDoorPinsHost(host));
}

std::optional<std::string> NopayDoorPins::pinFor(std::string_view host) const {
  const auto it = pins_.find(nopayDoorPinsHost(host));
  if (it == pins_.end()) return std::nullopt;
  return it->second;
}

bool NopayDoorPins::acceptsDer(std::string_view host, std::string_view der) const {
  const auto pin = pinFor(host);
  if (!pin) return false;
  const auto actual = NopaySpki::sha256Base64(der);
  return actual && NopaySpki::samePin(*actual, *pin);
}

bool NopayDoorPins::accepts(std::string_view host, GTlsCertificate* certificate) const {
  if (certificate == nullptr || !hasPin(host)) return false;
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (der == nullptr) return false;
  const bool ok =
      acceptsDer(host, std::string_view(reinterpret_cast<const char*>(der->data), der->len));
  g_byte_array_unref(der);
  return ok;
}

}  // namespace quelvo
