#include "services/my_api/account_request_scope.h"

#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {

AccountRequestScope::AccountRequestScope(int64_t expectedAccountRevision, std::string owner,
                                         std::optional<std::string> accessToken,
                                         int64_t authGeneration)
    : expectedAccountRevision_(expectedAccountRevision),
      owner_(std::move(owner)),
      accessToken_(std::move(accessToken)),
      authGeneration_(authGeneration),
      id_(std::make_shared<const int>(0)) {}

bool AccountRequestScope::isCurrent() const {
  if (expectedAccountRevision_ != MyAPI::accountRevision().value()) return false;
  if (authGeneration_ != MyAPI::_authGeneration()) return false;
  const auto& current = MyAPI::_accessToken();
  if (!accessToken_ || !current) return false;
  if (owner_ != MyAPI::_accessTokenOwner(current)) return false;
  if (!owner_.empty()) return true;
  return *accessToken_ == *current;
}

bool AccountRequestScope::isCurrentNativeSession() const {
  if (expectedAccountRevision_ != MyAPI::accountRevision().value()) return false;
  if (authGeneration_ != MyAPI::_authGeneration()) return false;
  const auto& current = MyAPI::_accessToken();
  if (owner_ != MyAPI::_accessTokenOwner(current)) return false;
  if (accessToken_) {
    if (!current) return false;
    return !owner_.empty() || *accessToken_ == *current;
  }
  return !current;
}

void AccountRequestScope::requireCurrent() const {
  if (!isCurrent()) throw StateError(kAccountRequestSuperseded);
}

bool KestrixOwnedAuthorization::originalScopeIsCurrent() const {
  if (!scope.isCurrent()) return false;
  if (!issuerIsCurrent) return true;
  try {
    return issuerIsCurrent();
  } catch (...) {
    return false;
  }
}

bool KestrixOwnedAuthorization::isCurrent() const {
  const auto& current = MyAPI::_accessToken();
  return originalScopeIsCurrent() && current && *current == accessToken;
}

void KestrixOwnedAuthorization::_requireCurrent() const {
  if (!originalScopeIsCurrent()) throw StateError("KESTRIX authorization superseded");
  const auto& current = MyAPI::_accessToken();
  if (!current || *current != accessToken) throw KestrixOwnedAuthorizationChanged();
}

}  // namespace quelvo
