// The premium protocol's carrier ports per service key: the maps in memory, their preferences,
// the override rotation and the list the premium engine is started with.
#include <algorithm>
#include <charconv>

#include "foundation/log.h"
#include "models/lenient_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/kestrix_api.h"
#include "services/prefs/prefs.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

constexpr Logger kKestrixPortsLog("KESTRIX PORTS");

// A key beginning "free:" also looks at the shared key "free".
bool isFreeKey(const std::string& key) { return key.rfind("free:", 0) == 0; }

std::string prefName(const char* base, const std::string& key) {
  return key.empty() ? std::string(base) : std::string(base) + "_" + key;
}

// A whole decimal number, nothing else.
std::optional<int> portNumber(std::string_view text) {
  if (text.size() > 5) return std::nullopt;
  return wholeDecimal<int>(text);
}

bool poolPort(int port) { return port >= 1 && port <= 65535 && port != 22; }

std::vector<std::string> decimalTexts(const std::vector<int>& ports) {
  std::vector<std::string> out;
  out.reserve(ports.size());
  for (int port : ports) out.push_back(std::to_string(port));
  return out;
}

}  // namespace

bool KestrixApi::isKestrixOnlyPort22(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  const auto& only = _kestrixOnlyPort22();
  const auto lookup = [&](const std::string& k) -> std::optional<bool> {
    const auto it = only.find(k);
    if (it == only.end()) return std::nullopt;
    return it->second;
  };
  if (isFreeKey(key)) {
    for (const std::string& k : {key, std::string("free"), std::string()}) {
      if (const auto v = lookup(k)) return *v;
    }
    return false;
  }
  if (const auto v = lookup(key)) return *v;
  return lookup("").value_or(false);
}

std::optional<std::string> KestrixApi::getKestrixPortOverride(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  if (key.empty() || isKestrixOnlyPort22(key)) return std::nullopt;
  const auto& overrides = _kestrixPortOverrides();
  if (const auto it = overrides.find(key); it != overrides.end()) return it->second;
  if (isFreeKey(key)) {
    if (const auto it = overrides.find("free"); it != overrides.end()) return it->second;
  }
  return std::nullopt;
}

const std::vector<int>& KestrixApi::defaultFallbackPorts() {
  static const std::vector<int> ports = {2083, 2087, 2096, 8443, 8880, 24443, 44443};
  return ports;
}

std::map<std::string, std::vector<int>>& KestrixApi::_kestrixEnabledFallbackPorts() {
  return accountCallsState().fallbackPorts;
}

std::vector<int> KestrixApi::getKestrixActiveFallbackPorts(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  if (KestrixApi::isKestrixOnlyPort22(key)) return {};
  const auto& pools = _kestrixEnabledFallbackPorts();
  std::vector<std::string> lookup = {key};
  if (isFreeKey(key)) lookup.emplace_back("free");
  lookup.emplace_back();
  for (const auto& k : lookup) {
    const auto it = pools.find(k);
    if (it != pools.end() && !it->second.empty()) return it->second;
  }
  return defaultFallbackPorts();
}

bool KestrixApi::isKestrixCustomPortDistribution(const std::string& serviceKey) {
  return KestrixApi::isKestrixOnlyPort22(serviceKey) ||
         getKestrixActiveFallbackPorts(serviceKey) != defaultFallbackPorts();
}

std::optional<std::vector<std::string>> KestrixApi::getKestrixCustomCarrierPortsForEngine(
    const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  if (KestrixApi::isKestrixOnlyPort22(key)) return std::vector<std::string>{"22"};
  std::optional<int> pinned;
  if (const auto override = KestrixApi::getKestrixPortOverride(key)) {
    pinned = portNumber(*override);
    if (pinned == 22) pinned.reset();
  }
  if (pinned || isKestrixCustomPortDistribution(key)) {
    std::vector<std::string> ports;
    const auto add = [&](std::string port) {
      if (std::find(ports.begin(), ports.end(), port) == ports.end())
        ports.push_back(std::move(port));
    };
    if (pinned) add(std::to_string(*pinned));
    for (int port : getKestrixActiveFallbackPorts(key)) add(std::to_string(port));
    add("22");
    return ports;
  }
  const auto& only = KestrixApi::_kestrixOnlyPort22();
  if (const auto it = only.find(key); it != only.end() && !it->second) {
    return std::vector<std::string>{};
  }
  return std::nullopt;
}

Task<void> KestrixApi::loadKestrixPortDistribution(std::string serviceKey) {
  const std::string key = trimText(serviceKey);
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!prefs) co_return;
    const std::string flagName = prefName(kKestrixOnly22Pref, key);
    if (prefs->containsKey(flagName)) {
      const bool only22 = prefs->getBool(flagName).value_or(false);
      KestrixApi::_kestrixOnlyPort22()[key] = only22;
      if (only22) KestrixApi::_kestrixPortOverrides().erase(key);
    }
    if (const auto stored = prefs->getStringList(prefName(kKestrixPoolPref, key))) {
      std::vector<int> ports;
      for (const auto& text : *stored) {
        const auto port = portNumber(trimText(text));
        if (port && poolPort(*port)) ports.push_back(*port);
      }
      if (!ports.empty()) _kestrixEnabledFallbackPorts()[key] = std::move(ports);
    }
  } catch (const std::exception& e) {
    kKestrixPortsLog.warn("stored port choice unreadable: {}", e.what());
  }
}

Task<void> KestrixApi::setKestrixPortDistribution(std::string serviceKey, std::vector<int> ports,
                                                  bool only22) {
  const std::string key = trimText(serviceKey);
  std::vector<int> kept;
  for (int port : ports) {
    if (poolPort(port)) kept.push_back(port);
  }
  const bool effective = only22 || kept.empty();
  KestrixApi::_kestrixOnlyPort22()[key] = effective;
  if (effective) {
    KestrixApi::_kestrixPortOverrides().erase(key);
    _kestrixEnabledFallbackPorts().erase(key);
  } else {
    _kestrixEnabledFallbackPorts()[key] = kept;
  }
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!prefs) co_return;
    Task<bool> flagWrite = prefs->setBool(prefName(kKestrixOnly22Pref, key), effective);
    co_await flagWrite;
    if (effective) {
      Task<bool> removal = prefs->remove(prefName(kKestrixPoolPref, key));
      co_await removal;
    } else {
      Task<bool> poolWrite =
          prefs->setStringList(prefName(kKestrixPoolPref, key), decimalTexts(kept));
      co_await poolWrite;
    }
  } catch (const std::exception& e) {
    kKestrixPortsLog.warn("port choice not stored: {}", e.what());
  }
}

void KestrixApi::setKestrixPortOverride(const std::string& serviceKey,
                                        const std::optional<std::string>& port) {
  const std::string key = trimText(serviceKey);
  if (key.empty()) return;
  const std::string value = port ? trimText(*port) : std::string();
  if (!value.empty() && value != "22") {
    KestrixApi::_kestrixPortOverrides()[key] = value;
  } else {
    KestrixApi::_kestrixPortOverrides().erase(key);
  }
}

std::string KestrixApi::rotateKestrixPortOverride(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  auto& overrides = KestrixApi::_kestrixPortOverrides();
  if (KestrixApi::isKestrixOnlyPort22(key)) {
    overrides.erase(key);
    return "22";
  }
  std::vector<std::string> cycle = decimalTexts(getKestrixActiveFallbackPorts(key));
  cycle.emplace_back(kKestrixAutoPort);
  cycle.emplace_back("22");
  const auto current = KestrixApi::getKestrixPortOverride(key);
  const auto at = current ? std::find(cycle.begin(), cycle.end(), *current) : cycle.end();
  const size_t next =
      at == cycle.end() ? 0 : (static_cast<size_t>(at - cycle.begin()) + 1) % cycle.size();
  const std::string chosen = cycle[next];
  const auto store = [&](const std::string& k) {
    if (chosen == "22") {
      overrides.erase(k);
    } else {
      overrides[k] = chosen;
    }
  };
  if (!key.empty()) store(key);
  if (isFreeKey(key)) store("free");
  return chosen;
}

std::map<std::string, std::string>& KestrixApi::_kestrixPortOverrides() {
  return accountCallsState().portOverrides;
}
std::map<std::string, bool>& KestrixApi::_kestrixOnlyPort22() {
  return accountCallsState().onlyPort22;
}

}  // namespace quelvo
