#pragma once
// What a LAN proxy client asks for, read from the bytes it sent: an HTTP request head (CONNECT or
// an absolute-form request) or a SOCKS5 greeting and CONNECT request. Pure functions over bytes,
// linear in the input, so the relay and the fuzz harness share them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// The request head may take this many bytes, its blank line included.
inline constexpr std::size_t kLanProxyMaxHead = 16384;

struct ProxyTarget {
  std::string host;  // a name or an address literal without brackets
  uint16_t port = 0;
};

// Where the head ends (just after "\r\n\r\n") in bytes; the search starts at `from` (bytes before
// it were searched already: only the last three are looked at again). None while missing.
std::optional<std::size_t> findHeadEnd(std::string_view bytes, std::size_t from = 0);

struct HttpProxyRequest {
  bool connect = false;  // CONNECT: answer 200 and relay; else forward the buffer as it came
  ProxyTarget target;
};

// The request line of a head; none for a malformed line, a target without a host or a port outside
// 1-65535 (the connection then closes).
std::optional<HttpProxyRequest> parseProxyHead(std::string_view head);
// A CONNECT target: "host", "host:port" (a port that is no number gives 443), "[v6]" or
// "[v6]:port".
std::optional<ProxyTarget> parseConnectTarget(std::string_view target);

// ---- SOCKS5 ----
inline constexpr uint8_t kSocksVersion = 5;

enum class SocksStep { incomplete, accepted, refused };
struct SocksGreeting {
  SocksStep step = SocksStep::incomplete;
  std::size_t length = 0;  // bytes the greeting took
};
// Accepted only when "no authentication" (method 0) is offered.
SocksGreeting parseSocksGreeting(std::string_view bytes);

enum class SocksReply : uint8_t {
  succeeded = 0x00,
  notAllowed = 0x02,
  hostUnreachable = 0x04,
  connectionRefused = 0x05,
  commandNotSupported = 0x07,
  addressTypeNotSupported = 0x08,
};
struct SocksRequest {
  SocksStep step = SocksStep::incomplete;
  std::size_t length = 0;
  ProxyTarget target;
  SocksReply refusal = SocksReply::commandNotSupported;  // when refused
};
// The request after the greeting: CONNECT only, address types 1, 3 and 4.
SocksRequest parseSocksRequest(std::string_view bytes);
// The ten-byte reply with an IPv4 zero address.
std::string socksReply(SocksReply reply);

}  // namespace quelvo
