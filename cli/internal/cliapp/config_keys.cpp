#include "internal/cliapp/config_keys.h"

#include <charconv>

#include "internal/base/format.h"
#include "internal/base/strings.h"
#include "internal/catalog/catalog.h"

namespace quelvovpn::cliapp {

namespace {

using cliconfig::Config;
using Values = std::vector<std::string>;

constexpr std::int64_t kMinMTU = 576;
constexpr std::int64_t kMaxMTU = 9000;

std::string first(const Values& v) {
  return v.empty() ? std::string() : base::trimSpace(v.front());
}

configKey textKey(std::string Config::*field, std::string description) {
  return {[field](const Config& c) { return base::Json(c.*field); },
          [field](Config& c, const Values& v) {
            c.*field = first(v);
            return base::Error();
          },
          std::move(description)};
}

configKey listKey(std::vector<std::string> Config::*field, std::string description) {
  return {
      [field](const Config& c) { return (c.*field).empty() ? base::Json() : base::Json(c.*field); },
      [field](Config& c, const Values& v) {
        c.*field = list(v);
        return base::Error();
      },
      std::move(description)};
}

configKey boolKey(std::optional<bool> Config::*field, std::string description) {
  return {[field](const Config& c) { return (c.*field) ? base::Json(*(c.*field)) : base::Json(); },
          [field](Config& c, const Values& v) { return setBool(c.*field, v); },
          std::move(description)};
}

// A lower-cased text out of a fixed set (the empty text always allowed).
configKey choiceKey(std::string Config::*field, std::vector<std::string> allowed,
                    std::string refusal, std::string description) {
  return {
      [field](const Config& c) { return base::Json(c.*field); },
      [field, allowed = std::move(allowed), refusal = std::move(refusal)](Config& c,
                                                                          const Values& v) {
        const std::string value = base::toLower(first(v));
        if (!value.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
          return base::errorf(refusal, value);
        }
        c.*field = value;
        return base::Error();
      },
      std::move(description)};
}

base::Error setProtocol(Config& c, const Values& v) {
  const std::string value = first(v);
  if (value.empty()) {
    c.Protocol.clear();
    return nullptr;
  }
  const catalog::Protocol* row = catalog::Resolve(value);
  if (!row) {
    std::vector<std::string> names;
    for (const auto& r : catalog::All()) names.push_back(r.Name);
    return base::errorf("unknown protocol %q; known protocols are: %s", value,
                        base::join(names, ", "));
  }
  c.Protocol = row->Name;
  return nullptr;
}

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view s) {
  // One sign at most: "+-5" is no number.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  if (s.empty() || s.starts_with('+')) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

base::Error setMTU(Config& c, const Values& v) {
  const std::string value = first(v);
  if (value.empty()) {
    c.MTU = 0;
    return nullptr;
  }
  const auto mtu = parseDecimal(value);
  if (!mtu) return base::errorf("mtu must be a number, not %q", value);
  if (*mtu != 0 && (*mtu < kMinMTU || *mtu > kMaxMTU)) {
    return base::errorf(
        "an MTU of %d will not work; use a value between 576 and 9000, or 0 to let the profile "
        "decide",
        *mtu);
  }
  c.MTU = *mtu;
  return nullptr;
}

std::map<std::string, configKey> makeKeys() {
  std::map<std::string, configKey> k;
  k["api_base"] =
      textKey(&Config::APIBase, "the API endpoint, for staging or a private deployment");
  k["service"] = textKey(&Config::Service, "which VPN to use when none is named");
  k["protocol"] = {[](const Config& c) { return base::Json(c.Protocol); }, setProtocol,
                   "which protocol to use when none is named"};
  k["dns"] = listKey(&Config::DNS, "DNS servers to use while connected");
  k["routes"] = listKey(&Config::Routes, "destinations to send through the tunnel");
  k["exclude_routes"] = listKey(&Config::ExcludeRoutes, "destinations to keep off the tunnel");
  k["ipv6"] = boolKey(&Config::IPv6, "route IPv6 through the tunnel");
  k["kill_switch"] =
      boolKey(&Config::KillSwitch, "block traffic that would leave outside the tunnel");
  k["auto_connect"] =
      boolKey(&Config::AutoConnect, "bring the last tunnel up when the daemon starts");
  k["mtu"] = {[](const Config& c) { return base::Json(c.MTU); }, setMTU, "tunnel MTU"};
  k["socket"] = textKey(&Config::Socket, "the daemon control socket");
  k["log_level"] = choiceKey(&Config::LogLevel, {"error", "warn", "info", "debug"},
                             "log_level must be one of error, warn, info, debug (not %q)",
                             "how much the daemon logs");
  k["proxy_only"] =
      boolKey(&Config::ProxyOnly,
              "expose local SOCKS5/HTTP proxy through the tunnel without changing system routes");
  k["proxy_listen_socks"] =
      textKey(&Config::ProxyListenSocks,
              "SOCKS5 proxy listen address (for example 127.0.0.1:1080 or 0.0.0.0:1080)");
  k["proxy_listen_http"] =
      textKey(&Config::ProxyListenHTTP,
              "HTTP CONNECT proxy listen address (for example 127.0.0.1:8080 or 0.0.0.0:8080)");
  k["proxy_lan_allow"] =
      boolKey(&Config::ProxyLANAllow,
              "allow LAN devices (consoles, TVs, headsets) to connect to the local proxy");
  k["policy_mode"] = choiceKey(&Config::PolicyMode, {"all_vpn", "selected_vpn"},
                               "policy_mode must be all_vpn or selected_vpn (not %q)",
                               "router LAN policy mode (all_vpn or selected_vpn)");
  return k;
}

}  // namespace

const std::map<std::string, configKey>& configKeys() {
  static const auto keys = makeKeys();
  return keys;
}

std::string normaliseKey(std::string_view key) {
  std::string k = base::toLower(base::trimSpace(key));
  for (auto& c : k) {
    if (c == '-') c = '_';
  }
  return k;
}

base::Error unknownKey(std::string_view typed) {
  std::vector<std::string> names;
  for (const auto& [name, _] : configKeys()) names.push_back(name);
  return base::errorf("unknown setting %q; the settings are: %s", std::string(typed),
                      base::join(names, ", "));
}

std::vector<std::string> list(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    for (auto& item : base::splitList(v)) out.push_back(std::move(item));
  }
  return out;
}

base::Error setBool(std::optional<bool>& field, const std::vector<std::string>& values) {
  const std::string value = first(values);
  if (value.empty()) {
    field.reset();
    return nullptr;
  }
  const int b = base::parsePlainBool(value);
  if (b < 0) return base::errorf("expected true or false, not %q", value);
  field = b == 1;
  return nullptr;
}

base::Result<base::Json> configGet(const Config& c, std::string_view key) {
  const auto& keys = configKeys();
  auto it = keys.find(normaliseKey(key));
  if (it == keys.end()) return unknownKey(key);
  return it->second.get(c);
}

base::Error configSet(Config& c, std::string_view key, const std::vector<std::string>& values) {
  const auto& keys = configKeys();
  auto it = keys.find(normaliseKey(key));
  if (it == keys.end()) return unknownKey(key);
  Config next = c;
  if (auto err = it->second.set(next, values)) return err;
  c = std::move(next);
  return nullptr;
}

std::string formatConfigValue(const base::Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_array()) {
    std::vector<std::string> items;
    for (const auto& item : value)
      items.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    return base::join(items, ",");
  }
  return value.dump();
}

}  // namespace quelvovpn::cliapp
