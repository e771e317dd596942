#include "services/ga4_app_instance.h"

namespace quelvo {
namespace {
std::optional<Task<void>>& reportInFlight() {
  static std::optional<Task<void>> t;
  return t;
}
Task<void> reportOnce() {
  reportInFlight().reset();
  co_return;
}
}  // namespace

Task<void> Ga4AppInstance::reportIfSignedIn() {
  if (reportInFlight()) return *reportInFlight();
  auto task = reportOnce();
  if (!task.done()) reportInFlight() = task;
  return task;
}

Task<std::optional<std::string>> Ga4AppInstance::peekInstanceId() { co_return std::nullopt; }

}  // namespace quelvo
