// The deletion flow's readers of backend replies and of the browser link: they answer a record or
// a failure coded "confirmation_unavailable" and never throw; a link they accept is the backend's
// own browser page on the primary base.
#include "services/account_deletion.h"

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"

using namespace quelvo;

namespace {

const std::string kBase = "https://api.quelvovpn.test/api";
const std::string kPage = "https://api.quelvovpn.test/api/account/oauth-action/browser?";

template <class T>
void checkFailureCode(const DataOrFailure<T>& result) {
  if (!result.isSuccess()) FUZZ_CHECK(result.code() == "confirmation_unavailable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  const auto [link, id] = fuzz::splitAtNul(input);
  if (const auto uri = AccountDeletionChallenge::launchUri(link, id, kBase)) {
    FUZZ_CHECK(isDeletionChannelBase(kBase));
    FUZZ_CHECK(uri->rfind(kPage, 0) == 0);
  }
  (void)AccountDeletionSession::of(1, input);

  const nlohmann::json value = fuzz::parse(input);
  if (value.is_discarded()) return 0;
  checkFailureCode(AccountDeletionConfirmation::fromJson(value));
  const auto status = AccountDeletionStatus::fromJson(value, kDeletionPurposeDelete);
  checkFailureCode(status);
  if (status.isSuccess())
    FUZZ_CHECK(status.value()->expiresIn >= 0 && status.value()->expiresIn <= 300);
  const auto billing = AccountDeletionBilling::fromJson(value);
  for (const auto& s : billing.subscriptions) FUZZ_CHECK(!s.provider.empty() && !s.renewal.empty());
  (void)AccountDeletionReceipt::confirmed(value);
  return 0;
}
