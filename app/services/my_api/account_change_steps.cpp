#include "services/my_api/account_change_steps.h"

#include <chrono>
#include <utility>

#include "foundation/cancellation.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

constexpr auto kAutoRestoreDropLimit = std::chrono::seconds(5);

}  // namespace

Task<void> handOverDiagnosticsWithin(Duration limit) {
  const auto& handOver = MyAPI::sessionSeams().handOverBeforeAccountChange;
  if (!handOver) co_return;
  try {
    Task<void> handing = handOver(limit);
    Task<bool> bounded = withTimeout(handing, limit);
    co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
  }
}

Task<void> dropAutoRestoreFor(std::string reason) {
  const auto drop = MyAPI::sessionSeams().dropAutoRestoreBounded;
  if (!drop) co_return;
  try {
    Task<void> dropping = drop(std::move(reason));
    Task<bool> bounded = withTimeout(dropping, kAutoRestoreDropLimit);
    co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
  }
}

void recordStep(const StepRecorder& recorder, const char* step) {
  if (!recorder) return;
  try {
    recorder(step);
  } catch (...) {
  }
}

}  // namespace quelvo
