// Attaching a referral code from a link to the signed-in account.
#include <memory>

#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/share_request.h"

namespace quelvo {
namespace {

// Listed in the order of the enum, from attached (0) to tooLate (4), so both lists have to change
// together.
constexpr MemberNames<5> kAttachResultNames{"attached", "ownCode", "unknownCode", "alreadyAttached",
                                            "tooLate"};

}  // namespace

std::string referralAttachResultName(ReferralAttachResult result) {
  return memberText("ReferralAttachResult", kAttachResultNames, result, "unknownCode");
}

std::optional<ReferralAttachResult> referralAttachAnswer(int status) {
  if (status >= 200 && status <= 299) return ReferralAttachResult::attached;
  switch (status) {
    case 401:
      return std::nullopt;
    case 403:
      return ReferralAttachResult::ownCode;
    case 404:
      return ReferralAttachResult::unknownCode;
    case 409:
      return ReferralAttachResult::alreadyAttached;
    case 422:
      return ReferralAttachResult::tooLate;
    default:
      break;
  }
  // Other statuses below 500, such as 400 or 429, count as an unknown code. From 500 on there is
  // no answer, and the caller reports a failure.
  if (status < 500) return ReferralAttachResult::unknownCode;
  return std::nullopt;
}

Task<DataOrFailure<ReferralAttachResult>> ReferralApi::attachReferralCode(
    std::string code, std::optional<std::string> installId, std::string source) {
  nlohmann::json body = {{"code", code}, {"source", source}};
  // An empty install id is left out, just like an absent one.
  if (installId && !installId->empty()) body["install_id"] = *installId;
  // Holds its own copy of the body and asks for the base and the auth options at each run, so a
  // repeat after a token refresh does not reuse the old ones.
  ShareSend send = [body]() {
    return MyAPI::_client().post(MyAPI::currentBase() + "/referral/attach",
                                 RequestBody::ofJson(body), ShareApi::_shareAuth());
  };
  // The last refused status; the body is never read for an answer.
  auto refused = std::make_shared<std::optional<int>>();
  // Writes through the shared pointer, so a copy of this function still reports to the slot read
  // after the await. Returning nothing leaves the text to the exchange.
  ShareStatusFailure statusFailure =
      [refused](int status, const std::optional<nlohmann::json>&) -> std::optional<UserText> {
    *refused = status;
    if (status == 401) return UserText::translated("unauthorized_please_try_again");
    return std::nullopt;
  };
  Task<ShareExchange> exchanging = ShareApi::_shareExchange(send, statusFailure, false);
  const ShareExchange exchange = co_await exchanging;
  using Answer = DataOrFailure<ReferralAttachResult>;
  if (!exchange.failure) co_return Answer::data(ReferralAttachResult::attached);
  const DataOrFailure<Nothing>& failure = *exchange.failure;
  // An answer given to an account no longer current never gets here: the exchange fails it.
  if (*refused) {
    // A refusal with a meaning is data, not a failure: 409 gives alreadyAttached. 401 and 503 have
    // no answer and keep the exchange's failure.
    if (const auto answer = referralAttachAnswer(**refused)) co_return Answer::data(*answer);
  }
  co_return failure.as<ReferralAttachResult>();
}

}  // namespace quelvo
