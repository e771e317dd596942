#pragma once
// The trial this device holds, kept across restarts in the desktop keyring and nowhere else:
// its credentials with the attempt, flow and arm it was started under, and its last signed
// tunnel profile. Without a keyring, reads find nothing and writes fail, so a trial then lives
// for this process only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"
#include "foundation/task.h"
#include "services/my_api/session_secure_storage.h"

namespace quelvo {

inline constexpr const char* kNopayTrialKey = "nopay.trial";
inline constexpr const char* kNopayTrialProfileKey = "nopay.trial.profile";
// Readers of the stored trial treat a record saved longer ago than this as absent.
inline constexpr int64_t kNopayStoredTrialMaxAgeMs = 691'200'000;

// The running trial's id and secret. Its text form never holds the secret.
struct NopayTrialCredentials {
  int64_t trialId = 0;
  std::string secret;
  // The "X-Nopay-Trial" value: "<id>:<secret>".
  std::string headerValue() const;
  // "NopayTrialCredentials(42)".
  std::string toString() const;
  bool operator==(const NopayTrialCredentials&) const = default;
};

struct NopayStoredTrial {
  int64_t trialId = 0;
  std::string trialSecret;
  std::string attemptId;
  std::optional<NopayFlow> flow;
  std::optional<std::string> arm;
  std::optional<int64_t> savedAtMs;

  // None for text that is not a stored trial: no object, no numeric "trial_id", no non-empty
  // "trial_secret", or a "flow", "arm" or "saved_at" of another type.
  static std::optional<NopayStoredTrial> tryParse(std::string_view text);
  std::string toJsonString() const;
  NopayTrialCredentials credentials() const { return {trialId, trialSecret}; }
  // "NopayStoredTrial(42)".
  std::string toString() const;
  bool operator==(const NopayStoredTrial&) const = default;
};

// The tunnel profile last used for the stored trial.
struct NopayStoredProfile {
  std::string mode;
  NopayJson envelope;
};

// The trial's secure key-value store: the keyring the session stores see, text values under
// keys. The trial's reads give none for a missing key or an empty value.
using NopaySecureKv = SessionSecureStorage;

// Over the keyring plug-in. No plug-in, or a keyring that is not running: reads give none,
// writes and removals fail.
class KeyringNopaySecureKv : public NopaySecureKv {
 public:
  Task<std::optional<std::string>> read(std::string key) override;
  Task<void> write(std::string key, std::string value) override;
  Task<void> remove(std::string key) override;
};

class NopayTrialStore {
 public:
  explicit NopayTrialStore(std::shared_ptr<NopaySecureKv> kv = nullptr);

  // Reads, parses and caches the stored trial; an unparsable text is deleted. Never fails.
  Task<std::optional<NopayStoredTrial>> load();
  // Caches at once, then writes; a failed write reaches the caller.
  Task<void> save(NopayStoredTrial trial);
  // Empties the cache, then deletes the trial and the profile; a failed first delete ends it.
  Task<void> clear();
  // The cached trial's credentials; does not load.
  std::optional<NopayTrialCredentials> credentials() const;
  const std::optional<NopayStoredTrial>& cached() const { return cache_; }
  bool loaded() const { return loaded_; }

  // Failures are ignored.
  Task<void> saveProfile(int64_t trialId, std::string mode, NopayJson envelope);
  // The stored profile when it belongs to that trial; none otherwise, failures included.
  Task<std::optional<NopayStoredProfile>> loadProfile(int64_t trialId);

 private:
  std::shared_ptr<NopaySecureKv> kv_;
  std::optional<NopayStoredTrial> cache_;
  bool loaded_ = false;
};

}  // namespace quelvo
