#pragma once
// One door: an extra address of the trial backend on a host of the service's door domains, as a
// start answer or the door cache gives it, or as the client makes it from a host name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/models/nopay_json.h"

namespace quelvo {

// Where doors are used: `nopay` only where door bases are asked for as such, `all` also among
// the regular base candidates.
enum class NopayDoorsScope { nopay, all };

template <>
struct NopayWire<NopayDoorsScope> {
  static constexpr std::array<std::pair<NopayDoorsScope, std::string_view>, 2> kNames{{
      {NopayDoorsScope::nopay, "nopay"},
      {NopayDoorsScope::all, "all"},
  }};
};

// "all" gives `all`; any other text, and none, `nopay`.
NopayDoorsScope nopayDoorsScopeFromWire(const std::optional<std::string>& text);

struct Door {
  int64_t id = 0;
  std::string host;
  std::string ip;
  int64_t port = 443;
  std::string base;
  std::optional<std::string> spkiSha256;  // trimmed; a blank pin counts as none

  // Fails on a missing "host" or "base".
  static Door fromJson(const NopayJson& map);
  // A door made on the client: id 0, the host lower-cased, port 443, no pin, base
  // "https://<host>/__api/api".
  static Door forHost(std::string_view host);
  NopayOrderedJson toJson() const;
  bool pinned() const { return spkiSha256 && !spkiSha256->empty(); }
  // "Door(3 h1.example.com pinned)".
  std::string toString() const;
  bool operator==(const Door&) const = default;
};

struct DoorHash {
  std::size_t operator()(const Door& door) const;
};

}  // namespace quelvo
