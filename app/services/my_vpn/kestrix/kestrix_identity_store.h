#pragma once
// The premium protocol's Ed25519 device identities, kept in the desktop keyring: one per account
// (the access-token owner), one per owner and company scope, and the legacy one that all accounts
// shared before identities were kept per account. Nothing of an identity stays in memory between
// operations, and every operation runs on one process-wide chain.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"

namespace quelvo {

inline constexpr std::string_view kKestrixLegacyIdentityName = "quelvo.kestrix.device.ed25519.v1";
inline constexpr std::string_view kKestrixAccountIdentityPrefix =
    "quelvo.kestrix.device.ed25519.v2.";
inline constexpr std::string_view kKestrixCorporateIdentityPrefix =
    "quelvo.kestrix.corporate.ed25519.v1.";

inline constexpr std::string_view kKestrixIdentityOwnershipChanged =
    "KESTRIX identity ownership changed";
inline constexpr std::string_view kKestrixInvalidLocalKey = "KESTRIX invalid local key";
// A stored value that is not the two-member JSON object: a KestrixFormatError for bad JSON or bad
// base64, a KestrixTypeError for a missing or non-text member. Says nothing of the value itself.
inline constexpr std::string_view kKestrixUnreadableLocalKey = "KESTRIX unreadable local key";
inline constexpr std::string_view kInvalidCorporateIdentityScope =
    "Invalid corporate identity scope";

// A keyring call that failed is tried once more after this pause.
constexpr auto kKestrixKeyringRetryPause = std::chrono::milliseconds(150);

inline constexpr size_t kKestrixSeedBytes = 32;

// The 32 bytes of an Ed25519 seed. Copies share one buffer, which is overwritten with zeros by
// wipe() and when the last copy goes; the bytes are never printed.
class KestrixSeed {
 public:
  using Bytes = std::array<uint8_t, kKestrixSeedBytes>;

  KestrixSeed();
  // Takes `bytes` (exactly 32) and overwrites the source with zeros.
  static KestrixSeed takeFrom(std::string& bytes);

  const uint8_t* data() const { return buffer_->bytes.data(); }
  static constexpr size_t size() { return kKestrixSeedBytes; }
  // Overwrites the shared buffer with zeros.
  void wipe();

 private:
  struct Buffer {
    Bytes bytes{};
    ~Buffer();
  };
  std::shared_ptr<Buffer> buffer_;
};

struct KestrixIdentity {
  std::string keyId;      // 32 lower-case hexadecimal digits
  std::string publicKey;  // "ssh-ed25519 " + base64 of the SSH wire form
  KestrixSeed seed;       // the receiver wipes it when done
};

class KestrixIdentityStore {
 public:
  // Answers whether the caller still owns the work; empty means always.
  using IsCurrent = std::function<bool()>;

  // The owner's identity, made and stored first when none is stored. A per-account entry that is
  // missing adopts a decodable legacy identity when `adoptLegacy`. A stored value that does not
  // decode fails and stays as it is.
  static Task<KestrixIdentity> load(std::string owner, bool adoptLegacy = true,
                                    std::optional<std::string> corporateScope = std::nullopt,
                                    IsCurrent isCurrent = {});
  // The stored identity of an owner given exactly (no blanks, valid characters), or none; never
  // makes one and never reads the legacy entry.
  static Task<std::optional<KestrixIdentity>> readExisting(
      std::string owner, std::optional<std::string> corporateScope = std::nullopt);
  // Deletes the stored identity so the next load makes a new one, unless it already holds
  // another key id than `expectedKeyId`.
  static Task<void> rotate(std::string owner, std::optional<std::string> expectedKeyId,
                           std::optional<std::string> corporateScope = std::nullopt,
                           IsCurrent isCurrent = {});
  // Deletes the owner's per-account identity; company identities and the legacy entry stay.
  static Task<void> forget(std::string owner);

  // The keyring entry name; throws KestrixFormatError for a company scope that is not 64
  // lower-case hexadecimal digits.
  static std::string nameFor(const std::string& owner,
                             const std::optional<std::string>& corporateScope = std::nullopt);

  // Tests: a fresh chain.
  static void resetForTest();
};

}  // namespace quelvo
