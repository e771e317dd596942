#include "features/nopay/models/door.h"

#include <functional>

#include "features/nopay/models/nopay_hash_mix.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

NopayDoorsScope nopayDoorsScopeFromWire(const std::optional<std::string>& text) {
  return text && *text == "all" ? NopayDoorsScope::all : NopayDoorsScope::nopay;
}

Door Door::fromJson(const NopayJson& map) {
  Door d;
  d.id = jInt(map, "id").value_or(0);
  d.host = jReqString(map, "host");
  d.ip = jString(map, "ip").value_or("");
  d.port = jInt(map, "port").value_or(443);
  d.base = jReqString(map, "base");
  if (auto pin = jString(map, "spki_sha256")) {
    std::string t = trimAscii(*pin);
    if (!t.empty()) d.spkiSha256 = std::move(t);
  }
  return d;
}

Door Door::forHost(std::string_view host) {
  Door d;
  d.host = lowerAscii(host);
  d.base = "https://" + d.host + "/__api/api";
  return d;
}

NopayOrderedJson Door::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["id"] = id;
  out["host"] = host;
  out["ip"] = ip;
  out["port"] = port;
  out["base"] = base;
  out["spki_sha256"] = nopayOrNull(spkiSha256);
  return out;
}

std::string Door::toString() const {
  return "Door(" + std::to_string(id) + " " + host + (pinned() ? " pinned" : "") + ")";
}

std::size_t DoorHash::operator()(const Door& door) const {
  NopayHashMix h(std::hash<int64_t>()(door.id));
  h.add(std::hash<std::string>()(door.host));
  h.add(std::hash<std::string>()(door.ip));
  h.add(std::hash<int64_t>()(door.port));
  h.add(std::hash<std::string>()(door.base));
  h.add(door.spkiSha256 ? std::hash<std::string>()(*door.spkiSha256) : 0x51ed27u);
  return h.value();
}

}  // namespace quelvo
