// TrustTunnel profiles: a small TOML subset or a "tt://" deep link of tagged byte records. The
// parse only decides acceptance; the stored text is what the daemon gets.
#include <glib.h>

#include <map>
#include <vector>

#include "models/lenient_text.h"
#include "models/protocol_artifact.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;

struct Fields {
  std::string host, user, password;
  std::vector<std::string> addresses;
};

std::optional<TrustTunnelClientConfig> complete(const Fields& f) {
  if (F::_isBlank(f.host) || F::_isBlank(f.user) || F::_isBlank(f.password) ||
      f.addresses.empty()) {
    return std::nullopt;
  }
  return TrustTunnelClientConfig{};
}

bool trustTunnelConfigEndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Malformed sequences become replacement characters instead of refusing the link.
std::string lenientUtf8(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace

std::optional<TrustTunnelClientConfig> VPNProtocolFactory::trustTunnelConfigFromRaw(
    std::optional<std::string_view> text) {
  if (_isBlank(text)) return std::nullopt;
  const std::string trimmed = trimText(*text);
  if (trimmed.rfind("tt://", 0) == 0) return _parseTrustTunnelDeepLink(trimmed);
  return _parseTrustTunnelToml(trimmed);
}

std::optional<TrustTunnelClientConfig> VPNProtocolFactory::_parseTrustTunnelToml(
    std::string_view text) {
  if (text.find('=') == std::string_view::npos) return std::nullopt;
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> lists;
  bool inMultiLine = false;
  for (std::string_view raw : separatedPieces(text, '\n')) {
    const std::string line = trimText(raw);
    if (inMultiLine) {
      if (trustTunnelConfigEndsWith(line, "\"\"\"")) inMultiLine = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string key = trimText(std::string_view(line).substr(0, eq));
    const std::string value = trimText(std::string_view(line).substr(eq + 1));
    if (value.rfind("\"\"\"", 0) == 0) {
      if (!(value.size() > 3 && trustTunnelConfigEndsWith(value, "\"\"\""))) inMultiLine = true;
    } else if (!value.empty() && value[0] == '[') {
      std::string_view inner = std::string_view(value).substr(1);
      if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
      std::vector<std::string> items;
      size_t pos = 0;
      while (true) {
        const size_t open = inner.find('"', pos);
        if (open == std::string_view::npos) break;
        const size_t close = inner.find('"', open + 1);
        if (close == std::string_view::npos) break;
        if (close > open + 1) items.emplace_back(inner.substr(open + 1, close - open - 1));
        pos = close + 1;
      }
      lists[key] = std::move(items);
    } else if (!value.empty() && value[0] == '"') {
      const size_t close = value.find('"', 1);
      if (close != std::string::npos) values[key] = value.substr(1, close - 1);
    } else {
      values[key] = value;
    }
  }
  Fields f;
  f.host = values["hostname"];
  f.user = values["username"];
  f.password = values["password"];
  f.addresses = lists["addresses"];
  return complete(f);
}

std::optional<TrustTunnelClientConfig> VPNProtocolFactory::_parseTrustTunnelDeepLink(
    std::string_view text) {
  std::string_view payload;
  if (text.rfind("tt://?", 0) == 0) {
    payload = text.substr(6);
  } else if (text.rfind("tt://", 0) == 0) {
    payload = text.substr(5);
  } else {
    return std::nullopt;
  }
  if (payload.empty()) return std::nullopt;
  const auto bytes = decodeArtifactBase64(payload);
  if (!bytes) return std::nullopt;
  Fields f;
  size_t pos = 0;
  while (pos < bytes->size()) {
    const auto tag = _readTrustTunnelVarInt(*bytes, pos);
    if (!tag) return std::nullopt;
    const auto length = _readTrustTunnelVarInt(*bytes, tag->first);
    if (!length) return std::nullopt;
    const size_t valueStart = length->first;
    if (length->second > bytes->size() - valueStart) return std::nullopt;
    const std::string_view value =
        std::string_view(*bytes).substr(valueStart, static_cast<size_t>(length->second));
    pos = valueStart + static_cast<size_t>(length->second);
    switch (tag->second) {
      case 1:
        f.host = lenientUtf8(value);
        break;
      case 2:
        if (auto address = lenientUtf8(value); !address.empty())
          f.addresses.push_back(std::move(address));
        break;
      case 5:
        f.user = lenientUtf8(value);
        break;
      case 6:
        f.password = lenientUtf8(value);
        break;
      default:
        break;
    }
  }
  return complete(f);
}

std::optional<std::pair<size_t, uint64_t>> VPNProtocolFactory::_readTrustTunnelVarInt(
    std::string_view bytes, size_t position) {
  if (position >= bytes.size()) return std::nullopt;
  const auto first = static_cast<unsigned char>(bytes[position]);
  const size_t size = size_t{1} << (first >> 6);
  if (size > bytes.size() - position) return std::nullopt;
  uint64_t value = first & 0x3f;
  for (size_t i = 1; i < size; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[position + i]);
  return std::make_pair(position + size, value);
}

}  // namespace quelvo
