#pragma once
// The last verified premium profile of each service, on disk in "kestrix_profile_cache" inside the
// application cache directory, with the facts other parts read without opening the envelope again;
// and the revision counters that tell an enrolment whether the cache was invalidated while it ran.
//
// Writes and deletions run one at a time on one process-wide chain; reads are not chained and see
// the old or the new complete file. Revisions change at the call, before any chained work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr std::string_view kKestrixProfileCacheDir = "kestrix_profile_cache";
inline constexpr std::string_view kKestrixCanaryFile = "canary.json";
inline constexpr std::string_view kProfileCacheSuperseded = "Profile cache superseded";
// A non-personal service whose canary mark is off is cached again after this long.
constexpr auto kKestrixProbeInterval = std::chrono::seconds(43'200);

struct KestrixCachedProfile {
  std::string serviceId;  // as given, not sanitised
  std::string owner;      // the access-token owner when it was cached
  std::string keyId;
  std::string deviceId;
  std::string envelope;  // the signed envelope as received
  WallTime expiresAt;
  WallTime storedAt;
  std::string host;
  std::string ipv6;
  std::string hostKey;  // normalised: key type and key
  std::string routingSha256;

  // From an envelope that was already verified; none when the payload lacks a required part.
  static std::optional<KestrixCachedProfile> fromEnvelope(std::string_view envelope,
                                                          const std::string& owner,
                                                          const std::string& serviceId);
  // From a decoded cache file; none unless every member is there with its type.
  static std::optional<KestrixCachedProfile> fromJson(const nlohmann::json& value);
  // The cache file's object, members in their fixed order.
  nlohmann::ordered_json toJson() const;
};

// The first two words of an SSH public key line joined by one blank, or "".
std::string normalizedHostKey(std::string_view text);

class KestrixProfileCache {
 public:
  // Answers whether the caller still owns the work; empty means always.
  using IsCurrent = std::function<bool()>;

  static std::optional<KestrixCachedProfile> load(const std::string& serviceId);
  static std::optional<KestrixCachedProfile> loadOffline(const std::string& serviceId);

  // Never fail; an ownership test that turns false drops the work.
  static Task<void> store(KestrixCachedProfile profile, IsCurrent isCurrent = {});
  static Task<void> invalidate(std::string serviceId, IsCurrent isCurrent = {},
                               bool keepOffline = false);
  static Task<void> invalidateAll(IsCurrent isCurrent = {});

  // (global counter, the service's counter).
  static std::pair<int64_t, int64_t> revisionFor(const std::string& serviceId);

  // Admission tests of the enrolment. shouldProbe throws KestrixTypeError for a canary mark whose
  // "at" is present but not a text.
  static bool isPersonalService(std::string_view serviceId);
  static bool isCanary(const std::string& serviceId);
  static bool shouldProbe(const std::string& serviceId);

  // The file name key: every character but A-Z, a-z, 0-9, "_" and "-" becomes "_".
  static std::string safeKey(std::string_view serviceId);

  // Tests: the application cache directory is `resolver`'s answer (none: no cache directory); an
  // empty function puts the real one back. The support directory is the engine stores' one.
  static void setCacheDirForTest(std::function<std::optional<std::string>()> resolver);
  // Forgets revisions, the chain, the temporary counter and that the old location was handled.
  static void resetForTest();
};

}  // namespace quelvo
