#include "features/nopay/identity/nopay_trial_store.h"

#include <exception>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "platform/secure_storage.h"

namespace quelvo {

namespace {

constexpr Logger kNopayTrialStoreLog("nopay");

std::shared_ptr<SecureStorage> nopayTrialStoreKeyring() {
  auto storage = platformService<SecureStorage>();
  if (!storage) throw PlatformException(kPlatformUnavailable, "no keyring");
  return storage;
}

// Absent, null, or of the type the check accepts; anything else makes the text unparsable.
template <class Accepts>
bool nopayTrialStoreOptionalOk(const NopayJson& map, std::string_view key, Accepts accepts) {
  const NopayJson& v = nopayMember(map, key);
  return v.is_null() || accepts(v);
}

}  // namespace

std::string NopayTrialCredentials::headerValue() const {
  return std::to_string(trialId) + ":" + secret;
}

std::string NopayTrialCredentials::toString() const {
  return "NopayTrialCredentials(" + std::to_string(trialId) + ")";
}

std::optional<NopayStoredTrial> NopayStoredTrial::tryParse(std::string_view text) {
  const NopayJson value = parseJsonBounded(text);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto id = jInt(value, "trial_id");
  const auto secret = jString(value, "trial_secret");
  if (!id || !secret || secret->empty()) return std::nullopt;
  const auto isString = [](const NopayJson& v) { return v.is_string(); };
  const auto isNumber = [](const NopayJson& v) { return v.is_number(); };
  if (!nopayTrialStoreOptionalOk(value, "flow", isString) ||
      !nopayTrialStoreOptionalOk(value, "arm", isString) ||
      !nopayTrialStoreOptionalOk(value, "saved_at", isNumber)) {
    return std::nullopt;
  }
  NopayStoredTrial t;
  t.trialId = *id;
  t.trialSecret = *secret;
  t.attemptId = jString(value, "attempt_id").value_or("");
  t.flow = nopayMatchWire<NopayFlow>(jString(value, "flow"));
  t.arm = jString(value, "arm");
  t.savedAtMs = jInt(value, "saved_at");
  return t;
}

std::string NopayStoredTrial::toJsonString() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["trial_id"] = trialId;
  out["trial_secret"] = trialSecret;
  out["attempt_id"] = attemptId;
  if (flow) out["flow"] = nopayWire(*flow);
  if (arm) out["arm"] = *arm;
  if (savedAtMs) out["saved_at"] = *savedAtMs;
  return out.dump();
}

std::string NopayStoredTrial::toString() const {
  return "NopayStoredTrial(" + std::to_string(trialId) + ")";
}

Task<std::optional<std::string>> KeyringNopaySecureKv::read(std::string key) {
  auto storage = platformService<SecureStorage>();
  if (!storage) co_return std::nullopt;
  std::optional<std::string> value;
  try {
    Task<std::optional<std::string>> reading = storage->read(key);
    value = co_await reading;
  } catch (const PlatformException& e) {
    if (e.code() != kPlatformUnavailable) throw;
    co_return std::nullopt;
  }
  if (value && value->empty()) co_return std::nullopt;
  co_return value;
}

Task<void> KeyringNopaySecureKv::write(std::string key, std::string value) {
  auto storage = nopayTrialStoreKeyring();
  Task<void> writing = storage->write(key, value);
  co_await writing;
}

Task<void> KeyringNopaySecureKv::remove(std::string key) {
  auto storage = nopayTrialStoreKeyring();
  Task<void> removing = storage->remove(key);
  co_await removing;
}

NopayTrialStore::NopayTrialStore(std::shared_ptr<NopaySecureKv> kv)
    : kv_(kv ? std::move(kv) : std::make_shared<KeyringNopaySecureKv>()) {}

Task<std::optional<NopayStoredTrial>> NopayTrialStore::load() {
  auto kv = kv_;
  std::optional<NopayStoredTrial> parsed;
  try {
    Task<std::optional<std::string>> reading = kv->read(kNopayTrialKey);
    const std::optional<std::string> text = co_await reading;
    if (text) {
      parsed = NopayStoredTrial::tryParse(*text);
      if (!parsed) {
        kNopayTrialStoreLog.warn("stored trial unreadable, deleting it");
        Task<void> removing = kv->remove(kNopayTrialKey);
        co_await removing;
      }
    }
  } catch (const std::exception& e) {
    kNopayTrialStoreLog.warn("stored trial not read: {}", e.what());
    parsed.reset();
  }
  cache_ = std::move(parsed);
  loaded_ = true;
  co_return cache_;
}

Task<void> NopayTrialStore::save(NopayStoredTrial trial) {
  auto kv = kv_;
  const std::string text = trial.toJsonString();
  cache_ = std::move(trial);
  loaded_ = true;
  Task<void> writing = kv->write(kNopayTrialKey, text);
  co_await writing;
}

Task<void> NopayTrialStore::clear() {
  auto kv = kv_;
  cache_.reset();
  loaded_ = true;
  try {
    Task<void> removingTrial = kv->remove(kNopayTrialKey);
    co_await removingTrial;
    Task<void> removingProfile = kv->remove(kNopayTrialProfileKey);
    co_await removingProfile;
  } catch (const std::exception& e) {
    kNopayTrialStoreLog.warn("stored trial not cleared: {}", e.what());
  }
}

std::optional<NopayTrialCredentials> NopayTrialStore::credentials() const {
  if (!cache_) return std::nullopt;
  return cache_->credentials();
}

Task<void> NopayTrialStore::saveProfile(int64_t trialId, std::string mode, NopayJson envelope) {
  auto kv = kv_;
  NopayOrderedJson out = NopayOrderedJson::object();
  out["trial_id"] = trialId;
  out["mode"] = mode;
  out["envelope"] = envelope;
  try {
    Task<void> writing = kv->write(kNopayTrialProfileKey, out.dump());
    co_await writing;
  } catch (const std::exception& e) {
    kNopayTrialStoreLog.warn("trial profile not saved: {}", e.what());
  }
}

Task<std::optional<NopayStoredProfile>> NopayTrialStore::loadProfile(int64_t trialId) {
  auto kv = kv_;
  std::optional<std::string> text;
  try {
    Task<std::optional<std::string>> reading = kv->read(kNopayTrialProfileKey);
    text = co_await reading;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!text) co_return std::nullopt;
  const NopayJson value = parseJsonBounded(*text);
  if (value.is_discarded() || !value.is_object()) co_return std::nullopt;
  const auto mode = jString(value, "mode");
  auto envelope = jObject(value, "envelope");
  if (jInt(value, "trial_id") != trialId || !mode || !envelope) co_return std::nullopt;
  co_return NopayStoredProfile{*mode, std::move(*envelope)};
}

}  // namespace quelvo
