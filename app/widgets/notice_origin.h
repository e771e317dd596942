#pragma once
// Which account a notice belongs to, captured when its content is produced, so that a notice made
// for one account is neither reported nor taken as current after a sign-out or an account switch.
#include <cstdint>
#include <string>

#include "services/my_api/account_request_scope.h"

namespace quelvo {

class NoticeOrigin {
 public:
  NoticeOrigin(int64_t accountRevision, std::string owner, AccountRequestScope scope,
               bool signedOut)
      : accountRevision(accountRevision),
        owner(std::move(owner)),
        scope(std::move(scope)),
        signedOut(signedOut) {}
  static NoticeOrigin capture();
  bool isCurrent() const;

  int64_t accountRevision;
  std::string owner;  // empty without a token
  AccountRequestScope scope;
  bool signedOut;
};

}  // namespace quelvo
