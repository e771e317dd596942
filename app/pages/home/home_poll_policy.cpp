/*
 * Answers from remembered times whether a poll tick should read more than usual.
 */
#include "pages/home/home_poll_policy.h"

namespace quelvo {

bool HomePollPolicy::provisioningFast(const std::set<std::string>& ids, MonoTime now) {
  if (ids.empty()) {
    _provisioningIds.clear();
    _provisioningSince.reset();
    return false;
  }
  // Ids {a} seen at 0 s are fast until 180 s; if b joins at 100 s, until 280 s.
  if (ids != _provisioningIds || !_provisioningSince) {
    _provisioningIds = ids;
    _provisioningSince = now;
  }
  return now - *_provisioningSince < kProvisioningFastWindow;
}

bool HomePollPolicy::suspendedDue(MonoTime now) {
  // A refusal leaves the stamp alone, so frequent asking cannot postpone the next read.
  if (_suspendedAt && now - *_suspendedAt < kSuspendedReadInterval) return false;
  _suspendedAt = now;
  return true;
}

}  // namespace quelvo
