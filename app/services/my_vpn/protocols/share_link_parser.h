#pragma once
// v2ray-style share links (vmess, vless, trojan, ss, socks) turned into a complete xray client
// configuration. A pure function: no I/O, no globals, no logging; a link it cannot read in full is
// refused, never half-built.
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace quelvo {

class ShareLinkParser {
 public:
  static constexpr size_t kMaxLinkBytes = 64 * 1024;
  // The port the one inbound listens on, on 127.0.0.1 only.
  static constexpr int kInboundPort = 10808;

  // "log", one loopback "inbounds" entry, "outbounds" (the proxy first), "dns" and "routing",
  // without nulls, as JSON indented by two spaces.
  static Result<std::string> toXrayJson(std::string_view link);
};

}  // namespace quelvo
