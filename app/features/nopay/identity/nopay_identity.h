#pragma once
// How the trial's backend recognises this device and build: the client info sent with headers,
// queries and the start request; the install identity (the telemetry device id and its SHA-256
// device key); and a digest of the operating system's machine id.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "services/install_channel.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The store checkout context's headers; none on this desktop.
using NopayStoreHeaders = std::function<Task<std::map<std::string, std::string>>()>;

struct NopayClientInfo {
  std::string platform{kClientPlatform};
  std::string version;  // "<version>+<build>"
  std::string install = "unknown";
  std::string lang;
  std::string osVersion;  // at most 32 bytes of UTF-8
  NopayStoreHeaders storeHeaders;

  int64_t build() const { return parseBuild(version); }
  // The decimal number after the first "+", else 0.
  static int64_t parseBuild(std::string_view version);
  // The channel as the trial's backend names it: "appstore", "testflight", "dmg", "play", "apk",
  // or "unknown".
  static std::string_view installWire(InstallChannel channel);
  // From the loaded client identity, the install channel, the operating system's pretty name
  // and the given language.
  static Task<NopayClientInfo> current(std::string lang);
};

enum class NopayKeyKind { analyticsDevice };
std::string_view nopayKeyKindWire(NopayKeyKind kind);

struct NopayDeviceIdentity {
  std::string deviceKey;  // 64 lower-case hex digits, "X-Nopay-Device-Key"
  NopayKeyKind keyKind = NopayKeyKind::analyticsDevice;
  std::string deviceId;
};

class NopayInstallKey {
 public:
  // The telemetry device id unless given (tests).
  using DeviceIdSource = std::function<Task<std::string>()>;
  explicit NopayInstallKey(DeviceIdSource source = {});

  // One resolution shared by every caller; a failed one is forgotten so the next call retries.
  Task<NopayDeviceIdentity> identity();
  // SHA-256 of the lower-cased id, as 64 lower-case hex digits.
  static std::string deviceKeyOf(std::string_view deviceId);

 private:
  DeviceIdSource source_;
  std::shared_ptr<std::optional<Task<NopayDeviceIdentity>>> memo_;
};

class NopayMachineId {
 public:
  using Reader = std::function<std::optional<std::string>()>;
  // The digest of the machine id, or none (missing, shorter than 8 characters trimmed, or
  // unreadable). Reads "/etc/machine-id", then "/var/lib/dbus/machine-id", unless given.
  static std::optional<std::string> current(const Reader& read = {});
  static std::string hashOf(std::string_view text);
  // The first of `paths` that exists, read whole; none when none exists. Fails when that one
  // cannot be read.
  static std::optional<std::string> _read(const std::vector<std::string>& paths);
};

}  // namespace quelvo
