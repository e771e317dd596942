#include "services/my_vpn/vpn_port_ladder.h"

#include <algorithm>
#include <charconv>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "models/lenient_text.h"
#include "services/my_vpn/separated_text.h"
#include "services/prefs/prefs.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

constexpr int64_t kMaxPort = 65535;

bool isPort(int64_t p) { return p >= 1 && p <= kMaxPort; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Where an endpoint line's value lies, and where its port begins within it.
struct EndpointLine {
  size_t equals = 0;                // index of the first "="
  size_t valueStart = 0;            // first byte of the trimmed value
  size_t valueEnd = 0;              // one past its last byte
  std::optional<size_t> portIndex;  // within the value
};

std::optional<size_t> portIndexOf(std::string_view value) {
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    if (value.size() - close - 1 < 2 || value[close + 1] != ':') return std::nullopt;
    return close + 2;
  }
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon == value.size() - 1)
    return std::nullopt;
  if (value.substr(0, colon).find(':') != std::string_view::npos) return std::nullopt;
  return colon + 1;
}

std::optional<EndpointLine> endpointLineOf(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && (isBlank(line[first]))) ++first;
  if (first < line.size() && (line[first] == '#' || line[first] == ';')) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  if (normalisedName(line.substr(0, eq)) != "endpoint") return std::nullopt;
  size_t vs = eq + 1;
  while (vs < line.size() && isBlank(line[vs])) ++vs;
  size_t ve = line.size();
  while (ve > vs && isBlank(line[ve - 1])) --ve;
  if (ve == vs) return std::nullopt;
  EndpointLine out{eq, vs, ve, portIndexOf(line.substr(vs, ve - vs))};
  return out;
}

std::optional<int64_t> parseDecimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return wholeDecimal<int64_t>(text);
}

}  // namespace

std::optional<int64_t> VpnPortLadder::endpointPortOf(std::string_view profile) {
  for (std::string_view line : separatedPieces(profile, '\n')) {
    const auto endpoint = endpointLineOf(line);
    if (!endpoint || !endpoint->portIndex) continue;
    const std::string_view value =
        line.substr(endpoint->valueStart, endpoint->valueEnd - endpoint->valueStart);
    if (auto port = parseDecimal(value.substr(*endpoint->portIndex))) return port;
  }
  return std::nullopt;
}

std::string VpnPortLadder::withEndpointPort(std::string_view profile, int64_t port) {
  std::string out;
  out.reserve(profile.size() + 8);
  bool firstLine = true;
  for (std::string_view line : separatedPieces(profile, '\n')) {
    if (!firstLine) out += '\n';
    firstLine = false;
    const auto endpoint = endpointLineOf(line);
    if (!endpoint || !endpoint->portIndex) {
      out += line;
      continue;
    }
    out += line.substr(0, endpoint->valueStart);  // up to "=" and the blanks after it
    out += line.substr(endpoint->valueStart, *endpoint->portIndex);
    out += std::to_string(port);
    out += line.substr(endpoint->valueEnd);  // the blanks that ended the line
  }
  return out;
}

std::vector<int> VpnPortLadder::order(std::optional<int64_t> endpointPort,
                                      std::optional<int64_t> rememberedPort) {
  std::vector<int> ports;
  auto add = [&](int64_t p) {
    if (isPort(p) && std::find(ports.begin(), ports.end(), p) == ports.end())
      ports.push_back(static_cast<int>(p));
  };
  if (rememberedPort) add(*rememberedPort);
  if (endpointPort) add(*endpointPort);
  for (int p : kPortLadderFallbacks) add(p);
  if (ports.size() > kPortLadderRungs) ports.resize(kPortLadderRungs);
  return ports;
}

std::string VpnPortLadder::preferenceKey(std::string_view serviceId) {
  return "vpn.port.quelvo." + std::string(serviceId);
}

Task<std::optional<int>> VpnPortLadder::rememberedPort(std::string serviceId) {
  if (serviceId.empty()) co_return std::nullopt;
  std::optional<int64_t> stored;
  try {
    Prefs* prefs = co_await Prefs::instance();
    stored = prefs->getInt(preferenceKey(serviceId));
  } catch (...) {
    rethrowIfCancelled();
    stored.reset();
  }
  if (stored && isPort(*stored)) co_return static_cast<int>(*stored);
  co_return std::nullopt;
}

namespace {
Task<void> storePort(std::string serviceId, int port) {
  std::string failure;
  try {
    Prefs* prefs = co_await Prefs::instance();
    // A false answer only means the disk write is still being retried; the value is kept.
    co_await prefs->setInt(VpnPortLadder::preferenceKey(serviceId), port);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    rethrowIfCancelled();
    failure = "unknown error";
  }
  if (!failure.empty())
    logLine(LogLevel::debug,
            "[VpnPortLadder] could not remember " + std::to_string(port) + ": " + failure);
}
}  // namespace

void VpnPortLadder::remember(std::string serviceId, int port) {
  if (serviceId.empty()) return;
  spawn(storePort(std::move(serviceId), port), "VpnPortLadder.remember");
}

std::mt19937& VpnPortLadder::random() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace quelvo
