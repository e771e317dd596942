/*
 * Runs an update check from installation detection to offer, and reports ordinary errors as a
 * result. compute detects the installation, finds the running version, restores the saved site
 * base, takes the manifest from the preferences or the network and passes it all to updateOffer.
 * The site base has to be restored before the mirror choice, which reads it. The hooks and the
 * detection task are function-local statics shared by all callers. Dismissal stands apart: it
 * keeps one version in the preferences and compares others with it.
 */
#include "services/update_check/update_check.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/site_endpoint.h"
#include "services/prefs/prefs.h"
#include "services/startup/client_identity.h"
#include "services/update_check/app_version.h"
#include "services/update_check/release_manifest.h"
#include "services/update_check/update_distribution.h"
#include "services/update_check/update_mirrors.h"
#include "utils/clock_text.h"

extern "C" const char* quelvo_app_version();

namespace quelvo {

namespace {
using nlohmann::json;
constexpr Logger kUpdateCheckLog("UpdateCheck");

// Holds the one detection task; empty before the first linuxInstall call and again after
// resetForTest.
std::optional<Task<std::optional<LinuxInstallInfo>>>& installRun() {
  static std::optional<Task<std::optional<LinuxInstallInfo>>> run;
  return run;
}

// Local time, ISO-8601 without zone.
std::string localIsoNow() {
  const auto now = scheduler().wallNow();
  // The remainder is the milliseconds within the current second, padded to three digits: 7 is
  // written as ".007".
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("{}.{:03}", localClockText(now, "%Y-%m-%dT%H:%M:%S"), ms);
}

// Decides whether a stored record can stand in for a download. It needs a manifest and a readable
// time; a missing platform is accepted, one other than "linux" is not.
bool freshRecord(const json& record) {
  if (!record.is_object() || !record.contains("manifest")) return false;
  const json* platform = jsonMember(record, "platform");
  if (platform && !(platform->is_string() && platform->get<std::string>() == "linux")) return false;
  const json* at = jsonMember(record, "at");
  if (!at) return false;
  auto date = jsonDate(*at);
  if (!date) return false;
  const auto age = saturatingSince(scheduler().wallNow(), date->time);
  const auto limit =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(kUpdateSourcesMaxAge);
  // The lower bound catches records dated ahead, as after the clock was set back: with the
  // 14400-second limit, one stamped five hours ahead is refetched, one stamped an hour ahead is
  // still used.
  return age < limit && age > -limit;
}

// One GET of one manifest address: its JSON, or nothing on any failure.
Task<std::optional<json>> getJson(HttpClient& client, std::string url) {
  try {
    // These 12 seconds cover the request as a whole; connecting, sending and receiving each have
    // their own 6-second limit, set in sources.
    auto answer = co_await withTimeout(client.get(url), kUpdateFetchRequestTimeout);
    if (!answer) co_return std::nullopt;
    json parsed = parseJsonBounded(answer->text);
    if (parsed.is_discarded()) co_return std::nullopt;
    co_return parsed;
  } catch (const std::exception& e) {
    kUpdateCheckLog.debug("manifest {}: {}", url, e.what());
    co_return std::nullopt;
  }
}

Task<std::optional<json>> getManifest(HttpClient& client, bool preferMirror) {
  for (const auto& url : UpdateMirrors::candidates({UpdateMirrors::manifestUri()}, preferMirror)) {
    auto body = co_await getJson(client, url);
    // Valid JSON isn't enough: an answer that holds no manifest moves the loop on to the next
    // address.
    if (body && ReleaseManifest::tryParse(*body)) co_return body;
  }
  co_return std::nullopt;
}

// The returned record has a "manifest" member when one was obtained, and compute recognises a
// failed fetch by its absence. force skips reading the stored record, but a successful fetch still
// replaces it.
Task<json> sources(bool force, bool preferMirror) {
  Prefs& prefs = *co_await Prefs::instance();
  if (!force) {
    // A damaged or unreadable stored record counts as absent, and the fetch below goes ahead.
    try {
      if (auto text = prefs.getString(kUpdateSourcesPref)) {
        json stored = parseJsonBounded(*text);
        if (!stored.is_discarded() && freshRecord(stored)) co_return stored;
      }
    } catch (const std::exception& e) {
      kUpdateCheckLog.debug("stored sources: {}", e.what());
    }
  }
  BaseOptions base;
  base.connectTimeout = kUpdateFetchStageTimeout;
  base.sendTimeout = kUpdateFetchStageTimeout;
  base.receiveTimeout = kUpdateFetchStageTimeout;
  base.responseType = ResponseType::Text;
  base.headers.set("Cache-Control", "no-cache");
  HttpClient client(base);
  auto manifest = co_await getManifest(client, preferMirror);
  client.transport()->close();

  json record = {{"at", localIsoNow()}, {"platform", "linux"}};
  // A failed fetch stores nothing, so an earlier record stays in the preferences even after a
  // forced check.
  if (manifest) {
    record["manifest"] = *manifest;
    // A record that cannot be stored still answers this check.
    try {
      co_await prefs.setString(kUpdateSourcesPref, record.dump());
    } catch (const std::exception& e) {
      kUpdateCheckLog.debug("storing sources: {}", e.what());
    }
  }
  co_return record;
}

UpdateCheckHooks& currentHooks() {
  static UpdateCheckHooks hooks = UpdateCheckHooks::defaults();
  return hooks;
}
}  // namespace

UpdateCheckHooks UpdateCheckHooks::defaults() {
  UpdateCheckHooks h;
  h.installChannel = [] { return std::string(); };
  // The identity must be loaded before its version is read. An unknown version becomes "", which
  // sends compute to packageVersion.
  h.clientVersion = []() -> Task<std::string> {
    co_await ClientIdentity::load();
    co_return ClientIdentity::version().value_or("");
  };
  h.packageVersion = [] { return std::string(quelvo_app_version()); };
  h.restoreSite = [] { return SiteEndpoint::restore(); };
  h.siteBase = [] { return SiteEndpoint::_current(); };
  h.installProbe = [] { return LinuxInstallProbe::system(); };
  return h;
}

UpdateCheckHooks& UpdateCheck::hooks() { return currentHooks(); }

void UpdateCheck::resetForTest() {
  currentHooks() = UpdateCheckHooks::defaults();
  // Without this, the next test would get the installation found through the previous test's
  // probe.
  installRun().reset();
}

bool UpdateCheck::disabled() { return !updateCheckSwitch.on(); }

bool UpdateCheck::preferMirror() { return UpdateMirrors::preferMirrorFor(hooks().siteBase()); }

std::string UpdateCheck::clientVersionFallback() { return hooks().packageVersion(); }

Task<std::optional<LinuxInstallInfo>> UpdateCheck::linuxInstall() {
  // The probe is read when the task is created, so replacing the installProbe hook later changes
  // nothing until resetForTest.
  if (!installRun()) installRun() = LinuxInstallInfo::detect(hooks().installProbe());
  return *installRun();
}

Task<bool> UpdateCheck::isSupported() {
  if (disabled()) co_return false;
  try {
    auto info = co_await linuxInstall();
    co_return info.has_value();
  } catch (...) {
    // Cancellation has to reach the caller; other errors count as unsupported.
    rethrowIfCancelled();
    co_return false;
  }
}

Task<UpdateCheckResult> UpdateCheck::check(bool force) {
  // The values are offer, ok and supported: being switched off is no error, so ok stays true.
  if (disabled()) co_return UpdateCheckResult{std::nullopt, true, false};
  try {
    co_return co_await compute(force);
  } catch (const std::exception& e) {
    kUpdateCheckLog.debug("{}", e.what());
  } catch (...) {
    rethrowIfCancelled();
    kUpdateCheckLog.debug("unknown error");
  }
  // ok false with supported true marks a failed check, distinct from "no offer", where ok is true,
  // and from "unsupported".
  co_return UpdateCheckResult{std::nullopt, false, true};
}

Task<UpdateCheckResult> UpdateCheck::compute(bool force) {
  const std::string channel = hooks().installChannel();
  auto install = co_await linuxInstall();
  if (!install) co_return UpdateCheckResult{std::nullopt, true, false};
  std::string running = co_await hooks().clientVersion();
  if (running.empty()) running = hooks().packageVersion();
  // With no running version there is nothing to compare a release with, so the result is
  // unsupported rather than failed.
  if (running.empty()) co_return UpdateCheckResult{std::nullopt, true, false};
  co_await hooks().restoreSite();

  const json record = co_await sources(force, preferMirror());
  const json* manifestJson = jsonMember(record, "manifest");
  // A manifest without an offer is a successful check. With no manifest, updateOffer still runs on
  // a null pointer, and an offer it makes turns the result ok.
  const bool ok = manifestJson != nullptr;
  std::optional<ReleaseManifest> manifest;
  if (manifestJson) manifest = ReleaseManifest::tryParse(*manifestJson);

  UpdateOfferInput input;
  input.installChannel = channel;
  input.runningVersion = running;
  input.package = install->package;
  // Points at the local manifest above, so input must not outlive this function.
  input.manifest = manifest ? &*manifest : nullptr;
  input.platform = UpdatePlatform::linux;
  input.siteBase = hooks().siteBase();
  auto offer = updateOffer(input);
  co_return UpdateCheckResult{offer, ok || offer.has_value(), true};
}

Task<bool> UpdateCheck::isDismissed(std::string version) {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    auto stored = prefs.getString(kUpdateDismissedPref);
    if (!stored) co_return false;
    // Compared as text first, so a version that AppVersion can't parse can still be dismissed.
    if (*stored == version) co_return true;
    auto a = AppVersion::tryParse(version);
    auto b = AppVersion::tryParse(*stored);
    // Dismissing a version silences older ones too: with 1.5.0 stored, 1.4.9 and 1.5.0+3 are
    // dismissed and 1.5.1 is not. If either text doesn't parse, the answer is no.
    co_return a&& b && a->compareFull(*b) <= 0;
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

Task<void> UpdateCheck::dismiss(std::string version) {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    // Replaces the one remembered version. A failed write is swallowed, so the same version may
    // show up again.
    co_await prefs.setString(kUpdateDismissedPref, std::move(version));
  } catch (...) {
    rethrowIfCancelled();
  }
}

}  // namespace quelvo
