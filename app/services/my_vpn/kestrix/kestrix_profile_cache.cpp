#include "services/my_vpn/kestrix/kestrix_profile_cache.h"

#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "foundation/exception_text.h"
#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/serial_chain.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"
#include "services/my_vpn/protocols/kestrix_payload.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/stores/engine_files.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {

namespace {

constexpr Logger kKestrixProfileCacheLog("KESTRIX CACHE");

// An envelope of the largest size and the facts beside it.
constexpr size_t kProfileFileMaxBytes = kKestrixMaxEnvelopeChars + (size_t{1} << 20);
constexpr size_t kCanaryFileMaxBytes = size_t{1} << 20;
constexpr std::string_view kProfilePrefix = "profile_";
constexpr std::string_view kOfflinePrefix = "profile_offline_";
constexpr size_t kMaxPersonalIdDigits = 19;

using json = nlohmann::json;
using KestrixProfileCacheIsCurrent = KestrixProfileCache::IsCurrent;

struct CacheState {
  int64_t globalRevision = 0;
  std::map<std::string, int64_t> serviceRevisions;
  SerialChain chain;
  uint64_t tempCounter = 0;
  bool legacyHandled = false;
  std::function<std::optional<std::string>()> cacheRootOverride;
};

CacheState& kestrixProfileCacheState() { return lastingProcessInstance<CacheState>(); }

bool holds(const KestrixProfileCacheIsCurrent& isCurrent) { return !isCurrent || isCurrent(); }

void kestrixProfileCacheRequireCurrent(const KestrixProfileCacheIsCurrent& isCurrent) {
  if (!holds(isCurrent)) throw StateError(std::string(kProfileCacheSuperseded));
}

std::optional<std::string> cacheRoot() {
  if (kestrixProfileCacheState().cacheRootOverride)
    return kestrixProfileCacheState().cacheRootOverride();
  auto dir = appCacheDir();
  if (!dir.ok()) return std::nullopt;
  return dir.value();
}

// The old location in the support directory goes once per process, on the next loop pass.
void dropLegacyDirectory() {
  scheduler().post([] {
    const auto support = engineSupportDir();
    if (!support || support->empty()) return;
    const std::filesystem::path legacy = joinPath(*support, kKestrixProfileCacheDir);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(legacy, error))) return;
    std::filesystem::remove_all(legacy, error);
    if (error) kKestrixProfileCacheLog.warn("old profile cache not deleted: {}", error.message());
  });
}

// The cache directory, made when missing; none when there is no cache directory. A test that
// turns false fails with "Profile cache superseded".
std::optional<std::string> resolveDir(const KestrixProfileCacheIsCurrent& isCurrent = {}) {
  kestrixProfileCacheRequireCurrent(isCurrent);
  const auto root = cacheRoot();
  auto& s = kestrixProfileCacheState();
  if (!s.legacyHandled) {
    s.legacyHandled = true;
    dropLegacyDirectory();
  }
  kestrixProfileCacheRequireCurrent(isCurrent);
  if (!root || root->empty()) return std::nullopt;
  const std::string dir = joinPath(*root, kKestrixProfileCacheDir);
  const bool exists = isDirectory(dir);
  kestrixProfileCacheRequireCurrent(isCurrent);
  if (!exists) {
    if (auto made = ensureDir(dir); !made) {
      kKestrixProfileCacheLog.warn("profile cache directory not made: {}", made.error().message);
      return std::nullopt;
    }
  }
  kestrixProfileCacheRequireCurrent(isCurrent);
  return dir;
}

std::string fileName(std::string_view prefix, const std::string& serviceId) {
  return std::string(prefix) + KestrixProfileCache::safeKey(serviceId) + ".json";
}

void removeIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    kKestrixProfileCacheLog.warn("cached profile not deleted: {}", std::strerror(errno));
}

// The ownership test runs again just before the rename: a write that lost it leaves the old file
// and no temporary.
void writeAtomically(const std::string& target, const std::string& text,
                     const KestrixProfileCacheIsCurrent& isCurrent) {
  if (!holds(isCurrent)) return;
  AtomicWriteOptions options;
  options.tempPath = fmt::format("{}.{}.tmp", target, ++kestrixProfileCacheState().tempCounter);
  // A temporary of that name can only be a leftover of an earlier process.
  ::unlink(options.tempPath.c_str());
  options.beforeRename = [&isCurrent](const std::string&) -> Status {
    if (!holds(isCurrent)) return Error{ECANCELED, std::string(kProfileCacheSuperseded)};
    return {};
  };
  if (auto written = atomicReplace(target, text, options); !written) {
    if (written.error().code != ECANCELED)
      kKestrixProfileCacheLog.warn("cached profile not written: {}", written.error().message);
  }
}

// UTC with milliseconds, and microseconds when they are not zero.
std::string utcText(WallTime time) {
  const auto micros = std::chrono::floor<std::chrono::microseconds>(time);
  std::string text = isoUtc(micros);
  const auto extra =
      micros.time_since_epoch().count() -
      std::chrono::floor<std::chrono::milliseconds>(micros).time_since_epoch().count() * 1000;
  if (extra != 0 && !text.empty()) text.insert(text.size() - 1, fmt::format("{:03}", extra));
  return text;
}

std::optional<WallTime> parseTime(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto date = parseLenientDate(value.get_ref<const std::string&>());
  if (!date) return std::nullopt;
  return date->time;
}

// A member that may be absent or null (giving "") but is otherwise a text.
std::optional<std::string> optionalText(const json& object, std::string_view key) {
  const json* value = jsonMember(object, key);
  if (value == nullptr || value->is_null()) return std::string();
  if (!value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const json* textMember(const json& object, std::string_view key) {
  const json* value = jsonMember(object, key);
  return value != nullptr && value->is_string() ? value : nullptr;
}

std::optional<KestrixCachedProfile> readProfile(std::string_view prefix,
                                                const std::string& serviceId) {
  try {
    const auto dir = resolveDir();
    if (!dir) return std::nullopt;
    const std::string path = joinPath(*dir, fileName(prefix, serviceId));
    if (!fileExists(path)) return std::nullopt;
    auto text = readFile(path, kProfileFileMaxBytes);
    if (!text.ok()) return std::nullopt;
    auto profile = KestrixCachedProfile::fromJson(parseJsonBounded(text.value()));
    if (!profile || profile->serviceId != serviceId) return std::nullopt;
    return profile;
  } catch (const std::exception&) {
    kKestrixProfileCacheLog.warn("cached profile unreadable: {}", describeCurrentException().type);
    return std::nullopt;
  }
}

// The canary marks; anything unusable reads as no marks.
json readCanary() {
  try {
    const auto dir = resolveDir();
    if (!dir) return json::object();
    auto text = readFile(joinPath(*dir, kKestrixCanaryFile), kCanaryFileMaxBytes);
    if (!text.ok()) return json::object();
    json marks = parseJsonBounded(text.value());
    return marks.is_object() ? marks : json::object();
  } catch (const std::exception&) {
    return json::object();
  }
}

void storeNow(const KestrixCachedProfile& profile, const KestrixProfileCacheIsCurrent& isCurrent) {
  try {
    const auto dir = resolveDir();
    if (!dir) return;
    const std::string text =
        profile.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    writeAtomically(joinPath(*dir, fileName(kProfilePrefix, profile.serviceId)), text, isCurrent);
  } catch (const std::exception&) {
    kKestrixProfileCacheLog.warn("profile not cached: {}", describeCurrentException().type);
  }
}

void invalidateNow(const std::string& serviceId, const KestrixProfileCacheIsCurrent& isCurrent,
                   bool keepOffline) {
  try {
    kestrixProfileCacheRequireCurrent(isCurrent);
    const auto dir = resolveDir();
    if (!dir) return;
    kestrixProfileCacheRequireCurrent(isCurrent);
    const std::string path = joinPath(*dir, fileName(kProfilePrefix, serviceId));
    const bool exists = fileExists(path);
    kestrixProfileCacheRequireCurrent(isCurrent);
    if (exists) removeIfPresent(path);
    if (!keepOffline) removeIfPresent(joinPath(*dir, fileName(kOfflinePrefix, serviceId)));
  } catch (const StateError&) {
    // Superseded: the revision was raised already.
  } catch (const std::exception&) {
    kKestrixProfileCacheLog.warn("cached profile not invalidated: {}",
                                 describeCurrentException().type);
  }
}

void invalidateAllNow(const KestrixProfileCacheIsCurrent& isCurrent) {
  try {
    kestrixProfileCacheRequireCurrent(isCurrent);
    const auto dir = resolveDir(isCurrent);
    if (!dir) return;
    kestrixProfileCacheRequireCurrent(isCurrent);
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*dir, error), end; !error && it != end;
         it.increment(error)) {
      entries.push_back(*it);
    }
    for (const auto& entry : entries) {
      if (!holds(isCurrent)) return;
      // Cached profiles, offline copies and temporaries of either; canary.json stays.
      if (entry.path().filename().string().rfind(kProfilePrefix, 0) != 0) continue;
      std::error_code typeError;
      if (entry.symlink_status(typeError).type() == std::filesystem::file_type::directory) continue;
      removeIfPresent(entry.path().string());
    }
  } catch (const StateError&) {
  } catch (const std::exception&) {
    kKestrixProfileCacheLog.warn("profile cache not emptied: {}", describeCurrentException().type);
  }
}

bool kestrixProfileCacheIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string normalizedHostKey(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size() && words.size() < 2) {
    while (i < text.size() && kestrixProfileCacheIsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !kestrixProfileCacheIsSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.size() < 2) return {};
  return std::string(words[0]) + " " + std::string(words[1]);
}

std::optional<KestrixCachedProfile> KestrixCachedProfile::fromEnvelope(
    std::string_view envelope, const std::string& owner, const std::string& serviceId) {
  const std::optional<json> decoded = kestrixEnvelopePayload(envelope);
  if (!decoded) return std::nullopt;
  const json& payload = *decoded;

  const json* endpoint = jsonMember(payload, "endpoint");
  const json* credential = jsonMember(payload, "credential");
  if (endpoint == nullptr || !endpoint->is_object() || credential == nullptr ||
      !credential->is_object())
    return std::nullopt;
  const json* keyId = textMember(*credential, "key_id");
  const json* deviceId = textMember(payload, "device_id");
  const json* expires = jsonMember(payload, "expires_at");
  if (keyId == nullptr || deviceId == nullptr || expires == nullptr) return std::nullopt;
  const auto expiresAt = parseTime(*expires);
  if (!expiresAt) return std::nullopt;

  const auto host = optionalText(*endpoint, "host");
  const auto ipv6 = optionalText(*endpoint, "ipv6");
  const auto hostKey = optionalText(*endpoint, "host_key");
  const auto routing = optionalText(payload, "routing_sha256");
  if (!host || !ipv6 || !hostKey || !routing) return std::nullopt;

  return KestrixCachedProfile{serviceId,
                              owner,
                              keyId->get<std::string>(),
                              deviceId->get<std::string>(),
                              std::string(envelope),
                              *expiresAt,
                              scheduler().wallNow(),
                              *host,
                              *ipv6,
                              normalizedHostKey(*hostKey),
                              *routing};
}

std::optional<KestrixCachedProfile> KestrixCachedProfile::fromJson(const json& value) {
  if (!value.is_object() || !kestrixNumberOne(jsonMember(value, "schema_version")))
    return std::nullopt;
  static constexpr std::string_view kTexts[] = {
      "service_id", "owner", "key_id", "device_id", "envelope",      "expires_at",
      "stored_at",  "host",  "ipv6",   "host_key",  "routing_sha256"};
  std::map<std::string_view, std::string> texts;
  for (const auto key : kTexts) {
    const json* member = textMember(value, key);
    if (member == nullptr) return std::nullopt;
    texts[key] = member->get<std::string>();
  }
  const auto expiresAt = parseTime(*jsonMember(value, "expires_at"));
  const auto storedAt = parseTime(*jsonMember(value, "stored_at"));
  if (!expiresAt || !storedAt) return std::nullopt;
  return KestrixCachedProfile{texts["service_id"], texts["owner"],         texts["key_id"],
                              texts["device_id"],  texts["envelope"],      *expiresAt,
                              *storedAt,           texts["host"],          texts["ipv6"],
                              texts["host_key"],   texts["routing_sha256"]};
}

nlohmann::ordered_json KestrixCachedProfile::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["schema_version"] = 1;
  out["service_id"] = serviceId;
  out["owner"] = owner;
  out["key_id"] = keyId;
  out["device_id"] = deviceId;
  out["envelope"] = envelope;
  out["expires_at"] = utcText(expiresAt);
  out["stored_at"] = utcText(storedAt);
  out["host"] = host;
  out["ipv6"] = ipv6;
  out["host_key"] = hostKey;
  out["routing_sha256"] = routingSha256;
  return out;
}

std::optional<KestrixCachedProfile> KestrixProfileCache::load(const std::string& serviceId) {
  return readProfile(kProfilePrefix, serviceId);
}

std::optional<KestrixCachedProfile> KestrixProfileCache::loadOffline(const std::string& serviceId) {
  return readProfile(kOfflinePrefix, serviceId);
}

Task<void> KestrixProfileCache::store(KestrixCachedProfile profile,
                                      KestrixProfileCacheIsCurrent isCurrent) {
  return kestrixProfileCacheState().chain.run<void>(
      [profile = std::move(profile), isCurrent = std::move(isCurrent)]() -> Task<void> {
        storeNow(profile, isCurrent);
        return readyTask();
      });
}

Task<void> KestrixProfileCache::invalidate(std::string serviceId,
                                           KestrixProfileCacheIsCurrent isCurrent,
                                           bool keepOffline) {
  if (!holds(isCurrent)) return readyTask();
  ++kestrixProfileCacheState().serviceRevisions[serviceId];
  return kestrixProfileCacheState().chain.run<void>([serviceId = std::move(serviceId),
                                                     isCurrent = std::move(isCurrent),
                                                     keepOffline]() -> Task<void> {
    invalidateNow(serviceId, isCurrent, keepOffline);
    return readyTask();
  });
}

Task<void> KestrixProfileCache::invalidateAll(KestrixProfileCacheIsCurrent isCurrent) {
  if (!holds(isCurrent)) return readyTask();
  ++kestrixProfileCacheState().globalRevision;
  return kestrixProfileCacheState().chain.run<void>(
      [isCurrent = std::move(isCurrent)]() -> Task<void> {
        invalidateAllNow(isCurrent);
        return readyTask();
      });
}

std::pair<int64_t, int64_t> KestrixProfileCache::revisionFor(const std::string& serviceId) {
  const auto& s = kestrixProfileCacheState();
  const auto it = s.serviceRevisions.find(serviceId);
  return {s.globalRevision, it == s.serviceRevisions.end() ? 0 : it->second};
}

bool KestrixProfileCache::isPersonalService(std::string_view serviceId) {
  if (serviceId.empty() || serviceId.size() > kMaxPersonalIdDigits || serviceId[0] == '0')
    return false;
  for (char c : serviceId) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool KestrixProfileCache::isCanary(const std::string& serviceId) {
  const json marks = readCanary();
  const json* mark = jsonMember(marks, serviceId);
  if (mark == nullptr || !mark->is_object()) return false;
  const json* on = jsonMember(*mark, "on");
  return on != nullptr && on->is_boolean() && on->get<bool>();
}

bool KestrixProfileCache::shouldProbe(const std::string& serviceId) {
  const json marks = readCanary();
  const json* mark = jsonMember(marks, serviceId);
  if (mark == nullptr || !mark->is_object()) return true;
  if (const json* on = jsonMember(*mark, "on");
      on != nullptr && on->is_boolean() && on->get<bool>())
    return true;
  std::string at;
  if (const json* value = jsonMember(*mark, "at"); value != nullptr && !value->is_null()) {
    if (!value->is_string()) throw KestrixTypeError("canary mark \"at\" is not a text");
    at = value->get<std::string>();
  }
  const auto date = parseLenientDate(at);
  if (!date) return true;
  return saturatingSince(scheduler().wallNow(), date->time) > kKestrixProbeInterval;
}

std::string KestrixProfileCache::safeKey(std::string_view serviceId) {
  std::string key(serviceId);
  for (char& c : key) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return key;
}

void KestrixProfileCache::setCacheDirForTest(std::function<std::optional<std::string>()> resolver) {
  kestrixProfileCacheState().cacheRootOverride = std::move(resolver);
}

void KestrixProfileCache::resetForTest() {
  auto& s = kestrixProfileCacheState();
  s.globalRevision = 0;
  s.serviceRevisions.clear();
  s.chain = SerialChain();
  s.tempCounter = 0;
  s.legacyHandled = false;
}

}  // namespace quelvo
