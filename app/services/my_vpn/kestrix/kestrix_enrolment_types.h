#pragma once
// The records of the premium enrolment and of the policy-recovery capture (the operations are
// static members of KestrixVPNProtocol).
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"

namespace quelvo {

inline constexpr const char* kEnrollmentOwnershipChanged = "Enrollment ownership changed";
inline constexpr const char* kKestrixAuthorizationOwnershipChanged =
    "KESTRIX authorization ownership changed";
inline constexpr const char* kKestrixEnrollmentSuperseded =
    "KESTRIX enrollment superseded by configuration";
inline constexpr const char* kOriginalEnrollmentChanged = "Original Apple enrollment changed";
inline constexpr const char* kKestrixInvalidChallenge = "KESTRIX invalid enrollment challenge";
inline constexpr const char* kKestrixIdentityMismatch = "KESTRIX signed access identity mismatch";
inline constexpr const char* kKestrixSavedRoutingNotApplied = "KESTRIX saved routing not applied";
inline constexpr const char* kKestrixForeignCredential =
    "KESTRIX renewal belongs to another local key";
inline constexpr const char* kKestrixRenewalNeedsOwnedSession =
    "KESTRIX renewal requires an owned session";
inline constexpr size_t kKestrixMaxChallengeChars = 4096;

// (service id, access-token owner, profile revision): any invalidation of the service's cached
// profile changes it.
struct KestrixEnrollmentKey {
  std::string serviceId;
  std::string owner;
  std::pair<int64_t, int64_t> revision;

  bool operator==(const KestrixEnrollmentKey&) const = default;
  bool operator<(const KestrixEnrollmentKey& o) const {
    return std::tie(serviceId, owner, revision) < std::tie(o.serviceId, o.owner, o.revision);
  }
};

struct KestrixCorporateKeyRevocation {
  std::string owner;
  std::string service;
  bool operator==(const KestrixCorporateKeyRevocation&) const = default;
};

// The backend refused a company device identity as revoked.
class CorporateDeviceKeyRevoked : public std::runtime_error {
 public:
  CorporateDeviceKeyRevoked() : std::runtime_error("CorporateDeviceKeyRevoked") {}
};

// What a connect relied on when it began; asked again just before the engine starts. The native
// engine's session, policy and first key never exist on this desktop.
struct KestrixPolicyRecoveryCapture {
  std::string serviceId;
  AccountRequestScope scope;
  int64_t nativeGeneration = 0;
  KestrixEnrollmentKey enrollmentKey;
  std::function<bool()> predicate;

  bool isCurrent() const;
};

enum class KestrixPolicyRecoveryState { active, connecting, superseded, unsupported };
enum class KestrixPolicyRecoveryReason { none };

struct KestrixPolicyRecoveryStatus {
  KestrixPolicyRecoveryState state = KestrixPolicyRecoveryState::unsupported;
  KestrixPolicyRecoveryReason reason = KestrixPolicyRecoveryReason::none;
  bool operator==(const KestrixPolicyRecoveryStatus&) const = default;
};

struct KestrixPolicyRecoveryObservation {
  KestrixPolicyRecoveryCapture originalCapture;
  KestrixPolicyRecoveryStatus status;
  int64_t policyGeneration = 0;

  bool isCurrent() const;
  bool allowsAutomaticRepair() const;
  // Notifiers compare values; two readings are the same only when they are one object.
  bool operator==(const KestrixPolicyRecoveryObservation& o) const { return this == &o; }
};

}  // namespace quelvo
