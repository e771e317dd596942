/*
 * Keeps the version and install kind in process-wide state, filled by the load, and builds the
 * device label afresh on each call. Two start-up seams drive it: the load has to complete before
 * the identity is applied, or version and install kind go out as empty texts.
 */
#include "services/startup/client_identity.h"

#include <glib.h>

#include "foundation/log.h"
#include "services/my_api/my_api.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/process_instance.h"

extern "C" const char* quelvo_app_version();

namespace quelvo {
namespace {
constexpr Logger kClientIdentityLog("ClientIdentity");
constexpr size_t kDeviceLabelLimit = 80;

struct IdentityState {
  bool loaded = false;
  std::optional<std::string> version;
  std::optional<std::string> installKind;
};

std::string joinVersion(const std::string& version, const std::string& build) {
  return build.empty() ? version : version + "+" + build;
}
}  // namespace

Task<void> ClientIdentity::load() {
  auto& s = processInstance<IdentityState>();
  if (s.loaded) co_return;
  // Set before the attempt, so a failed load is not tried again in this process; without a built
  // version both values stay empty.
  s.loaded = true;
  try {
    const char* built = quelvo_app_version();
    if (!built || !*built) throw std::runtime_error("no version in this build");
    s.version = joinVersion(built, "");
    s.installKind = "linux";
    TrialOfferAnalytics::setAppVersion(*s.version);
  } catch (const std::exception& e) {
    kClientIdentityLog.warn("unavailable: {}", e.what());
  }
}

const std::optional<std::string>& ClientIdentity::version() {
  return processInstance<IdentityState>().version;
}
const std::optional<std::string>& ClientIdentity::installKind() {
  return processInstance<IdentityState>().installKind;
}

std::string ClientIdentity::deviceLabelFor(const std::string& hostName) {
  std::string host;
  // Keeps bytes 0x21 to 0x7e: spaces and the bytes of non-ASCII letters drop out, so "my pc" gives
  // "Linux - mypc".
  for (char c : hostName)
    if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f) host += c;
  std::string label = host.empty() ? "Linux" : "Linux - " + host;
  // Only ASCII is left, so a cut by bytes splits no character; the prefix takes 8, leaving 72 for
  // the host.
  if (label.size() > kDeviceLabelLimit) label.resize(kDeviceLabelLimit);
  return label;
}

std::string ClientIdentity::deviceLabel() {
  const char* host = g_get_host_name();
  return deviceLabelFor(host ? host : "");
}

void ClientIdentity::resetForTest() { processInstance<IdentityState>() = IdentityState{}; }

void ClientIdentity::installStartupSeams() {
  auto& s = startupSeams();
  s.clientIdentityLoad.install([] { return ClientIdentity::load(); });
  s.applyClientIdentity.install([] {
    MyAPI::applyClientIdentity({.version = ClientIdentity::version().value_or(""),
                                .deviceLabel = ClientIdentity::deviceLabel(),
                                .installKind = ClientIdentity::installKind().value_or("")});
  });
}

}  // namespace quelvo
