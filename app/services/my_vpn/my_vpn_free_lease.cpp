// Whether a free service's leased session has run out (read from its profile's "expires_at"), and
// whether a failed start of one means its enrolment expired.
#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

namespace {

// An object, directly or as URL-safe base64 of one (padding optional). Bounded in depth.
std::optional<nlohmann::json> decodeJsonMap(const std::string& text) {
  // Plain JSON is tried first. Text that parses to something other than an object, such as a bare
  // number, falls through to the base64 path instead of being returned.
  nlohmann::json parsed = parseJsonBounded(text);
  if (!parsed.is_discarded() && parsed.is_object()) return parsed;
  std::string standard = text;
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  while (standard.size() % 4 != 0) standard.push_back('=');
  const auto bytes = base64Decode(standard);
  // The decoded bytes must be valid UTF-8 before they reach the JSON parser, so binary content
  // ends as no value here.
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) {
    return std::nullopt;
  }
  parsed = parseJsonBounded(*bytes);
  if (!parsed.is_discarded() && parsed.is_object()) return parsed;
  return std::nullopt;
}

// The result points into the given object, so that object must outlive it. A top-level expiry wins
// over the one inside "profile".
const nlohmann::json* expiryOf(const nlohmann::json& object) {
  if (const auto* direct = jsonMember(object, "expires_at")) return direct;
  if (const auto* profile = jsonMember(object, "profile"); profile && profile->is_object()) {
    if (const auto* nested = jsonMember(*profile, "expires_at")) return nested;
  }
  return nullptr;
}

}  // namespace

// Having no profile at all counts as expired, while a profile whose expiry can't be found or read
// counts as still valid.
bool MyVPN::isFreeServiceLeaseExpired(const ActiveService& service) {
  if (!service.isFree()) return false;
  if (service.id == "free:saved" || service.enrollmentRequired()) return true;
  std::optional<std::string> artifact;
  // The first non-blank "config_json" across the protocols decides alone; later ones are not
  // consulted even if this one can't be decoded.
  for (const auto& protocol : service.protocols) {
    for (const auto& [kind, content] : protocol.effectiveArtefacts()) {
      if (kind != "config_json") continue;
      std::string trimmed = trimText(content);
      if (trimmed.empty()) continue;
      artifact = std::move(trimmed);
      break;
    }
    if (artifact) break;
  }
  if (!artifact) return true;
  const auto object = decodeJsonMap(*artifact);
  if (!object) return false;
  const nlohmann::json* expiry = expiryOf(*object);
  // Declared outside the branch because expiry may point into it and is still read after the
  // branch ends.
  std::optional<nlohmann::json> payloadObject;
  if (!expiry) {
    if (const auto* payload = jsonMember(*object, "payload"); payload && payload->is_string()) {
      payloadObject = decodeJsonMap(payload->get<std::string>());
      if (payloadObject) expiry = jsonMember(*payloadObject, "expires_at");
    }
  }
  if (!expiry || !expiry->is_string() || expiry->get<std::string>().empty()) return false;
  const auto date = parseLenientDate(expiry->get<std::string>());
  if (!date) return false;
  // The boundary counts as expired: a lease ending at 12:00:00 has run out at exactly 12:00:00.
  return date->time <= scheduler().wallNow();
}

// Only the reason decides; the first argument is ignored.
bool MyVPN::_isFreeLeaseEnrollmentExpired(const std::optional<std::string>&,
                                          ConnectResultReason reason) {
  switch (reason) {
    case ConnectResultReason::invalidConfig:
    case ConnectResultReason::timeout:
    case ConnectResultReason::unknown:
      return true;
    case ConnectResultReason::success:
    case ConnectResultReason::superseded:
    case ConnectResultReason::platformRejected:
      return false;
  }
  return false;
}

}  // namespace quelvo
