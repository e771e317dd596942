#include "services/my_api/call_support.h"

#include "services/my_api/my_api.h"

namespace quelvo::call_support {

Task<RefreshOutcome> refreshOnce() {
  if (const auto& refresh = MyAPI::hooks().session.refreshToken) {
    Task<RefreshOutcome> refreshing = refresh([] { return true; });
    co_return co_await refreshing;
  }
  Task<RefreshResult> refreshing = MyAPI::refreshToken();
  const RefreshResult result = co_await refreshing;
  co_return RefreshOutcome{.success = result.isSuccess(), .message = result.result.message()};
}

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace quelvo::call_support
