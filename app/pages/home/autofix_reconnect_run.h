#pragma once
// The fixer's reconnect run, and the reconnect a connection check advises: for one owner it
// chooses the target service, refreshes what a reconnect needs, stops or switches the tunnel,
// starts it, retries a failed start while that makes sense, waits up to 240 s from its start and
// inspects the live tunnel. True: traffic flows; false: it does not; none: the run stopped without
// a verdict, its reason handed to onUnknown.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pages/home/autofix_owner.h"
#include "pages/home/home_context.h"

namespace quelvo {

constexpr auto kAutofixReconnectDeadline = std::chrono::seconds(240);
constexpr auto kAutofixRetryWait = std::chrono::seconds(10);
constexpr auto kAutofixConnectPoll = std::chrono::milliseconds(500);
constexpr auto kAutofixStopWait = std::chrono::seconds(15);

// False when the lower-cased failure text holds a fragment retrying cannot mend.
bool _autofixRetryable(std::string_view error);

struct AutofixRun;

class AutofixReconnectRun {
 public:
  explicit AutofixReconnectRun(HomeContext& context) : ctx_(context) {}

  Task<std::optional<bool>> _autofixReconnect(HomeAutofixOwnerPtr owner, AutofixReconnectArgs args);
  Task<std::optional<bool>> _autofixReconnectRun(HomeAutofixOwnerPtr owner,
                                                 AutofixReconnectArgs args);

 private:
  static Task<std::optional<bool>> runSteps(std::shared_ptr<AutofixRun> run);
  static Task<std::optional<bool>> waitAndVerify(std::shared_ptr<AutofixRun> run);
  static Task<bool> start(std::shared_ptr<AutofixRun> run);

  HomeContext& ctx_;
};

}  // namespace quelvo
