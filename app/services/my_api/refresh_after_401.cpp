// MyAPI::_refreshAfter401: one token refresh for a request the backend refused with a 401, unless
// the token was already rotated since the request was sent.
#include "localization/translations.h"
#include "services/my_api/my_api.h"

namespace quelvo {

Task<DataOrFailure<Nothing>> MyAPI::_refreshAfter401(RequestPtr request,
                                                     std::function<bool()> isCurrent) {
  const auto& session = hooks().session;
  const std::string sentAuthorization = request ? _sentAuthorization(*request) : std::string();
  if (session.alreadyRotatedSince && session.alreadyRotatedSince(sentAuthorization)) {
    co_return DataOrFailure<Nothing>::data();
  }
  const auto refresh = session.refreshToken;  // the hook may be replaced while we wait
  RefreshOutcome outcome;
  if (refresh) {
    try {
      Task<RefreshOutcome> refreshing = refresh(std::move(isCurrent));
      outcome = co_await refreshing;
    } catch (const std::exception&) {
      outcome = RefreshOutcome{};
    }
  }
  if (outcome.success) co_return DataOrFailure<Nothing>::data();
  co_return DataOrFailure<Nothing>::expected(
      outcome.message ? *outcome.message
                      : UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
}

}  // namespace quelvo
