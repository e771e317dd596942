/*
 * Moves the client's settings between a Config in memory, a JSON object and the file on disk. Path
 * picks the file, Load reads it through fromJSON, Env overlays the environment on the loaded
 * record, and Save goes back through toJSON and SaveDocument. Env has to come after Load for the
 * environment to win over the file, and saving a record after Env writes the environment's values
 * into the file too. LoadDocument and SaveDocument bypass Config and carry the raw object, so keys
 * without a field in Config survive an edit.
 */
#include "internal/cliconfig/config.h"

#include <sys/stat.h>

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/strings.h"

namespace quelvovpn::cliconfig {

using base::Json;

namespace {

void putText(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}
void putList(Json& j, const char* key, const std::vector<std::string>& v) {
  if (!v.empty()) j[key] = v;
}
// An explicit false is written, which keeps it distinct in the file from an option that was never
// set.
void putBool(Json& j, const char* key, const std::optional<bool>& v) {
  if (v) j[key] = *v;
}

// A variable counts only when set to a non-empty text.
std::string env(const char* name) { return base::getEnv(name); }

// The fallback name is read only when the first variable is unset or empty. If neither gives a
// text, the field keeps what it had, so a variable cannot clear a setting.
void envText(std::string& field, const char* name, const char* fallback = nullptr) {
  std::string v = env(name);
  if (v.empty() && fallback) v = env(fallback);
  if (!v.empty()) field = v;
}

// A list from the environment replaces the field as a whole; it is not merged with the file's
// entries.
void envList(std::vector<std::string>& field, const char* name) {
  const std::string v = env(name);
  if (!v.empty()) field = base::splitList(v);
}

// A negative parse result means there is no usable boolean: the fallback name is tried, and
// failing that the field stays as it was. A result of 0 stores an explicit false, not an unset
// option.
void envBool(std::optional<bool>& field, const char* name, const char* fallback = nullptr) {
  int b = base::parsePlainBool(env(name));
  if (b < 0 && fallback) b = base::parsePlainBool(env(fallback));
  if (b >= 0) field = b == 1;
}

// Takes an optional sign followed by decimal digits and nothing else, so "1420" and "+1420" give
// 1420 while "1420x", "-" and " 1420" fail. out is written only on success.
bool parseDecimal(const std::string& s, std::int64_t& out) {
  if (s.empty()) return false;
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Tested before the multiplication, so v never overflows. With v = 922337203685477580 a next
    // digit 7 passes and gives INT64_MAX, while 8 lowers the limit to 922337203685477579 and is
    // refused. The magnitude is built as a positive number, so INT64_MIN is refused as well.
    if (v > (INT64_MAX - (s[i] - '0')) / 10) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = s[0] == '-' ? -v : v;
  return true;
}

}  // namespace

void Config::Env() {
  envText(APIBase, "QUELVOVPN_API");
  envText(Service, "QUELVOVPN_SERVICE");
  envText(Protocol, "QUELVOVPN_PROTOCOL");
  envList(DNS, "QUELVOVPN_DNS");
  envList(Routes, "QUELVOVPN_ROUTES");
  envList(ExcludeRoutes, "QUELVOVPN_EXCLUDE_ROUTES");
  envText(Socket, "QUELVOVPN_SOCKET");
  envText(LogLevel, "QUELVOVPN_LOG_LEVEL");
  envBool(IPv6, "QUELVOVPN_IPV6");
  envBool(KillSwitch, "QUELVOVPN_KILL_SWITCH");
  envBool(AutoConnect, "QUELVOVPN_AUTO_CONNECT");
  // A malformed number leaves the MTU from the file in place. A value of 0 is stored and puts the
  // field back to its default, which toJSON leaves out.
  if (std::int64_t mtu; parseDecimal(env("QUELVOVPN_MTU"), mtu)) MTU = mtu;
  envBool(ProxyOnly, "QUELVOVPN_PROXY_ONLY", "QUELVO_PROXY_ONLY");
  envText(ProxyListenSocks, "QUELVOVPN_PROXY_LISTEN_SOCKS", "QUELVO_PROXY_LISTEN_SOCKS");
  envText(ProxyListenHTTP, "QUELVOVPN_PROXY_LISTEN_HTTP", "QUELVO_PROXY_LISTEN_HTTP");
  envBool(ProxyLANAllow, "QUELVOVPN_PROXY_LAN_ALLOW", "QUELVO_PROXY_LAN_ALLOW");
  envText(PolicyMode, "QUELVOVPN_POLICY_MODE", "QUELVO_POLICY_MODE");
}

Json toJSON(const Config& c) {
  Json j = Json::object();
  putText(j, "api_base", c.APIBase);
  putText(j, "service", c.Service);
  putText(j, "protocol", c.Protocol);
  putList(j, "dns", c.DNS);
  putList(j, "routes", c.Routes);
  putList(j, "exclude_routes", c.ExcludeRoutes);
  putBool(j, "ipv6", c.IPv6);
  if (c.MTU != 0) j["mtu"] = c.MTU;
  putBool(j, "kill_switch", c.KillSwitch);
  putBool(j, "auto_connect", c.AutoConnect);
  putText(j, "socket", c.Socket);
  putText(j, "log_level", c.LogLevel);
  putBool(j, "proxy_only", c.ProxyOnly);
  putText(j, "proxy_listen_socks", c.ProxyListenSocks);
  putText(j, "proxy_listen_http", c.ProxyListenHTTP);
  putBool(j, "proxy_lan_allow", c.ProxyLANAllow);
  putText(j, "policy_mode", c.PolicyMode);
  // An empty name is left out of a policy, but match and route are written even when empty.
  if (!c.DevicePolicies.empty()) {
    Json list = Json::array();
    for (const auto& p : c.DevicePolicies) {
      Json o = Json::object();
      putText(o, "name", p.Name);
      o["match"] = p.Match;
      o["route"] = p.Route;
      list.push_back(std::move(o));
    }
    j["device_policies"] = std::move(list);
  }
  return j;
}

// The field readers signal a value of the wrong type by throwing DecodeFailure. The catch turns
// that into an error result, and the half-filled record is dropped with it.
base::Result<Config> fromJSON(const Json& j) {
  try {
    Config c;
    base::FieldReader r(j, "Config");
    r.text("api_base", c.APIBase);
    r.text("service", c.Service);
    r.text("protocol", c.Protocol);
    r.textList("dns", c.DNS);
    r.textList("routes", c.Routes);
    r.textList("exclude_routes", c.ExcludeRoutes);
    r.optBoolean("ipv6", c.IPv6);
    r.integer("mtu", c.MTU);
    r.optBoolean("kill_switch", c.KillSwitch);
    r.optBoolean("auto_connect", c.AutoConnect);
    r.text("socket", c.Socket);
    r.text("log_level", c.LogLevel);
    r.optBoolean("proxy_only", c.ProxyOnly);
    r.text("proxy_listen_socks", c.ProxyListenSocks);
    r.text("proxy_listen_http", c.ProxyListenHTTP);
    r.optBoolean("proxy_lan_allow", c.ProxyLANAllow);
    r.text("policy_mode", c.PolicyMode);
    if (const Json* list = r.find("device_policies")) {
      if (!list->is_array()) r.mismatch("device_policies", *list, "[]DevicePolicy");
      for (const auto& item : *list) {
        DevicePolicy p;
        base::FieldReader pr(item, "DevicePolicy");
        pr.text("name", p.Name);
        pr.text("match", p.Match);
        pr.text("route", p.Route);
        c.DevicePolicies.push_back(std::move(p));
      }
    }
    return c;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

std::string userDir() {
  // This directory is used as given, while the two choices below have a "quelvovpn" directory
  // appended.
  if (auto v = env("QUELVOVPN_HOME"); !v.empty()) return v;
  if (auto v = env("XDG_CONFIG_HOME"); !v.empty()) return base::joinPath(v, "quelvovpn");
  if (auto home = base::homeDir(); !home.empty())
    return base::joinPath(base::joinPath(home, ".config"), "quelvovpn");
  return "";
}

std::string Path(const std::string& flagPath) {
  if (!flagPath.empty()) return flagPath;
  if (auto v = env("QUELVOVPN_CONFIG"); !v.empty()) return v;
  const std::string dir = userDir();
  const std::string user = dir.empty() ? std::string() : base::joinPath(dir, kConfigFileName);
  // A user file that exists hides the system-wide one. When neither exists the user path is
  // answered, so a first Save goes to the user's directory; the system path remains for when it
  // exists alone or no user directory is known.
  if (!user.empty() && base::fileExists(user)) return user;
  if (!user.empty() && !base::fileExists(kSystemConfigPath)) return user;
  return kSystemConfigPath;
}

base::Result<Config> Load(const std::string& path) {
  auto data = base::readFile(path);
  if (!data.ok()) {
    // Only a missing file counts as empty settings. Another failure, such as a refused permission,
    // is reported, since going on with defaults would hide the user's settings.
    auto* sys = base::as<base::SysError>(data.error());
    if (sys && sys->isNotFound()) return Config{};
    return base::errorf("read %s: %w", path, data.error());
  }
  auto parsed = base::parseJSON(*data);
  if (!parsed.ok()) return base::errorf("%s is not valid JSON: %w", path, parsed.error());
  auto c = fromJSON(*parsed);
  if (!c.ok()) return base::errorf("%s is not valid JSON: %w", path, c.error());
  return c;
}

base::Error Save(const std::string& path, const Config& c) { return SaveDocument(path, toJSON(c)); }

base::Result<Json> LoadDocument(const std::string& path) {
  auto data = base::readFile(path);
  if (!data.ok()) {
    auto* sys = base::as<base::SysError>(data.error());
    if (sys && sys->isNotFound()) return Json::object();
    return base::errorf("read %s: %w", path, data.error());
  }
  auto parsed = base::parseJSON(*data);
  if (!parsed.ok()) return base::errorf("%s is not valid JSON: %w", path, parsed.error());
  // A file holding null is taken as an empty object, but an array or a plain value is an error,
  // because callers add and change keys in the result.
  if (parsed->is_null()) return Json::object();
  if (!parsed->is_object()) return base::errorf("%s does not hold a JSON object", path);
  return parsed;
}

base::Error SaveDocument(const std::string& path, const Json& doc) {
  // The temporary file is written beside the target, so the directory has to exist before the
  // write.
  if (auto err = base::mkdirAll(base::dirName(path), 0700)) return err;
  const std::string text = base::encodeIndent(doc) + "\n";
  // A file that exists keeps its permissions (a system-wide file may be meant for every user).
  unsigned mode = 0600;
  // The rename puts a new file in place of the old one, so the old mode must be read first and
  // handed on. The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. A
  // path that is missing or not a regular file gets 0600.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  return base::writeFileReplace(path, path + ".tmp", text, mode);
}

}  // namespace quelvovpn::cliconfig
