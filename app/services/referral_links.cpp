#include "services/referral_links.h"

#include <nlohmann/json.hpp>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "models/referral.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"

namespace quelvo {
namespace {

constexpr Logger kReferralLinksLog("ReferralLinks");

ReferralLinks*& referralLinksSlot() {
  static ReferralLinks* links = new ReferralLinks();
  return links;
}

Task<Prefs*> referralLinksPrefs() {
  try {
    Task<Prefs*> opening = Prefs::instance();
    co_return co_await opening;
  } catch (const std::exception&) {
    kReferralLinksLog.warn("preferences unavailable: {}", describeCurrentException().type);
  }
  co_return nullptr;
}

// Removes the keys in order; the first failing removal stops the rest.
Task<void> referralLinksRemove(std::vector<std::string> keys) {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return;
  for (std::string& key : keys) {
    try {
      Task<bool> removing = prefs->remove(std::move(key));
      if (!co_await removing) co_return;
    } catch (const std::exception&) {
      co_return;
    }
  }
}

}  // namespace

ReferralLinks& ReferralLinks::instance() { return *referralLinksSlot(); }

void ReferralLinks::resetForTest() {
  delete referralLinksSlot();
  referralLinksSlot() = new ReferralLinks();
}

Task<void> ReferralLinks::setPendingCode(std::string code, std::string source) {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return;
  try {
    Task<bool> storing = prefs->setString(kReferralPendingCodeKey, std::move(code));
    const bool stored = co_await storing;
    Task<bool> storingSource = prefs->setString(kReferralPendingSourceKey, std::move(source));
    if (!stored || !co_await storingSource) kReferralLinksLog.warn("could not keep the code");
  } catch (const std::exception&) {
    kReferralLinksLog.warn("could not keep the code: {}", describeCurrentException().type);
  }
}

Task<void> ReferralLinks::setPendingPlan(std::optional<std::string> plan,
                                         std::optional<int64_t> promoPercent) {
  const nlohmann::json value = plan ? nlohmann::json(*plan) : nlohmann::json();
  const std::optional<std::string> valid = InvitePlan::fromLink(plan ? &value : nullptr);
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  try {
    if (prefs) {
      bool ok = true;
      if (!valid) {
        Task<bool> removing = prefs->remove(kReferralPendingPlanKey);
        ok = co_await removing;
      } else {
        Task<bool> storing = prefs->setString(kReferralPendingPlanKey, *valid);
        ok = co_await storing;
        if (ok) {
          Task<bool> removing = prefs->remove(kReferralBannerDismissedKey);
          ok = co_await removing;
        }
      }
      if (ok && (!valid || !promoPercent)) {
        Task<bool> removing = prefs->remove(kReferralPendingPercentKey);
        ok = co_await removing;
      } else if (ok) {
        Task<bool> storing = prefs->setInt(kReferralPendingPercentKey, *promoPercent);
        ok = co_await storing;
      }
      if (!ok) kReferralLinksLog.warn("could not keep the plan");
    }
  } catch (const std::exception&) {
    kReferralLinksLog.warn("could not keep the plan: {}", describeCurrentException().type);
  }
  planRevision.setValue(planRevision.value() + 1);
}

Task<std::optional<std::string>> ReferralLinks::pendingCode() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return std::nullopt;
  co_return prefs->getString(kReferralPendingCodeKey);
}

Task<std::string> ReferralLinks::pendingSource() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return "link";
  co_return prefs->getString(kReferralPendingSourceKey).value_or("link");
}

Task<std::optional<std::string>> ReferralLinks::pendingPlan() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return std::nullopt;
  const std::optional<std::string> stored = prefs->getString(kReferralPendingPlanKey);
  if (!stored) co_return std::nullopt;
  const nlohmann::json value(*stored);
  co_return InvitePlan::fromLink(&value);
}

std::optional<int64_t> ReferralLinks::percentFromCode(const std::string& code) {
  // ^[A-Z]+(\d{1,2})$ by hand: linear, and no locale in the way.
  size_t letters = 0;
  while (letters < code.size() && code[letters] >= 'A' && code[letters] <= 'Z') ++letters;
  const size_t digits = code.size() - letters;
  if (letters == 0 || digits < 1 || digits > 2) return std::nullopt;
  int64_t n = 0;
  for (size_t i = letters; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return std::nullopt;
    n = n * 10 + (code[i] - '0');
  }
  if (n < 1 || n > 99) return std::nullopt;
  return n;
}

Task<std::optional<PendingInvite>> ReferralLinks::pendingInvite() {
  Task<std::optional<std::string>> reading = pendingPlan();
  const std::optional<std::string> plan = co_await reading;
  if (!plan) co_return std::nullopt;
  PendingInvite invite{.plan = *plan};
  Task<std::optional<std::string>> promo = PromoLinks::pending();
  invite.promoCode = co_await promo;
  if (invite.promoCode) {
    Task<Prefs*> opening = referralLinksPrefs();
    Prefs* prefs = co_await opening;
    std::optional<int64_t> stored;
    if (prefs) stored = prefs->getInt(kReferralPendingPercentKey);
    invite.promoPercent = stored ? stored : percentFromCode(*invite.promoCode);
  }
  co_return invite;
}

Task<bool> ReferralLinks::inviteBannerDismissed() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  co_return prefs && prefs->getBool(kReferralBannerDismissedKey).value_or(false);
}

Task<bool> ReferralLinks::attachedOnce() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  co_return prefs && prefs->getBool(kReferralAttachedOnceKey).value_or(false);
}

Task<std::optional<std::string>> ReferralLinks::installId() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return std::nullopt;
  std::optional<std::string> id = prefs->getString(kReferralInstallIdKey);
  if (id && id->empty()) id.reset();
  co_return id;
}

Task<void> ReferralLinks::dismissInviteBanner() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (prefs) {
    try {
      Task<bool> storing = prefs->setBool(kReferralBannerDismissedKey, true);
      co_await storing;
    } catch (const std::exception&) {
      kReferralLinksLog.warn("could not keep the dismissal");
    }
  }
  planRevision.setValue(planRevision.value() + 1);
}

Task<void> ReferralLinks::clearPendingCode() {
  Task<void> removing = referralLinksRemove({kReferralPendingCodeKey, kReferralPendingSourceKey});
  co_await removing;
}

Task<void> ReferralLinks::clearPendingPlan() {
  Task<void> removing = referralLinksRemove({kReferralPendingPlanKey, kReferralPendingPercentKey});
  co_await removing;
  planRevision.setValue(planRevision.value() + 1);
}

Task<void> ReferralLinks::markAttached() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return;
  try {
    Task<bool> storing = prefs->setBool(kReferralAttachedOnceKey, true);
    co_await storing;
  } catch (const std::exception&) {
  }
}

Task<void> ReferralLinks::reset() {
  Task<void> removing = referralLinksRemove({kReferralAttachedOnceKey});
  co_await removing;
}

Task<bool> ReferralLinks::attachIfPending() {
  if (!MyAPI::auth()) co_return false;
  // Captured before the first wait: what is stored belongs to the account the answer is for.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<bool> answered = attachedOnce();
  if (co_await answered) co_return false;
  Task<std::optional<std::string>> reading = pendingCode();
  const std::optional<std::string> code = co_await reading;
  if (!code || code->empty()) co_return false;
  Task<std::string> sourceReading = pendingSource();
  const std::string source = co_await sourceReading;
  std::optional<std::string> id;
  if (source == "deferred_match") {
    Task<std::optional<std::string>> idReading = installId();
    id = co_await idReading;
  }
  if (!scope.isCurrent()) co_return false;
  Task<DataOrFailure<ReferralAttachResult>> attaching =
      ReferralApi::attachReferralCode(*code, id, source);
  const DataOrFailure<ReferralAttachResult> answer = co_await attaching;
  if (!answer.isSuccess() || !scope.isCurrent()) {
    if (!answer.isSuccess()) kReferralLinksLog.info("attach failed, kept for the next time");
    co_return false;
  }
  kReferralLinksLog.info("attach answered {}", referralAttachResultName(*answer.value()));
  Task<void> clearing = clearPendingCode();
  co_await clearing;
  Task<void> marking = markAttached();
  co_await marking;
  co_return *answer.value() == ReferralAttachResult::attached;
}

}  // namespace quelvo
