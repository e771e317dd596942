#pragma once
// The client's settings file "config.json", the paths that choose it and the QUELVOVPN_*
// environment overlaid on it (a flag wins over the environment, the environment over the file).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"

namespace quelvovpn::cliconfig {

inline constexpr const char* kSystemConfigPath = "/etc/quelvovpn/config.json";
inline constexpr const char* kConfigFileName = "config.json";

// A per-device router policy: only kept through the file.
struct DevicePolicy {
  std::string Name;
  std::string Match;
  std::string Route;
  friend bool operator==(const DevicePolicy&, const DevicePolicy&) = default;
};

// Every field is optional; empty fields are left out of the file.
struct Config {
  std::string APIBase;
  std::string Service;
  std::string Protocol;
  std::vector<std::string> DNS;
  std::vector<std::string> Routes;
  std::vector<std::string> ExcludeRoutes;
  std::optional<bool> IPv6;
  std::int64_t MTU = 0;
  std::optional<bool> KillSwitch;
  std::optional<bool> AutoConnect;
  std::string Socket;
  std::string LogLevel;
  std::optional<bool> ProxyOnly;
  std::string ProxyListenSocks;
  std::string ProxyListenHTTP;
  std::optional<bool> ProxyLANAllow;
  std::string PolicyMode;
  std::vector<DevicePolicy> DevicePolicies;

  // Overlays the environment variables that are set (in memory only).
  void Env();

  friend bool operator==(const Config&, const Config&) = default;
};

// The JSON object of the file: keys in field order, empty ones left out.
base::Json toJSON(const Config& c);
// Strict decoding: a value of the wrong type for a key is an error; unknown keys are ignored.
base::Result<Config> fromJSON(const base::Json& j);

// The client's user directory: QUELVOVPN_HOME, else $XDG_CONFIG_HOME/quelvovpn, else
// ~/.config/quelvovpn; empty when none is known.
std::string userDir();

// The settings file to use, given the "--config" option (may be empty).
std::string Path(const std::string& flagPath);

// A missing file is an empty record; a read failure "read %s: %w"; bad contents
// "%s is not valid JSON: %w".
base::Result<Config> Load(const std::string& path);

// Writes the file (0600) through "<path>.tmp" and a rename, making its directory (0700) first.
// A file that exists keeps its mode.
base::Error Save(const std::string& path, const Config& c);
// The same for a whole document (a file's own keys, known or not).
base::Error SaveDocument(const std::string& path, const base::Json& doc);
// The file's JSON object as it stands: an empty object when the file is missing or holds null.
base::Result<base::Json> LoadDocument(const std::string& path);

}  // namespace quelvovpn::cliconfig
