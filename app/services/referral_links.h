#pragma once
// What links and the install-time match left for later: a pending referral code with where it
// came from, a pending invite plan with its promo percent, whether the invite banner was closed
// and whether a code already got its answer for this sign-in; and attaching that code once a
// user is signed in. The incoming-link side stores through setPendingCode and setPendingPlan.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kReferralPendingCodeKey = "referral_pending_code";
inline constexpr const char* kReferralPendingSourceKey = "referral_pending_source";
inline constexpr const char* kReferralPendingPlanKey = "referral_pending_plan";
inline constexpr const char* kReferralPendingPercentKey = "referral_pending_promo_percent";
inline constexpr const char* kReferralBannerDismissedKey = "referral_invite_banner_dismissed";
inline constexpr const char* kReferralAttachedOnceKey = "referral_attached_once";
inline constexpr const char* kReferralInstallIdKey = "referral_install_id_v1";

struct PendingInvite {
  std::string plan;
  std::optional<std::string> promoCode;
  std::optional<int64_t> promoPercent;
  bool operator==(const PendingInvite&) const = default;
};

class ReferralLinks {
 public:
  static ReferralLinks& instance();

  // Moves after every change of the pending plan, its percent or the banner flag, also when the
  // write failed.
  ValueNotifier<int64_t> planRevision{0};

  // ---- writers ----
  // Stores an already valid, normalised code and its source ("link", "universal_link" or
  // "deferred_match"); a later code replaces it.
  Task<void> setPendingCode(std::string code, std::string source);
  // A valid plan is stored (and the banner shows again), anything else removes it; the percent
  // is kept only with a plan.
  Task<void> setPendingPlan(std::optional<std::string> plan,
                            std::optional<int64_t> promoPercent = std::nullopt);

  // ---- readers (a failing store reads as absent) ----
  Task<std::optional<std::string>> pendingCode();
  Task<std::string> pendingSource();
  Task<std::optional<std::string>> pendingPlan();
  Task<std::optional<PendingInvite>> pendingInvite();
  Task<bool> inviteBannerDismissed();
  Task<bool> attachedOnce();
  // The installation id the install-time match made; never made here.
  Task<std::optional<std::string>> installId();
  // "SPRING25" gives 25: capital letters and one or two digits, 1 to 99.
  static std::optional<int64_t> percentFromCode(const std::string& code);

  // ---- changes ----
  Task<void> dismissInviteBanner();
  Task<void> clearPendingCode();
  Task<void> clearPendingPlan();
  Task<void> markAttached();
  Task<void> reset();

  // Sends the pending code once a user is signed in and no code got an answer yet: any answer
  // drops the code and marks it answered (true only for attached); a failure changes nothing.
  Task<bool> attachIfPending();

  static void resetForTest();
};

}  // namespace quelvo
