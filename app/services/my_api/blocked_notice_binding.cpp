// MyAPI::captureBlockedNoticeAuthBinding: the session a blocked-site notice was stored under.
// The digest stands for the token itself: it never reaches a log or telemetry.
#include <limits>

#include "foundation/sha256.h"
#include "services/my_api/my_api.h"

namespace quelvo {

bool MyAPI::_canonicalPositive64(std::string_view text) {
  if (text.empty() || text.size() > 19 || text.front() < '1' || text.front() > '9') return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

std::optional<std::string> MyAPI::_nativePrincipal(const std::optional<std::string>& token) {
  std::string owner = _accessTokenOwner(token);
  if (!_canonicalPositive64(owner)) return std::nullopt;
  return owner;
}

std::optional<std::string> MyAPI::captureBlockedNoticeAuthBinding(
    const AccountRequestScope& scope) {
  const auto& token = scope.accessToken();
  const auto unchanged = [&] { return scope.isCurrent() && token && _accessToken() == token; };
  if (!unchanged()) return std::nullopt;
  const auto principal = _nativePrincipal(token);
  if (!principal || *principal != scope.owner()) return std::nullopt;
  std::string digest = sha256Hex("Bearer " + *token);
  if (!unchanged()) return std::nullopt;
  return digest;
}

}  // namespace quelvo
