// WireGuard and obfuscated-WireGuard profile rules, and the small tests the other rules share.
// Every test here is linear in its text and answers false on anything it cannot read.
#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "kestrix/core/guard/profile_guard.h"
#include "models/lenient_text.h"
#include "models/text_lines.h"
#include "services/my_vpn/protocols/ip_literal.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using Settings = std::map<std::string, std::string>;

constexpr uint64_t kMaxHeaderValue = 4'294'967'295ULL;
constexpr uint64_t kMaxSmallValue = 65'535;

const Regex& compiled(const char* pattern) {
  // Only fixed patterns come here; one that does not compile is a programming fault.
  static std::map<const char*, Regex> cache;
  auto it = cache.find(pattern);
  if (it == cache.end()) it = cache.emplace(pattern, Regex::compile(pattern).value()).first;
  return it->second;
}

bool isIpLiteral(std::string_view text) { return isIpv4Literal(text) || isIpv6Literal(text); }

std::optional<uint64_t> port(std::string_view text) {
  auto value = VPNProtocolFactory::_parseUnsigned(text, kMaxSmallValue);
  if (!value || *value == 0) return std::nullopt;
  return value;
}

// One setting line of a profile: key lower-cased, value trimmed and not empty.
struct Setting {
  std::string key;
  std::string value;
};

enum class LineKind { skip, header, setting };

LineKind classify(const std::string& line, std::string* header, Setting* setting) {
  if (line.empty() || line[0] == '#' || line[0] == ';') return LineKind::skip;
  if (line.size() >= 3 && line.front() == '[' && line.back() == ']' &&
      line.find(']') == line.size() - 1) {
    *header = normalisedName(line.substr(1, line.size() - 2));
    return LineKind::header;
  }
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return LineKind::skip;
  setting->key = normalisedName(std::string_view(line).substr(0, eq));
  setting->value = trimText(std::string_view(line).substr(eq + 1));
  if (setting->value.empty()) return LineKind::skip;
  return LineKind::setting;
}

struct WireGuardParse {
  Settings interface;
  std::vector<Settings> peers;
  std::set<std::string> keys;  // of every setting, in a section or not
};

WireGuardParse parseWireGuard(std::string_view text) {
  WireGuardParse out;
  enum class Section { none, interface, peer } section = Section::none;
  forEachTrimmedLine(text, [&](const std::string& line) {
    std::string header;
    Setting setting;
    switch (classify(line, &header, &setting)) {
      case LineKind::skip:
        return;
      case LineKind::header:
        if (header == "interface") {
          section = Section::interface;
        } else if (header == "peer") {
          section = Section::peer;
          out.peers.emplace_back();
        } else {
          section = Section::none;
        }
        return;
      case LineKind::setting:
        out.keys.insert(setting.key);
        if (section == Section::interface) out.interface[setting.key] = setting.value;
        if (section == Section::peer) out.peers.back()[setting.key] = setting.value;
        return;
    }
  });
  return out;
}

const std::string* find(const Settings& settings, const char* key) {
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &it->second;
}

bool allItems(std::string_view list, bool (*test)(std::string_view)) {
  for (std::string_view item : separatedPieces(list, ',')) {
    if (!test(trimText(item))) return false;
  }
  return true;
}

bool allowedIpsItem(std::string_view item) { return VPNProtocolFactory::_isValidNetwork(item); }

bool addressItem(std::string_view item) {
  return isIpLiteral(item) || VPNProtocolFactory::_isValidNetwork(item);
}

bool isOnOff(const std::string& value) {
  const std::string v = lowerAscii(value);
  return v == "on" || v == "off" || v == "true" || v == "false";
}

bool smallRange(const std::string& value) {
  auto range = VPNProtocolFactory::_parseHeaderRange(value);
  return range && range->end <= kMaxSmallValue;
}

}  // namespace

bool VPNProtocolFactory::_isBlank(std::optional<std::string_view> text) {
  return !text || trimText(*text).empty();
}

bool VPNProtocolFactory::_isValidHost(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  std::string host = trimText(*text);
  if (isIpLiteral(host)) return true;
  if (host.back() == '.') host.pop_back();
  if (host.empty() || host.size() > 253) return false;
  const Regex& label = compiled("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z");
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    const std::string_view part = std::string_view(host).substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!label.matches(part)) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

bool VPNProtocolFactory::_isValidEndpoint(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  const std::string endpoint = trimText(*text);
  std::string host;
  std::string portText;
  if (endpoint.front() == '[') {
    const size_t close = endpoint.find(']');
    if (close == std::string::npos || close < 2) return false;
    if (close + 1 >= endpoint.size() || endpoint[close + 1] != ':' || close + 2 >= endpoint.size())
      return false;
    host = endpoint.substr(1, close - 1);
    if (!isIpv6Literal(host)) return false;
    portText = endpoint.substr(close + 2);
  } else {
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos || colon < 1 || colon + 1 == endpoint.size()) return false;
    host = endpoint.substr(0, colon);
    if (host.find(':') != std::string::npos) return false;
    portText = endpoint.substr(colon + 1);
  }
  return port(portText).has_value() && _isValidHost(host);
}

bool VPNProtocolFactory::_validPortValue(const nlohmann::json& value) {
  if (!value.is_string() && !value.is_number()) return false;
  return port(jsonText(value)).has_value();
}

bool VPNProtocolFactory::_isNonBlankString(const nlohmann::json& value) {
  return value.is_string() && !_isBlank(value.get_ref<const std::string&>());
}

bool VPNProtocolFactory::_isValidHostValue(const nlohmann::json& value) {
  return value.is_string() && _isValidHost(value.get_ref<const std::string&>());
}

bool VPNProtocolFactory::isValidWireGuardConfig(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  // The daemon's last check refuses these anyway; refusing them here lets the next candidate
  // profile of the service be tried instead of failing the connect.
  if (!kestrix::core::guard::guardProfile("wireguard", *text).accepted()) return false;
  const WireGuardParse parsed = parseWireGuard(*text);
  const Settings& iface = parsed.interface;
  const std::string* privateKey = find(iface, "privatekey");
  if (!privateKey || !_isValidWireGuardKey(*privateKey)) return false;
  const std::string* address = find(iface, "address");
  if (!address || !_isValidInterfaceAddressList(*address)) return false;
  if (const std::string* publicKey = find(iface, "publickey");
      publicKey && !_isValidWireGuardKey(*publicKey)) {
    return false;
  }
  if (parsed.peers.empty()) return false;
  for (const Settings& peer : parsed.peers) {
    const std::string* publicKey = find(peer, "publickey");
    if (!publicKey || !_isValidWireGuardKey(*publicKey)) return false;
    const std::string* allowed = find(peer, "allowedips");
    if (!allowed || _isBlank(*allowed) || !allItems(*allowed, allowedIpsItem)) return false;
    const std::string* endpoint = find(peer, "endpoint");
    if (!endpoint || !_isValidEndpoint(*endpoint)) return false;
    if (const std::string* psk = find(peer, "presharedkey"); psk && !_isValidWireGuardKey(*psk))
      return false;
  }
  return true;
}

bool VPNProtocolFactory::_isValidInterfaceAddressList(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  return allItems(*text, addressItem);
}

bool VPNProtocolFactory::_isValidNetwork(std::string_view text) {
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos || slash < 1 || slash + 1 == text.size()) return false;
  const std::string_view address = text.substr(0, slash);
  const std::string_view prefix = text.substr(slash + 1);
  if (isIpv4Literal(address)) return _parseUnsigned(prefix, 32).has_value();
  if (isIpv6Literal(address)) return _parseUnsigned(prefix, 128).has_value();
  return false;
}

bool VPNProtocolFactory::_isValidWireGuardKey(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  std::string key = trimText(*text);
  for (char& c : key) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (key.size() % 4 != 0) key.push_back('=');
  const auto bytes = base64Decode(key);
  return bytes && bytes->size() == 32;
}

bool VPNProtocolFactory::_isWireGuardKey(std::string_view text) {
  const std::string key = trimText(text);
  if (!compiled("^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=\\z").matches(key)) return false;
  const auto bytes = base64Decode(key);
  return bytes && bytes->size() == 32;
}

bool VPNProtocolFactory::isValidQuelvoConfig(std::optional<std::string_view> text) {
  if (!isValidWireGuardConfig(text)) return false;
  const WireGuardParse parsed = parseWireGuard(*text);
  for (const char* key : {"j1", "j2", "j3", "itime"}) {
    if (parsed.keys.count(key) > 0) return false;
  }
  const Settings& iface = parsed.interface;
  // One peer: a later section's setting stands over an earlier one's.
  Settings peer;
  for (const Settings& section : parsed.peers) {
    for (const auto& [key, value] : section) peer[key] = value;
  }
  for (const char* key : {"privatekey", "address"}) {
    if (!find(iface, key)) return false;
  }
  for (const char* key : {"publickey", "allowedips", "endpoint"}) {
    if (!find(peer, key)) return false;
  }
  const std::string* protection = find(iface, "headerprotectionkey");
  if (!protection || !_isWireGuardKey(*protection)) return false;
  for (const char* key : {"s1", "s2", "s3", "s4", "h1", "h2", "h3", "h4"}) {
    if (!find(iface, key)) return false;
  }
  const std::string* jmin = find(iface, "jmin");
  const std::string* jmax = find(iface, "jmax");
  if ((jmin == nullptr) != (jmax == nullptr)) return false;
  if (jmin) {
    const auto low = _parseUnsigned(*jmin, kMaxSmallValue);
    const auto high = _parseUnsigned(*jmax, kMaxSmallValue);
    if (!low || !high || *high < *low) return false;
  }
  if (const std::string* jc = find(iface, "jc"); jc && !_parseUnsigned(*jc, kMaxSmallValue))
    return false;

  // The padded sizes of the four message types must stay distinguishable.
  constexpr std::array<std::pair<const char*, uint64_t>, 4> kPadding{
      {{"s1", 148}, {"s2", 92}, {"s3", 64}, {"s4", 32}}};
  std::array<uint64_t, 4> sizes{};
  for (size_t i = 0; i < kPadding.size(); ++i) {
    const auto value = _parseUnsigned(*find(iface, kPadding[i].first), kMaxSmallValue);
    if (!value || *value < 12) return false;
    sizes[i] = kPadding[i].second + *value;
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (size_t j = i + 1; j < sizes.size(); ++j) {
      if (sizes[i] == sizes[j]) return false;
    }
  }

  std::vector<HeaderRange> headers;
  for (const char* key : {"h1", "h2", "h3", "h4"}) {
    const auto range = _parseHeaderRange(*find(iface, key));
    if (!range) return false;
    for (const HeaderRange& earlier : headers) {
      if (range->start <= earlier.end && earlier.start <= range->end) return false;
    }
    headers.push_back(*range);
  }
  for (const char* key : {"rekeyaftertime", "rekeytimeout", "rejectaftertime", "keepalivetimeout",
                          "maxhandshakeattempts", "contentpaddingaddition"}) {
    if (const std::string* value = find(iface, key); value && !smallRange(*value)) return false;
  }
  for (const char* key : {"randomtrailers", "disablecookies"}) {
    if (const std::string* value = find(iface, key); value && !isOnOff(*value)) return false;
  }
  for (const char* key : {"i1", "i2", "i3", "i4", "i5"}) {
    if (const std::string* value = find(iface, key); value && !_isValidCpsPacket(*value))
      return false;
  }
  if (const std::string* keepalive = find(peer, "persistentkeepalive");
      keepalive && !smallRange(*keepalive)) {
    return false;
  }
  return true;
}

std::optional<uint64_t> VPNProtocolFactory::_parseUnsigned(std::string_view text,
                                                           uint64_t maximum) {
  const std::string digits = trimText(text);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value > maximum) return std::nullopt;
  return value;
}

std::optional<HeaderRange> VPNProtocolFactory::_parseHeaderRange(std::string_view text) {
  const std::string value = trimText(text);
  if (auto single = _parseUnsigned(value, kMaxHeaderValue)) return HeaderRange{*single, *single};
  const auto m = compiled("^([0-9]++)\\s*+-\\s*+([0-9]++)\\z").match(value);
  if (!m) return std::nullopt;
  const auto first = _parseUnsigned(m->group(1), kMaxHeaderValue);
  const auto second = _parseUnsigned(m->group(2), kMaxHeaderValue);
  if (!first || !second || *second < *first) return std::nullopt;
  return HeaderRange{*first, *second};
}

bool VPNProtocolFactory::_isValidCpsPacket(std::string_view text) {
  const std::string packet = trimText(text);
  if (packet.empty()) return false;
  // Tags are found by hand: a regex search for "<[^>]*>" rescans the rest of the text from every
  // unclosed "<".
  const Regex& tagRule =
      compiled("^<(?:b 0x[0-9a-fA-F]+|r [0-9]{1,4}|rc [0-9]{1,4}|rd [0-9]{1,4}|t)>\\z");
  std::string outside;
  size_t tags = 0;
  size_t pos = 0;
  while (pos < packet.size()) {
    const size_t open = packet.find('<', pos);
    const size_t close = open == std::string::npos ? std::string::npos : packet.find('>', open);
    if (close == std::string::npos) {
      outside.append(packet, pos, std::string::npos);
      break;
    }
    outside.append(packet, pos, open - pos);
    if (!tagRule.matches(std::string_view(packet).substr(open, close + 1 - open))) return false;
    ++tags;
    pos = close + 1;
  }
  return tags > 0 && trimText(outside).empty();
}

}  // namespace quelvo
