// ReferralApi::matchDeferredReferral: whether a referral waits for this installation.
#include <nlohmann/json.hpp>

#include "services/my_api/failure_cause.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/share_request.h"

namespace quelvo {

// POSTs the platform and install id to "/referral/deferred" and sorts the reply by status. A 404
// or 405 becomes an unsupported match, a 2xx is parsed, a 429 is a failure, and other statuses
// under 500 become an unmatched result with a reason such as "http_403". Exceptions caught on the
// way come back as failures with their cause.
Task<DataOrFailure<ReferralDeferredMatch>> ReferralApi::matchDeferredReferral(
    std::string installId, std::string platform) {
  using Result = DataOrFailure<ReferralDeferredMatch>;
  const nlohmann::json body = {{"platform", platform}, {"install_id", installId}};
  std::exception_ptr error;
  try {
    Options options;
    options.method = "POST";
    // Statuses up to 499 count as replies, so the branches below can tell a 404 from a 429 by
    // number.
    options.validateStatus = [](int status) { return status < 500; };
    Task<HttpResponse> sending = MyAPI::_client().request(
        MyAPI::currentBase() + "/referral/deferred", std::move(options), RequestBody::ofJson(body));
    const HttpResponse reply = co_await sending;
    const int status = reply.status;
    if (status == 404 || status == 405) {
      ReferralDeferredMatch unsupported;
      unsupported.status = ReferralDeferredStatus::unsupported;
      co_return Result::data(unsupported);
    }
    if (status >= 200 && status < 300) {
      // A 2xx without JSON, or with a body that does not unwrap, passes a null value to fromJson
      // and is still returned as data, not as a failure.
      const auto unwrapped = reply.hasJson() ? ShareApi::_shareBody(reply.data()) : std::nullopt;
      co_return Result::data(
          ReferralDeferredMatch::fromJson(unwrapped ? *unwrapped : nlohmann::json()));
    }
    if (status == 429) co_return Result::failure(UserText::of("rate_limited"));
    co_return Result::data(
        ReferralDeferredMatch::unmatchedBecause("http_" + std::to_string(status)));
  } catch (const HttpClientError&) {
    error = std::current_exception();
    co_return Result::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  } catch (const std::exception& e) {
    error = std::current_exception();
    co_return Result::failure(UserText::of(e.what()), failureCauseOf(error));
  }
}

}  // namespace quelvo
