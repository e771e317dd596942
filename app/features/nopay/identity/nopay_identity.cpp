#include "features/nopay/identity/nopay_identity.h"

#include <glib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "features/nopay/models/nopay_messages.h"
#include "foundation/sha256.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/install_channel.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

// Names the purpose and a version; the backend compares digests, so it never changes.
constexpr std::string_view kNopayMachineIdPrefix = "quelvo-nopay-machine-v1:";
static_assert(kNopayMachineIdPrefix.size() == 24);
constexpr size_t kNopayIdentityOsBytes = 32;

std::string nopayIdentityOsVersion() {
  gchar* pretty = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
  std::string out = pretty ? pretty : "";
  g_free(pretty);
  return nopayClipBytes(out, kNopayIdentityOsBytes);
}

Task<NopayDeviceIdentity> nopayIdentityResolve(NopayInstallKey::DeviceIdSource source) {
  Task<std::string> reading = source ? source() : TrialOfferAnalytics::deviceId();
  const std::string id = co_await reading;
  co_return NopayDeviceIdentity{NopayInstallKey::deviceKeyOf(id), NopayKeyKind::analyticsDevice,
                                id};
}

}  // namespace

std::string_view NopayClientInfo::installWire(InstallChannel channel) {
  switch (channel) {
    case InstallChannel::appStore:
      return "appstore";
    case InstallChannel::testflight:
      return "testflight";
    case InstallChannel::developerId:
      return "dmg";
    case InstallChannel::play:
      return "play";
    case InstallChannel::sideload:
      return "apk";
    case InstallChannel::unknown:
      break;
  }
  return "unknown";
}

int64_t NopayClientInfo::parseBuild(std::string_view version) {
  const size_t plus = version.find('+');
  if (plus == std::string_view::npos) return 0;
  const std::string_view digits = version.substr(plus + 1);
  if (digits.empty() || digits.size() > 18) return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

Task<NopayClientInfo> NopayClientInfo::current(std::string lang) {
  NopayClientInfo info;
  info.version = ClientIdentity::version().value_or("");
  Task<InstallChannel> channel = InstallChannelService::current();
  info.install = std::string(installWire(co_await channel));
  info.lang = std::move(lang);
  info.osVersion = nopayIdentityOsVersion();
  info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
  co_return info;
}

std::string_view nopayKeyKindWire(NopayKeyKind) { return "analytics_device"; }

NopayInstallKey::NopayInstallKey(DeviceIdSource source)
    : source_(std::move(source)),
      memo_(std::make_shared<std::optional<Task<NopayDeviceIdentity>>>()) {}

Task<NopayDeviceIdentity> NopayInstallKey::identity() {
  auto memo = memo_;
  if (!*memo) *memo = nopayIdentityResolve(source_);
  Task<NopayDeviceIdentity> shared = **memo;
  try {
    co_return co_await shared;
  } catch (const std::exception&) {
    if (*memo && memo->value().done()) memo->reset();
    throw;
  }
}

std::string NopayInstallKey::deviceKeyOf(std::string_view deviceId) {
  return sha256Hex(lowerAscii(deviceId));
}

std::optional<std::string> NopayMachineId::_read(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) continue;
    // The first file that exists is the machine id, readable or not.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("machine id unreadable");
    // A machine id is 33 bytes; anything far longer is not one.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw std::runtime_error("machine id unreadable");
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> NopayMachineId::current(const Reader& read) {
  try {
    const std::optional<std::string> text =
        read ? read() : _read({"/etc/machine-id", "/var/lib/dbus/machine-id"});
    if (!text) return std::nullopt;
    const std::string trimmed = trimAscii(*text);
    if (trimmed.size() < 8) return std::nullopt;
    return hashOf(lowerAscii(trimmed));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string NopayMachineId::hashOf(std::string_view text) {
  return sha256Hex(std::string(kNopayMachineIdPrefix) + std::string(text));
}

}  // namespace quelvo
