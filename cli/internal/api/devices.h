#pragma once
// The sessions signed in to the account, and what the backend knows of a device that asks to
// sign in with a code.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"

namespace quelvovpn::api {

struct Device {
  std::int64_t ID = 0;
  bool Current = false;  // the session of this program
  std::string LoginMethod;
  std::string Platform;
  std::string AppVersion;
  std::string Install;
  std::string DeviceName;
  std::string IP;
  std::string CreatedAt;   // RFC 3339
  std::string LastSeenAt;  // RFC 3339
};

struct DeviceLinkInfo {
  std::string Platform;
  std::string AppVersion;
  std::string Install;
  std::string DeviceName;
  std::string IP;
  std::string Status;
};

base::Json toJSON(const Device& d);
base::Result<std::vector<Device>> devicesFromJSON(const base::Json& j);
base::Result<DeviceLinkInfo> deviceLinkInfoFromJSON(const base::Json& j);

// A code as the device link calls send it: trimmed, in upper case.
std::string normalizeLinkCode(std::string_view code);

}  // namespace quelvovpn::api
