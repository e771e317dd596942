/*
 * Takes a snapshot of the account state and later compares it with the live state, so that a
 * notice ends with the session it was made in.
 */
#include "widgets/notice_origin.h"

#include "services/my_api/my_api.h"

namespace quelvo {

NoticeOrigin NoticeOrigin::capture() {
  const auto& token = MyAPI::_accessToken();
  return NoticeOrigin(MyAPI::accountRevision().value(),
                      token ? MyAPI::_accessTokenOwner(token) : std::string(),
                      MyAPI::captureAccountRequestScope(), !token.has_value());
}

bool NoticeOrigin::isCurrent() const {
  const auto& token = MyAPI::_accessToken();
  if (MyAPI::accountRevision().value() != accountRevision) return false;
  if ((token ? MyAPI::_accessTokenOwner(token) : std::string()) != owner) return false;
  // Without a token at capture the scope is not consulted; the notice then holds while there is
  // still no token.
  return signedOut ? !token.has_value() : scope.isCurrent();
}

}  // namespace quelvo
