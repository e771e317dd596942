#pragma once
// Referral codes: the code a link carries (the dispatcher's last resort) and the backend's
// deferred match, asked once per installation before any sign-in. Either way the code only stays
// pending, with its source, invite plan and promo, until `attachIfPending` sends it once a user is
// signed in (reached through the home screen's `attachReferralIfPending` seam). Also kept here:
// whether the invite banner was closed and whether a code already got its answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/referral_deferred_match.h"

namespace quelvo {

inline constexpr const char* kReferralPendingCodeKey = "referral_pending_code";
inline constexpr const char* kReferralPendingSourceKey = "referral_pending_source";
inline constexpr const char* kReferralPendingPlanKey = "referral_pending_plan";
inline constexpr const char* kReferralPendingPromoPercentKey = "referral_pending_promo_percent";
inline constexpr const char* kReferralInviteBannerDismissedKey = "referral_invite_banner_dismissed";
inline constexpr const char* kReferralAttachedOnceKey = "referral_attached_once";
inline constexpr const char* kReferralInstallIdKey = "referral_install_id_v1";
inline constexpr const char* kReferralDeferredCheckedKey = "referral_deferred_checked_v1";
inline constexpr const char* kReferralDeferredAttemptsKey = "referral_deferred_attempts_v1";
inline constexpr std::size_t kReferralLinkTextLimit = 600;
inline constexpr int64_t kReferralDeferredAttempts = 3;

struct PendingInvite {
  std::string plan;
  std::optional<std::string> promoCode;
  std::optional<int64_t> promoPercent;
  bool operator==(const PendingInvite&) const = default;
};

class ReferralLinks {
 public:
  static ReferralLinks& instance();

  // On outside test mode; tests force it.
  static TestModeSwitch& deferredEnabled();

  // Rises by one on every write or clear of the pending plan, its percent or the banner flag, also
  // when the write failed.
  ValueNotifier<int64_t>& planRevision() { return planRevision_; }

  static std::optional<std::string> codeFromText(std::optional<std::string_view> text);
  static std::optional<std::string> planFromText(std::optional<std::string_view> text);
  static std::optional<std::string> promoFromText(std::optional<std::string_view> text);
  // A query string read as pairs; empty when malformed.
  static std::map<std::string, std::string> _bareQuery(std::string_view text);
  // Trimmed, upper-cased, "-" removed, then the code shape; else none.
  static std::optional<std::string> _valid(std::string_view text);

  // True when the text held a referral code (now pending with its plan and promo).
  Task<bool> consider(std::optional<std::string> text, std::string source);
  Task<void> setPendingCode(std::string code, std::string source);
  Task<void> setPendingPlan(std::optional<std::string> plan,
                            std::optional<int64_t> promoPercent = std::nullopt);
  static Task<std::optional<std::string>> pendingCode();
  static Task<bool> attachedOnce();
  static Task<std::optional<std::string>> _installId(bool create);

  // ---- readers (a failing store reads as absent) ----
  Task<std::string> pendingSource();
  Task<std::optional<std::string>> pendingPlan();
  Task<std::optional<PendingInvite>> pendingInvite();
  Task<bool> inviteBannerDismissed();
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

  // Once per installation, after the dispatcher's ready (at most 10 s); none unless a match
  // completed.
  Task<std::optional<ReferralDeferredStatus>> matchDeferredOnce(Task<void> ready);

  static void resetForTest();

 private:
  ValueNotifier<int64_t> planRevision_{0};
};

}  // namespace quelvo
