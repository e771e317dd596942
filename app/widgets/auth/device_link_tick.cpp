/*
 * Binds a page's link session to its poll: restart opens a generation, and a tick of it yields a
 * status paired with the attempt it was asked for.
 */
#include "widgets/auth/device_link_tick.h"

#include <functional>
#include <utility>

#include "services/my_api/my_api.h"

namespace quelvo {

// The new number makes ticks of earlier generations stale. Link, secret and countdown are left as
// they were, for the owner to set.
int64_t DeviceLinkSession::restart() {
  if (attempt) attempt->cancel();
  attempt = MyAPI::beginAuthenticationAttempt();
  return ++generation;
}

bool DeviceLinkSession::current(int64_t g, const AuthenticationAttemptPtr& a) const {
  return g == generation && a->isCurrent();
}

Task<std::optional<DeviceLinkTickAnswer>> pollDeviceLinkTick(StateBase& page,
                                                             DeviceLinkSession& session,
                                                             int64_t generation) {
  if (!session.link || !session.attempt || !session.current(generation, session.attempt))
    co_return std::nullopt;
  // Copied, because a restart during the wait replaces the session's attempt, and the answer must
  // carry the one polled for.
  const AuthenticationAttemptPtr attempt = session.attempt;
  const Alive alive = page.alive();
  std::function<bool()> current = [&page, &session, generation, attempt] {
    return page.mounted() && session.current(generation, attempt);
  };
  Task<std::optional<std::string>> polling = session.poll.once(
      generation, alive, std::move(current), attempt, session.link->linkId, session.secret);
  std::optional<std::string> status = co_await polling;
  if (!status) co_return std::nullopt;
  co_return DeviceLinkTickAnswer{std::move(*status), attempt};
}

}  // namespace quelvo
