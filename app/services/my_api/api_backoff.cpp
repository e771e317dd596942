#include "services/my_api/api_backoff.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>

#include "localization/text_case.h"
#include "services/my_api/http/http_error.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

ApiBackoff::Random defaultRandom() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}  // namespace

ApiBackoff& ApiBackoff::instance() { return processInstance<ApiBackoff>(); }

void ApiBackoff::resetInstanceForTest(Random random) {
  processSlot<ApiBackoff>() = std::make_unique<ApiBackoff>(std::move(random));
}

ApiBackoff::ApiBackoff(Random random) : _random(random ? std::move(random) : defaultRandom()) {}

int64_t ApiBackoff::_monotonicMs() const {
  const MonoTime now = scheduler().now();
  if (!_clockStart) _clockStart = now;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - *_clockStart).count();
}

bool ApiBackoff::allow() const { return !_deadline || _monotonicMs() >= *_deadline; }

void ApiBackoff::observe(const HttpClientError* error) {
  if (!error || error->response()) {
    _step = 0;
    _deadline.reset();
    return;
  }
  if (!isTransportFailure(*error)) return;
  if (!allow()) return;
  _step = std::min(_step + 1, 5);
  const auto delayMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(kApiBackoffDelays[_step - 1]).count();
  const double r = std::clamp(_random(), 0.0, 1.0);
  const double factor = 1.0 + kApiBackoffJitter * (2.0 * r - 1.0);
  _deadline =
      _monotonicMs() + static_cast<int64_t>(std::llround(static_cast<double>(delayMs) * factor));
}

void ApiBackoff::reset(std::string_view) {
  if (_step == 0 && !_deadline) return;
  _step = 0;
  _deadline.reset();
  changes_.setValue(changes_.value() + 1);
}

std::optional<std::string> ApiBackoff::networkErrorCode(const HttpClientError& error) {
  if (error.response()) return std::nullopt;
  if (error.kind() == HttpErrorKind::connectionTimeout) return "timeout";
  const auto& cause = error.cause();
  if (cause.isTls()) return "tls";
  if (cause.isSocket()) {
    const std::string m = lowerAscii(cause.message);
    if (m.find("failed host lookup") != std::string::npos ||
        m.find("no address associated") != std::string::npos)
      return "dns";
    if (!cause.osError) {
      return m.find("timed out") != std::string::npos ? "timeout" : "socket";
    }
    if (auto c = errnoClass(*cause.osError)) return c;
    return "errno_" + std::to_string(*cause.osError);
  }
  if (error.kind() == HttpErrorKind::connectionError) return "socket";
  return std::nullopt;
}

std::optional<std::string> ApiBackoff::errnoClass(int code) {
  switch (code) {
    case 8:
    case -2:
    case -3:
    case 11001:
    case 11002:
    case 11004:
      return "dns";
    case 50:
    case 51:
    case 64:
    case 65:
    case 100:
    case 101:
    case 112:
    case 113:
    case 10050:
    case 10051:
    case 10064:
    case 10065:
      return "unreachable";
    case 53:
    case 54:
    case 103:
    case 104:
    case 10053:
    case 10054:
      return "reset";
    case 60:
    case 110:
    case 10060:
      return "timeout";
    case 61:
    case 111:
    case 10061:
      return "refused";
    default:
      return std::nullopt;
  }
}

}  // namespace quelvo
