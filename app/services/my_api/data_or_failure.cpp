#include "services/my_api/data_or_failure.h"

#include <execinfo.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "services/my_api/my_api.h"
#include "services/my_api/text_limits.h"

namespace quelvo {

FailureCause failureCauseOf(const std::exception_ptr& error) {
  if (const HttpClientError* e = asHttpClientError(error)) return *e;
  if (!error) return std::monostate{};
  return error;
}

const HttpClientError* clientErrorOf(const FailureCause& cause) {
  if (auto* e = std::get_if<HttpClientError>(&cause)) return e;
  if (auto* p = std::get_if<std::exception_ptr>(&cause)) return asHttpClientError(*p);
  return nullptr;
}

namespace {

std::string currentStack() {
  void* frames[48];
  int n = backtrace(frames, 48);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; i < n; ++i) {  // skip this function
    out += names ? names[i] : "?";
    out += '\n';
  }
  std::free(names);
  return out;
}

}  // namespace

namespace detail {

void recordHandledFailure(const UserText& message, const std::optional<std::string>& code,
                          const FailureCause& cause) {
  const auto& hooks = MyAPI::hooks().diagnostics;
  if (hooks.networkFailureReported && hooks.networkFailureReported(cause)) return;
  if (!hooks.recordAppError) return;
  nlohmann::json props = {
      {"source", "handled_failure"},
      {"error", safeDiagnosticText(message.describe(), 1000)},
      {"stack", safeDiagnosticText(currentStack(), 4000)},
      {"occurrence_count", 1},
      {"ok", false},
  };
  if (code) props["error_code"] = safeDiagnosticText(*code, 100);
  hooks.recordAppError(props, cause);
}

}  // namespace detail

}  // namespace quelvo
