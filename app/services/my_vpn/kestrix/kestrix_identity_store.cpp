/*
 * Keeps one Ed25519 identity, a key id and a seed, per account or corporate scope in the keyring,
 * and derives the SSH public key from the seed on each decode. The public methods queue their work
 * on one shared SerialChain, because a load or a rotation is a read followed by a write or a
 * delete. The entry name comes from nameFor; load then reads it, adopts the legacy entry or
 * creates a fresh value if it is blank, and decodes the result. Where the caller passes an
 * isCurrent predicate, it is asked again around the waits, and a lost ownership ends the step with
 * a StateError.
 */
#include "services/my_vpn/kestrix/kestrix_identity_store.h"

#include <sodium.h>

#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/base64.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "models/lenient_text.h"
#include "platform/secure_storage.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "utils/ascii_shape.h"

namespace quelvo {

namespace {

constexpr Logger kKestrixIdentityStoreLog("KESTRIX");

constexpr size_t kKeyIdBytes = 16;
constexpr size_t kMaxAccountOwnerChars = 64;
constexpr size_t kCorporateScopeChars = 64;
constexpr std::string_view kSshKeyType = "ssh-ed25519";

using IsCurrent = KestrixIdentityStore::IsCurrent;
using json = nlohmann::json;

// Allocated once and not deleted, so the chain is not destroyed among the statics at exit while a
// step may still refer to it.
SerialChain& serial() {
  static auto* chain = new SerialChain();
  return *chain;
}

// sodium_init returns 0 at first, 1 when already done and a negative value on failure, so both 0
// and 1 pass. The static keeps the result: after one failure each later call throws too.
void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("secure random source unavailable");
}

// Uses sodium_memzero because a plain memset on a text about to die may be optimised away. The
// length stays the same; only the content becomes zero bytes.
void wipeText(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
}

// Wipes a text that held key material when the scope ends, however it ends.
class WipeOnExit {
 public:
  // Holds a reference, so the text must be declared before the guard and outlive it. What the text
  // holds at scope end is wiped, including a value assigned later, as loadNow does with stored.
  explicit WipeOnExit(std::optional<std::string>& text) : text_(text) {}
  ~WipeOnExit() {
    if (text_) wipeText(*text_);
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::optional<std::string>& text_;
};

bool isAccountChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// "^[A-Za-z0-9_-]{1,64}$"
bool isAccountOwner(std::string_view owner) {
  if (owner.empty() || owner.size() > kMaxAccountOwnerChars) return false;
  for (char c : owner) {
    if (!isAccountChar(c)) return false;
  }
  return true;
}

bool isBlank(const std::optional<std::string>& value) {
  return !value || VPNProtocolFactory::_isBlank(*value);
}

// An empty predicate counts as current: callers without an ownership to watch pass {}.
bool stillCurrent(const IsCurrent& isCurrent) { return !isCurrent || isCurrent(); }

void requireCurrent(const IsCurrent& isCurrent) {
  if (!stillCurrent(isCurrent)) throw StateError(std::string(kKestrixIdentityOwnershipChanged));
}

std::shared_ptr<SecureStorage> kestrixIdentityStoreKeyring() {
  auto storage = platformService<SecureStorage>();
  if (!storage) throw PlatformException(kPlatformUnavailable, "no keyring");
  return storage;
}

// One keyring read, tried once more after a pause when the keyring fails.
Task<std::optional<std::string>> readEntry(std::string name, IsCurrent isCurrent) {
  requireCurrent(isCurrent);
  try {
    // The keyring service is looked up separately for each try, so a service that was unavailable
    // at first also gets its second chance.
    auto storage = kestrixIdentityStoreKeyring();
    Task<std::optional<std::string>> reading = storage->read(name);
    std::optional<std::string> value = co_await reading;
    requireCurrent(isCurrent);
    co_return value;
  } catch (const PlatformException& e) {
    kKestrixIdentityStoreLog.warn("identity keyring read failed ({}), trying again", e.code());
  }
  // The pause stands after the handler because co_await is not allowed inside a catch block. A
  // failure of the second try is not caught here and reaches the caller.
  co_await sleep(kKestrixKeyringRetryPause);
  requireCurrent(isCurrent);
  auto storage = kestrixIdentityStoreKeyring();
  Task<std::optional<std::string>> reading = storage->read(name);
  std::optional<std::string> value = co_await reading;
  requireCurrent(isCurrent);
  co_return value;
}

Task<void> writeEntry(std::string name, std::string value, IsCurrent isCurrent) {
  // Moved into an optional so that WipeOnExit can hold it; the guard then covers both tries and
  // every exception.
  std::optional<std::string> secret = std::move(value);
  WipeOnExit wipe(secret);
  requireCurrent(isCurrent);
  try {
    auto storage = kestrixIdentityStoreKeyring();
    Task<void> writing = storage->write(name, *secret);
    co_await writing;
    // A throw here comes after the write, so the entry is already stored although the caller sees
    // a StateError.
    requireCurrent(isCurrent);
    co_return;
  } catch (const PlatformException& e) {
    kKestrixIdentityStoreLog.warn("identity keyring write failed ({}), trying again", e.code());
  }
  co_await sleep(kKestrixKeyringRetryPause);
  requireCurrent(isCurrent);
  auto storage = kestrixIdentityStoreKeyring();
  Task<void> writing = storage->write(name, *secret);
  co_await writing;
  requireCurrent(isCurrent);
}

// Makes one attempt and does not look at ownership; callers that depend on it check around the
// call.
Task<void> removeEntry(std::string name) {
  auto storage = kestrixIdentityStoreKeyring();
  Task<void> removing = storage->remove(name);
  co_await removing;
}

// Two hexadecimal digits per byte, lower case.
std::string hexOf(const unsigned char* bytes, size_t count) {
  // sodium_bin2hex also writes a terminating zero, hence the extra character, which pop_back
  // removes: 16 bytes need 33 characters and leave 32.
  std::string out(count * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, count);
  out.pop_back();
  return out;
}

// {"key_id": 32 hex digits, "seed": base64 of 32 bytes}, both from the secure source.
std::string freshValue() {
  // libsodium must be initialised before randombytes_buf is used.
  ensureSodium();
  unsigned char keyId[kKeyIdBytes];
  randombytes_buf(keyId, sizeof keyId);
  std::string seed(kKestrixSeedBytes, '\0');
  randombytes_buf(seed.data(), seed.size());
  std::string seedText = base64Encode(seed);
  // The raw and the encoded seed are wiped as soon as they have been used. The returned text still
  // contains the seed, so wiping it falls to the caller.
  wipeText(seed);
  // Hex and base64 need no escaping: built by hand so no JSON value holds a copy of the seed.
  std::string out =
      "{\"key_id\":\"" + hexOf(keyId, sizeof keyId) + "\",\"seed\":\"" + seedText + "\"}";
  wipeText(seedText);
  return out;
}

// Takes the string by reference to clear the JSON value's own storage; a get would wipe only a
// copy. A missing or non-string member is left alone.
void wipeMember(json& object, const char* key) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) wipeText(it->get_ref<std::string&>());
}

// Appends the length as four bytes, highest first, as the SSH wire format wants: 11 becomes 00 00
// 00 0b.
void appendLength(std::string& out, uint32_t length) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((length >> shift) & 0xff));
}

// Builds the usual "type base64" line. The encoded part holds two length-prefixed fields, the type
// name and the key: 4 + 11 + 4 + 32 = 51 bytes, which make 68 base64 characters.
std::string sshPublicKey(const KestrixSeed& seed) {
  ensureSodium();
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(publicKey, secretKey, seed.data());
  // Only the public half is needed, and the secret key contains the seed, so it is cleared at
  // once.
  sodium_memzero(secretKey, sizeof secretKey);
  std::string wire;
  appendLength(wire, static_cast<uint32_t>(kSshKeyType.size()));
  wire.append(kSshKeyType);
  appendLength(wire, crypto_sign_PUBLICKEYBYTES);
  wire.append(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
  return std::string(kSshKeyType) + " " + base64Encode(wire);
}

KestrixIdentity decode(const std::string& text) {
  json value = parseJsonBounded(text);
  // A local guard, so the seed inside the parsed JSON is cleared on the throwing paths as well.
  struct WipeJson {
    json& value;
    ~WipeJson() { wipeMember(value, "seed"); }
  } wipeJson{value};
  // Text that is no JSON is a format error; JSON of the wrong shape is a type error.
  if (value.is_discarded()) throw KestrixFormatError(std::string(kKestrixUnreadableLocalKey));
  const json* seedText = jsonMember(value, "seed");
  if (seedText == nullptr || !seedText->is_string())
    throw KestrixTypeError(std::string(kKestrixUnreadableLocalKey));
  std::optional<std::string> bytes = base64Decode(
      seedText->get_ref<const std::string&>(), Base64Alphabet::standard, Base64Padding::optional);
  WipeOnExit wipeBytes(bytes);
  if (!bytes) throw KestrixFormatError(std::string(kKestrixUnreadableLocalKey));
  // Checked before takeFrom, which accepts a wrong length without reporting it.
  if (bytes->size() != kKestrixSeedBytes)
    throw KestrixFormatError(std::string(kKestrixInvalidLocalKey));
  KestrixSeed seed = KestrixSeed::takeFrom(*bytes);
  const json* keyId = jsonMember(value, "key_id");
  if (keyId == nullptr || !keyId->is_string()) {
    seed.wipe();
    throw KestrixTypeError(std::string(kKestrixUnreadableLocalKey));
  }
  KestrixIdentity identity{keyId->get<std::string>(), sshPublicKey(seed), seed};
  return identity;
}

// Applies the same tests as decode but answers false instead of throwing. The two must stay in
// step: loadNow stores a legacy value on this answer and then hands it to decode.
bool decodable(const std::string& text) {
  json value = parseJsonBounded(text);
  const json* keyId = jsonMember(value, "key_id");
  const json* seedText = jsonMember(value, "seed");
  bool ok = keyId != nullptr && keyId->is_string() && seedText != nullptr && seedText->is_string();
  if (ok) {
    std::optional<std::string> bytes = base64Decode(
        seedText->get_ref<const std::string&>(), Base64Alphabet::standard, Base64Padding::optional);
    ok = bytes && bytes->size() == kKestrixSeedBytes;
    if (bytes) wipeText(*bytes);
  }
  wipeMember(value, "seed");
  return ok;
}

// One event-loop pass, so that an ownership change posted beside the call is seen first; the
// owner is current before and after it.
Task<void> currentAfterLoopPass(IsCurrent isCurrent) {
  requireCurrent(isCurrent);
  Task<void> passing = sleep(Duration::zero());
  co_await passing;
  requireCurrent(isCurrent);
}

Task<KestrixIdentity> loadNow(std::string owner, bool adoptLegacy,
                              std::optional<std::string> corporateScope, IsCurrent isCurrent) {
  Task<void> passing = currentAfterLoopPass(isCurrent);
  co_await passing;

  const std::string name = KestrixIdentityStore::nameFor(owner, corporateScope);
  Task<std::optional<std::string>> reading = readEntry(name, isCurrent);
  std::optional<std::string> stored = co_await reading;
  WipeOnExit wipeStored(stored);
  requireCurrent(isCurrent);

  // Adoption is for a personal account whose own entry is blank. The name must differ from the
  // legacy one, since otherwise the entry would be written onto itself and then deleted.
  if (adoptLegacy && isBlank(stored) && name != kKestrixLegacyIdentityName && !corporateScope) {
    const std::string legacyName(kKestrixLegacyIdentityName);
    Task<std::optional<std::string>> readingLegacy = readEntry(legacyName, isCurrent);
    std::optional<std::string> legacy = co_await readingLegacy;
    WipeOnExit wipeLegacy(legacy);
    requireCurrent(isCurrent);
    // A legacy value that cannot be decoded is neither adopted nor deleted; the account gets a
    // fresh identity below.
    if (!isBlank(legacy) && decodable(*legacy)) {
      // Written under the new name before the legacy entry is removed, so a failed write leaves
      // the only copy in place.
      Task<void> adopting = writeEntry(name, *legacy, isCurrent);
      co_await adopting;
      requireCurrent(isCurrent);
      stored = legacy;
      if (stillCurrent(isCurrent)) {
        // A failed delete is only logged: the identity is already stored under its new name, so
        // the load can go on.
        try {
          Task<void> removing = removeEntry(legacyName);
          co_await removing;
        } catch (const std::exception&) {
          kKestrixIdentityStoreLog.warn("legacy identity adopted but not deleted: {}",
                                        describeCurrentException().type);
        }
      }
    }
  }

  // A fresh identity is stored before it is returned; if the write fails, load throws rather than
  // hand out a key that the next load would not find. Text that is present but damaged is not
  // replaced: decode throws on it.
  if (isBlank(stored)) {
    requireCurrent(isCurrent);
    stored = freshValue();
    Task<void> writing = writeEntry(name, *stored, isCurrent);
    co_await writing;
  }

  requireCurrent(isCurrent);
  KestrixIdentity identity = decode(*stored);
  // The caller never receives this identity, so its seed is cleared before the throw.
  if (!stillCurrent(isCurrent)) {
    identity.seed.wipe();
    throw StateError(std::string(kKestrixIdentityOwnershipChanged));
  }
  co_return identity;
}

Task<std::optional<KestrixIdentity>> readExistingNow(std::string owner,
                                                     std::optional<std::string> corporateScope) {
  // Looks up without creating anything. The owner is tested untrimmed, so one with surrounding
  // blanks gives no identity here, although nameFor would trim it.
  if (!isAccountOwner(owner)) co_return std::nullopt;
  const std::string name = KestrixIdentityStore::nameFor(owner, corporateScope);
  if (name == kKestrixLegacyIdentityName) co_return std::nullopt;
  Task<std::optional<std::string>> reading = readEntry(name, {});
  std::optional<std::string> stored = co_await reading;
  WipeOnExit wipeStored(stored);
  if (isBlank(stored)) co_return std::nullopt;
  // A damaged entry throws here as it does in load; nullopt stands for an absent or blank one.
  co_return decode(*stored);
}

Task<void> rotateNow(std::string owner, std::optional<std::string> expectedKeyId,
                     std::optional<std::string> corporateScope, IsCurrent isCurrent) {
  Task<void> passing = currentAfterLoopPass(isCurrent);
  co_await passing;

  const std::string name = KestrixIdentityStore::nameFor(owner, corporateScope);
  Task<std::optional<std::string>> reading = readEntry(name, isCurrent);
  std::optional<std::string> stored = co_await reading;
  WipeOnExit wipeStored(stored);
  requireCurrent(isCurrent);
  // Rotating means deleting the entry, after which the next load finds it blank and creates a new
  // key. With nothing stored there is nothing to do.
  if (isBlank(stored)) co_return;

  // Stays empty when the entry cannot be read or has no text as its key id. Such an entry is
  // removed even if a key id was expected; only two known, differing ids, say "a1" expected and
  // "b2" stored, keep it.
  std::optional<std::string> storedKeyId;
  {
    json value = parseJsonBounded(*stored);
    if (const json* keyId = jsonMember(value, "key_id"); keyId != nullptr && keyId->is_string())
      storedKeyId = keyId->get<std::string>();
    wipeMember(value, "seed");
  }
  // Already replaced by someone else: the newer identity stays.
  if (expectedKeyId && storedKeyId && *expectedKeyId != *storedKeyId) co_return;

  requireCurrent(isCurrent);
  Task<void> removing = removeEntry(name);
  co_await removing;
  requireCurrent(isCurrent);
}

Task<void> forgetNow(std::string owner) {
  const std::string name = KestrixIdentityStore::nameFor(owner);
  // An owner that is not of account shape maps to the legacy name, and forgetting it must not
  // delete that shared entry.
  if (name == kKestrixLegacyIdentityName) co_return;
  Task<void> removing = removeEntry(name);
  co_await removing;
}

}  // namespace

KestrixSeed::KestrixSeed() : buffer_(std::make_shared<Buffer>()) {}

// Clears the bytes when the last holder of the shared buffer lets go, even if wipe was not called.
KestrixSeed::Buffer::~Buffer() { sodium_memzero(bytes.data(), bytes.size()); }

// Copies only a text of exactly kKestrixSeedBytes; any other length leaves the new buffer as
// constructed. The source is wiped in both cases, so the caller cannot use it afterwards.
KestrixSeed KestrixSeed::takeFrom(std::string& bytes) {
  KestrixSeed seed;
  if (bytes.size() == kKestrixSeedBytes)
    std::memcpy(seed.buffer_->bytes.data(), bytes.data(), bytes.size());
  wipeText(bytes);
  return seed;
}

// Clears the buffer itself, so whoever shares it sees zeros as well. Call it only when no holder
// needs the seed any more.
void KestrixSeed::wipe() { sodium_memzero(buffer_->bytes.data(), buffer_->bytes.size()); }

std::string KestrixIdentityStore::nameFor(const std::string& owner,
                                          const std::optional<std::string>& corporateScope) {
  // A malformed scope throws instead of falling back, so a corporate request cannot end up on a
  // personal or legacy entry. The owner goes into this name as given, without trimming or a shape
  // check.
  if (corporateScope) {
    if (!isLowerHex(*corporateScope, kCorporateScopeChars))
      throw KestrixFormatError(std::string(kInvalidCorporateIdentityScope));
    return std::string(kKestrixCorporateIdentityPrefix) + owner + "." + *corporateScope;
  }
  // Blanks around an account are dropped, so " ab_1 " and "ab_1" share an entry. An empty owner,
  // one with other characters such as "a b", or one of 65 characters gets the legacy name.
  const std::string account = trimText(owner);
  if (!isAccountOwner(account)) return std::string(kKestrixLegacyIdentityName);
  return std::string(kKestrixAccountIdentityPrefix) + account;
}

Task<KestrixIdentity> KestrixIdentityStore::load(std::string owner, bool adoptLegacy,
                                                 std::optional<std::string> corporateScope,
                                                 IsCurrent isCurrent) {
  // The lambda owns its arguments because the step may start after this call has returned. loadNow
  // takes them by value for the same reason: a coroutine's reference parameters could dangle once
  // it suspends.
  return serial().run<KestrixIdentity>([owner = std::move(owner), adoptLegacy,
                                        corporateScope = std::move(corporateScope),
                                        isCurrent = std::move(isCurrent)] {
    return loadNow(owner, adoptLegacy, corporateScope, isCurrent);
  });
}

Task<std::optional<KestrixIdentity>> KestrixIdentityStore::readExisting(
    std::string owner, std::optional<std::string> corporateScope) {
  // Queued with the writing operations, so that a lookup does not fall between the steps of a load
  // or rotation.
  return serial().run<std::optional<KestrixIdentity>>(
      [owner = std::move(owner), corporateScope = std::move(corporateScope)] {
        return readExistingNow(owner, corporateScope);
      });
}

Task<void> KestrixIdentityStore::rotate(std::string owner, std::optional<std::string> expectedKeyId,
                                        std::optional<std::string> corporateScope,
                                        IsCurrent isCurrent) {
  return serial().run<void>([owner = std::move(owner), expectedKeyId = std::move(expectedKeyId),
                             corporateScope = std::move(corporateScope),
                             isCurrent = std::move(isCurrent)] {
    return rotateNow(owner, expectedKeyId, corporateScope, isCurrent);
  });
}

Task<void> KestrixIdentityStore::forget(std::string owner) {
  return serial().run<void>([owner = std::move(owner)] { return forgetNow(owner); });
}

// Assigns through the reference serial() returns, so later calls queue on a new chain instead of
// behind earlier steps.
void KestrixIdentityStore::resetForTest() {
  // A step still running keeps the old chain's state alive until it ends.
  serial() = SerialChain();
}

}  // namespace quelvo
