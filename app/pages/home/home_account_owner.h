#pragma once
// The account a connect or a disconnect started under, captured before its first wait.
#include <cstdint>
#include <string>

#include "pages/home/home_context.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct HomeAccountOwner {
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  bool signedIn = MyAPI::auth();
  int64_t revision = MyAPI::accountRevision().value();
  std::string owner = homeTokenOwner();

  // Still the same session (or still none), the same account revision and the same token owner.
  bool current() const {
    if (signedIn ? !scope.isCurrent() : MyAPI::auth()) return false;
    return MyAPI::accountRevision().value() == revision && homeTokenOwner() == owner;
  }
};

}  // namespace quelvo
