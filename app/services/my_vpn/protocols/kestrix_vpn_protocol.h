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
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/result.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/http/http_error.h"
#include "services/my_vpn/kestrix/kestrix_enrolment_types.h"
#include "services/my_vpn/kestrix/kestrix_identity_store.h"
#include "services/my_vpn/scoped_slot.h"
#include "services/my_vpn/tunnel_adapter_state.h"
#include "services/my_vpn/tunnel_status.h"
#include "services/my_vpn/vpn_protocol.h"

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
// the line without its line feed) replaces them in a development build (QUELVO_DEV_OVERRIDES;
// a release build never reads it). Entries of the wrong form are left out.
struct KestrixSigningKeys {
  std::map<std::string, std::string> keys;
  std::string domainLine;  // 24 bytes, the last one a line feed

  // The override of a test, else the environment's (development builds), else the build's.
  static KestrixSigningKeys current();
  // The build's values with the environment's applied; `getenv` stands for the process's.
  static KestrixSigningKeys fromEnvironment(const std::function<const char*(const char*)>& getenv);
};

// The keys a test trusts in place of the others; none outside such a test.
std::optional<KestrixSigningKeys>& kestrixSigningKeysOverrideSlot();

// Tests: trusts other keys while it lives (nests).
using KestrixSigningKeysOverride =
    ScopedSlot<std::optional<KestrixSigningKeys>, kestrixSigningKeysOverrideSlot>;

// The premium protocol object exists for one service; on this desktop the daemon runs every
// tunnel, so it never starts one and only answers its status.
class KestrixVPNProtocol : public VPNProtocol {
 public:
  explicit KestrixVPNProtocol(std::string serviceId) : serviceId_(std::move(serviceId)) {}
  const std::string& serviceId() const { return serviceId_; }

  VPNProtocolType type() const override { return VPNProtocolType::quelvoKestrix; }
  // Declined: the daemon owns the tunnel.
  Task<ConnectResult> connect(std::string configText) override;
  Task<bool> disconnect(std::string source = "app") override;
  // The native channel's "status"; unknown without an answer.
  Task<TunnelStatus> status() override;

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
  static Task<std::vector<std::string>> diagnostics();
  static Task<void> clearDiagnostics();
  static Task<std::optional<bool>> routesCaptured();
  static TunnelAdapterState tunnelAdapterState();
  // Whether the daemon's last protocol list offered the premium protocol.
  static bool nativeAvailable();
  static Task<void> settleAlwaysOnForgetDebt(std::string accountKey);
  // True when the always-on profile was forgotten, false when that is owed for later.
  static Task<bool> forgetAlwaysOnOrOwe(std::string accountKey);

  // ---- enrolment and profile exchange (kestrix/kestrix_enrolment*.cpp) ----
  // Enrols a replacement profile within 4 s and then invalidates the cached one; true only when
  // both happened while the enrolment key stayed the same. Never fails.
  static Task<bool> preEnrollReplacing(std::string serviceId);
  // The enrolment ahead of a reconnect on platforms with a native engine: as preEnrollReplacing,
  // without the limit and the invalidation. Never fails.
  static Task<bool> preEnroll(std::string serviceId);
  // One enrolment per (key, account revision), shared by every caller.
  static Task<std::string> _enrollShared(std::string serviceId,
                                         std::optional<AccountRequestScope> scope = std::nullopt);
  // One enrolment, with at most one identity rotation after a revoked device key.
  static Task<std::string> _enroll(std::string serviceId, AccountRequestScope scope);
  static Task<std::string> _exchange(std::string serviceId, KestrixIdentity identity,
                                     AccountRequestScope scope, std::function<bool()> owns);
  static Task<std::string> retryOnceWithFreshKey(bool rotationAllowed,
                                                 std::function<Task<std::string>()> attempt,
                                                 std::function<Task<void>()> rotate);
  static KestrixEnrollmentKey _enrollmentKey(const std::string& serviceId);
  static std::optional<KestrixRefusal> refusalOf(std::exception_ptr failure);
  static bool usableChallenge(const nlohmann::json& reply);
  static void acceptChallengeAnswer(const nlohmann::json& reply);
  static bool profileMatchesService(const nlohmann::json& payload, const std::string& serviceId);
  // Registers the routing revision a saved split configuration needs; the answer releases it.
  static std::function<void()> requireSavedRouting(const std::string& serviceId,
                                                   std::optional<int64_t> routingRevision);
  static bool routingSatisfiesSave(const std::string& serviceId, std::string_view envelope,
                                   const nlohmann::json& payload);
  // Wording of a failure for debug lines.
  static std::string failureReason(std::exception_ptr failure);
  static std::string noAnswerHint(const HttpClientError& error);
  static ValueNotifier<std::optional<KestrixCorporateKeyRevocation>>& corporateKeyRevoked();
  // How an attempt loads its identity (KestrixIdentityStore::load); tests wrap it.
  static std::function<Task<KestrixIdentity>(std::string owner, std::optional<std::string> scope,
                                             std::function<bool()> isCurrent)>&
  _identityLoader();

  // ---- renewal, node switch and policy recovery (kestrix/kestrix_policy_recovery.cpp) ----
  // Always false here: no native engine owns a premium session on this desktop.
  static Task<bool> switchNodeInPlace(std::string serviceId);
  static Task<bool> _renewCurrent(std::string serviceId,
                                  std::optional<KestrixPolicyRecoveryCapture> originalCapture,
                                  bool reconnect = false);
  static KestrixPolicyRecoveryCapture capturePolicyRecovery(std::string serviceId,
                                                            std::function<bool()> predicate);
  static KestrixPolicyRecoveryObservation readPolicyRecovery(
      const KestrixPolicyRecoveryCapture& capture);
  static ValueNotifier<std::optional<KestrixPolicyRecoveryObservation>>& policyRecovery();
  static int64_t _policyGeneration();
  static void _clearPolicyRecovery();

  // Tests: no enrolment in flight, no routing requirement, no notices.
  static void resetEnrolmentForTest();

 private:
  std::string serviceId_;
};

}  // namespace quelvo
