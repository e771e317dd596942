/*
 * Chooses where a notice leads by the first rule that fits, so the order of the rules decides. A
 * local reminder is settled by its category alone; otherwise the payload's goal comes first, then
 * the ids, then the template key and title. When nothing fits, the default NoticeTarget is
 * returned, as it is for an order.
 */
#include "services/notifications/notice_target.h"

#include <glib.h>

#include <algorithm>

#include "foundation/regex.h"
#include "localization/text_case.h"
#include "services/notifications/notice_text.h"

namespace quelvo {
namespace {

bool noticeTargetStarts(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool noticeTargetFreeTitle(const std::string& title) {
  // Case matters here: "Get FREE access" matches, "free" and "FREEDOM" do not.
  static const Regex freeWord = Regex::compile(R"(\bFREE\b)").value();
  return freeWord.matches(title);
}

NoticeTarget noticeTargetOf(NoticeTargetKind kind, PurchaseTab tab = PurchaseTab::personal,
                            bool trial = false) {
  if (kind == NoticeTargetKind::order) return NoticeTarget{};
  return NoticeTarget{kind, noticePlansEntry(tab, trial)};
}

}  // namespace

PurchaseEntry noticePlansEntry(PurchaseTab tab, bool trial) {
  return PurchaseEntry{.tab = tab, .trial = trial, .resumeUnpaid = true};
}

NoticeTarget noticeTargetFor(const std::string& category, const std::string& invoiceId,
                             const std::string& templateKey, bool local, const std::string& payload,
                             const std::string& serviceId, const std::string& title) {
  const std::string p = noticeNormal(payload);
  const std::string c = lowerAscii(category);
  if (local) {
    return c == "onboarding" ? noticeTargetOf(NoticeTargetKind::plans) : NoticeTarget{};
  }
  constexpr std::string_view kGoalPrefix = "checkout:";
  // "checkout:trial" gives the goal "trial"; a bare "checkout" has no colon and leaves the goal
  // empty.
  const std::string goal = noticeTargetStarts(p, kGoalPrefix) ? p.substr(kGoalPrefix.size()) : "";
  if (goal == "free") return noticeTargetOf(NoticeTargetKind::free, PurchaseTab::free);
  if (goal == "trial") return noticeTargetOf(NoticeTargetKind::trial, PurchaseTab::personal, true);
  if (goal == "shared") return noticeTargetOf(NoticeTargetKind::plans, PurchaseTab::shared);
  // An id outranks the key and title but not the goals above; an id of blanks counts as absent.
  if (goal == "order" || !noticeTrim(serviceId).empty() || !noticeTrim(invoiceId).empty()) {
    return NoticeTarget{};
  }
  const std::string k = lowerAscii(templateKey);
  const bool aboutFree = k.find("free") != std::string::npos || noticeTargetFreeTitle(title);
  // Tested before the trial rule, so a key such as "order_trial_due" leads to the order and not to
  // the trial.
  if (c == "checkout" || noticeTargetStarts(k, "order_") || k == "payment_failed" ||
      k == "nopay_checkout_rescue") {
    return aboutFree ? noticeTargetOf(NoticeTargetKind::free, PurchaseTab::free) : NoticeTarget{};
  }
  // Free goes before trial: a key that holds both words leads to the free tariff.
  if (aboutFree) return noticeTargetOf(NoticeTargetKind::free, PurchaseTab::free);
  if (k.find("trial") != std::string::npos)
    return noticeTargetOf(NoticeTargetKind::trial, PurchaseTab::personal, true);
  if (c == "onboarding") return noticeTargetOf(NoticeTargetKind::plans);
  if (noticeTargetStarts(k, "onboarding") || k == "trial_reminder")
    return noticeTargetOf(NoticeTargetKind::plans);
  return NoticeTarget{};
}

}  // namespace quelvo
