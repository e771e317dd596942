#pragma once
// Signing in by a device link: the link this process shows as a QR code and polls until a
// phone that is signed in approves it.
#include <chrono>
#include <cstdint>
#include <string>

#include "internal/base/errors.h"

namespace quelvovpn::api {

using namespace std::chrono_literals;

inline constexpr auto kDefaultLinkInterval = 2s;
inline constexpr auto kDefaultLinkLifetime = 300s;
inline constexpr std::size_t kDeviceSecretBytes = 32;
// Far beyond any link's life, and far inside what a timer's nanoseconds can hold.
inline constexpr std::int64_t kLongestLinkSeconds = 100LL * 365 * 24 * 3600;

struct DeviceLink {
  std::string LinkID;
  std::string UserCode;
  std::string VerifyURL;
  std::int64_t ExpiresIn = 0;  // seconds
  std::int64_t Interval = 0;   // seconds between polls
  // Proves that the poller is the process that started the link; in memory only.
  std::string Secret;
};

// A link's "expires_in" or "interval" as a span: the fallback when not positive, else at most
// kLongestLinkSeconds, so that no value the backend sends overflows the clock.
std::chrono::nanoseconds linkSpan(std::int64_t seconds, std::chrono::nanoseconds fallback);

// 32 bytes from the system's secure random source, unpadded URL-safe base64 (43 characters).
base::Result<std::string> NewDeviceSecret();

}  // namespace quelvovpn::api
