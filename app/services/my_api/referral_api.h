#pragma once
// The referral programme's calls: the summary (owned by the caller's account scope), the lists of
// invited people, rewards and payouts, payout requests and the invitation settings.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/referral.h"
#include "models/referral_deferred_match.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// The backend's answer to a referral code attached after sign-in.
enum class ReferralAttachResult { attached, ownCode, unknownCode, alreadyAttached, tooLate };
// "ReferralAttachResult.attached", for logs.
std::string referralAttachResultName(ReferralAttachResult result);
// The answer a status below 500 stands for; none for 401, which takes the refresh path.
std::optional<ReferralAttachResult> referralAttachAnswer(int status);

struct ReferralSummaryArgs {
  std::optional<AccountRequestScope> accountScope;
  std::function<std::optional<bool>()> isCurrent;
};

class ReferralApi {
 public:
  // GET "/referral"; a successful reply without a summary gives the empty summary. A scope that is
  // no longer current fails "account_superseded" (message and code).
  static Task<DataOrFailure<ReferralSummary>> getReferralSummary(ReferralSummaryArgs args = {});
  static Task<DataOrFailure<std::vector<ReferralPerson>>> getReferralPeople();
  static Task<DataOrFailure<std::vector<ReferralReward>>> getReferralRewards();
  static Task<DataOrFailure<std::vector<ReferralPayout>>> getReferralPayouts();
  // The id is one encoded path segment; "", "." and ".." send nothing.
  static Task<DataOrFailure<Nothing>> cancelReferralPayout(std::string payoutId);
  // The amount goes as the number given; NaN and infinities, which JSON cannot hold, send
  // nothing. The destination never reaches a log or a failure text.
  static Task<DataOrFailure<ReferralPayout>> requestReferralPayout(std::string destination,
                                                                   std::string method,
                                                                   double amount);
  static Task<DataOrFailure<ReferralSummary>> setReferralInvitePlan(std::string plan);
  static Task<DataOrFailure<ReferralSummary>> setReferralInviteePromo(bool enabled);
  // POST "/referral/deferred" {"platform", "install_id"}, without a bearer: asked before any
  // sign-in. Below 500 every status is an answer (404/405 unsupported, 429 "rate_limited").
  static Task<DataOrFailure<ReferralDeferredMatch>> matchDeferredReferral(std::string installId,
                                                                          std::string platform);
  // POST "/referral/attach" {"code", "source", "install_id" when given}: the status decides; a
  // 401 refreshes once and repeats, a second one fails "unauthorized_please_try_again". An
  // account switch before the answer fails it (nothing may be stored for the new account).
  static Task<DataOrFailure<ReferralAttachResult>> attachReferralCode(
      std::string code, std::optional<std::string> installId, std::string source);

  // The records of "items" that parse; anything else is an empty list.
  template <class Record>
  static std::vector<Record> _referralList(const std::optional<nlohmann::json>& body);
  static const ReferralPayout& _emptyPayout();
  // The amount as a JSON number ("12.5"); none for NaN and infinities.
  static std::optional<std::string> _payoutAmountText(double amount);
};

}  // namespace quelvo
