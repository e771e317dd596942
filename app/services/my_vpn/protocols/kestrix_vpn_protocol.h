#pragma once
// The premium protocol's signed profiles: the envelope the backend issues to one device, its
// verification against the built-in signing keys, and the short descriptor that asks the daemon
// to enrol instead. Pure: nothing is stored or logged, and no exception leaves. Also the
// customer's reading of a failed start and the native channel's answers (fallbacks here).
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/tunnel_adapter_state.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

inline constexpr size_t kKestrixMaxEnvelopeChars = 16'777'216;
inline constexpr size_t kKestrixMaxPayloadBytes = 16'777'216;
inline constexpr size_t kKestrixMaxDescriptorChars = 4096;
inline constexpr size_t kKestrixKeyIdChars = 19;
inline constexpr size_t kKestrixDomainLineBytes = 24;

inline constexpr std::string_view kKestrixInvalidEnvelope = "KESTRIX invalid envelope";
inline constexpr std::string_view kKestrixUnknownSigningKey = "KESTRIX unknown signing key";
inline constexpr std::string_view kKestrixOversizedProfile = "KESTRIX oversized profile";
inline constexpr std::string_view kKestrixInvalidSignature = "KESTRIX invalid signature";
inline constexpr std::string_view kKestrixInvalidOrExpired = "KESTRIX invalid or expired profile";

// The keys premium profiles are signed with (key id -> base64 of a 32-byte Ed25519 public key) and
// the domain line that precedes every signed payload. Shared with the backend that signs: a build
// sets them with -DQUELVO_KESTRIX_KEY_ID, -DQUELVO_KESTRIX_KEY and -DQUELVO_KESTRIX_DOMAIN; the
// environment ("QUELVO_KESTRIX_SIGNING_KEYS": a JSON object of id to key, "QUELVO_KESTRIX_DOMAIN":
// the line without its line feed) replaces them for development. Entries of the wrong form are
// left out.
struct KestrixSigningKeys {
  std::map<std::string, std::string> keys;
  std::string domainLine;  // 24 bytes, the last one a line feed

  // The override of a test, else the environment's, else the build's.
  static KestrixSigningKeys current();
  // The build's values with the environment's applied; `getenv` stands for the process's.
  static KestrixSigningKeys fromEnvironment(const std::function<const char*(const char*)>& getenv);
};

// Tests: trusts other keys while it lives (nests).
class KestrixSigningKeysOverride {
 public:
  explicit KestrixSigningKeysOverride(KestrixSigningKeys keys);
  ~KestrixSigningKeysOverride();
  KestrixSigningKeysOverride(const KestrixSigningKeysOverride&) = delete;
  KestrixSigningKeysOverride& operator=(const KestrixSigningKeysOverride&) = delete;

 private:
  std::optional<KestrixSigningKeys> previous_;
};

class KestrixVPNProtocol {
 public:
  // The shape of an envelope: bounded, an object with "schema_version" 1, text "key_id" and
  // "payload", and a "signature" of exactly 64 bytes.
  static bool hasEnvelope(std::optional<std::string_view> text);
  // The verified payload object. Fails with the texts above, in the order of the checks, or with
  // a decoding failure of the payload. A profile that expires exactly at `now` passes.
  static Result<nlohmann::json> verifyEnvelope(std::string_view text, WallTime now);
  static Result<nlohmann::json> verifyEnvelope(std::string_view text);
  // A request to enrol: {"protocol":"quelvo-kestrix","profile_schema_version":1,
  // "enrollment_required":true}, other members allowed, at most 4096 characters.
  static bool isEnrollmentDescriptor(std::optional<std::string_view> text);

  // ---- failure texts (kestrix_failure_texts.cpp) ----
  // The translation key of the customer's message for a failed start, or none.
  static std::optional<std::string> customerMessageKey(std::string_view text);
  // The start-failure tag a text ends with (" [android:<tag>]"), one of the known tags, or none.
  static std::optional<std::string> androidStartFailureOf(std::optional<std::string_view> text);

  // ---- the native channel "<app id>/kestrix" (kestrix_native_channel.cpp) ----
  // No handler runs it on this desktop: every call answers its fallback.
  static Task<TunnelStatus> nativeStatus();
  static Task<std::vector<std::string>> diagnostics();
  static Task<void> clearDiagnostics();
  static Task<std::optional<bool>> routesCaptured();
  static TunnelAdapterState tunnelAdapterState();
  // Whether the daemon's last protocol list offered the premium protocol.
  static bool nativeAvailable();
  static Task<void> settleAlwaysOnForgetDebt(std::string accountKey);
  // True when the always-on profile was forgotten, false when that is owed for later.
  static Task<bool> forgetAlwaysOnOrOwe(std::string accountKey);
};

}  // namespace quelvo
