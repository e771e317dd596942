#include "widgets/auth/device_link_tick.h"

#include <functional>
#include <utility>

namespace quelvo {

Task<std::optional<DeviceLinkTickAnswer>> pollDeviceLinkTick(DeviceLinkTickOwner owner,
                                                             int64_t generation) {
  if (!owner.link || generation != owner.generation || !owner.attempt ||
      !owner.attempt->isCurrent())
    co_return std::nullopt;
  const AuthenticationAttemptPtr attempt = owner.attempt;
  const Alive alive = owner.page.alive();
  std::function<bool()> current = [owner, generation, attempt] {
    return owner.page.mounted() && generation == owner.generation && attempt->isCurrent();
  };
  Task<std::optional<std::string>> polling = owner.poll.once(
      generation, alive, std::move(current), attempt, owner.link->linkId, owner.secret);
  std::optional<std::string> status = co_await polling;
  if (!status) co_return std::nullopt;
  co_return DeviceLinkTickAnswer{std::move(*status), attempt};
}

}  // namespace quelvo
