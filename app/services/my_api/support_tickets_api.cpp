// SupportTicketsApi: the support desk request: one call for the four ticket operations, owned by
// the account that asked.
#include "services/my_api/support_tickets_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"

namespace quelvo {
namespace {

constexpr Logger kSupportTicketsCallLog("[SUPPORT]", "⚠️");
constexpr auto kSupportTicketsReceiveTimeout = std::chrono::seconds(100);

}  // namespace

// The status and the decoded body travel together, and status 0 stands for no usable answer. An
// HTTP refusal therefore arrives as a normal pair, for example (404, body), and callers have to
// check the number.
Task<std::pair<int, std::optional<nlohmann::json>>> SupportTicketsApi::supportTicketsRequest(
    std::optional<nlohmann::json> body, std::string method, std::string path,
    std::optional<AccountRequestScope> accountScope, std::function<bool()> isCurrent) {
  using Answer = std::pair<int, std::optional<nlohmann::json>>;
  try {
    // Fixed before the request starts, so the answer is judged against the account that asked, not
    // the one signed in when it arrives.
    const AccountRequestScope scope =
        accountScope ? *accountScope : MyAPI::captureAccountRequestScope();
    // Captures copies, as the request keeps this test and it is asked again after the await. An
    // empty isCurrent counts as current; calling it unchecked would throw.
    const auto current = [scope, isCurrent] {
      return scope.isCurrent() && (!isCurrent || isCurrent());
    };
    CallerRequestArgs args;
    args.acceptHttpStatus = true;
    args.method = std::move(method);
    if (body) args.data = RequestBody::ofJson(*body);
    args.isCurrent = [current]() -> std::optional<bool> { return current(); };
    args.receiveTimeout = kSupportTicketsReceiveTimeout;
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/support/tickets" + path,
                                             scope, std::move(args));
    const HttpResponse response = co_await sent;
    // A reply for a superseded caller is dropped, whatever its status.
    if (!current()) co_return Answer{0, std::nullopt};
    std::optional<nlohmann::json> decoded;
    // An answer with neither JSON nor text leaves `decoded` empty but keeps its status, so an
    // empty 204 becomes (204, none).
    if (response.hasJson()) {
      decoded = withinJsonDepth(response.data());
    } else if (!response.text.empty()) {
      std::string error;
      nlohmann::json parsed = parseJsonBounded(response.text, &error);
      // Text that doesn't parse is kept as a JSON string: a 502 with the text "Bad gateway" gives
      // (502, "Bad gateway"), so the caller still has something to show.
      decoded = error.empty() && !parsed.is_discarded() ? std::move(parsed)
                                                        : nlohmann::json(response.text);
    }
    co_return Answer{response.status, std::move(decoded)};
  } catch (...) {
    // Must come first: otherwise a cancelled task would be logged and answered as an ordinary
    // failure.
    rethrowIfCancelled();
    kSupportTicketsCallLog.debug("tickets request failed: {}",
                                 describeCurrentException().logLine());
  }
  co_return Answer{0, std::nullopt};
}

}  // namespace quelvo
