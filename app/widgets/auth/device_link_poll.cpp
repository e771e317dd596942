/*
 * Serves sign-ins that wait on a device link, letting a status through only while its owner is
 * alive and still in the generation that asked. tick checks the owner before the request and
 * builds the test that once repeats after the answer. Between ticks, pollingGeneration_ marks the
 * generation whose request is out.
 */
#include "widgets/auth/device_link_poll.h"

#include "foundation/base64.h"
#include "foundation/secure_random.h"
#include "services/my_api/link_sign_in_api.h"

namespace quelvo {
namespace {

constexpr size_t kSecretBytes = 32;

}  // namespace

std::string newDeviceLinkSecret() {
  return base64Encode(secureRandomBytes(kSecretBytes), Base64Alphabet::urlSafe, false);
}

std::string deviceLinkClock(int64_t remaining) {
  // Without the clamp, -5 would leave a remainder of -5 and print "0:0-5".
  if (remaining < 0) remaining = 0;
  // 125 gives 2 minutes and 5 seconds, padded to "2:05".
  const int64_t seconds = remaining % 60;
  return std::to_string(remaining / 60) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

Task<std::optional<std::string>> DeviceLinkPoll::once(int64_t generation, Alive alive,
                                                      std::function<bool()> current,
                                                      AuthenticationAttemptPtr attempt,
                                                      std::string linkId, std::string secret) {
  if (pollingGeneration_ == generation) co_return std::nullopt;
  pollingGeneration_ = generation;
  Task<std::string> polling =
      LinkSignInApi::pollDeviceLink(attempt, std::move(linkId), std::move(secret));
  std::string status = co_await polling;
  // The poll lives in its owner: nothing of it is touched once the owner is gone.
  if (!alive) co_return std::nullopt;
  // If generation 4 began while 3 was waiting, the mark is 4 and must stay, or 4 could poll twice
  // at once.
  if (pollingGeneration_ == generation) pollingGeneration_.reset();
  if (!current()) co_return std::nullopt;
  co_return status;
}

Task<std::optional<std::string>> DeviceLinkPoll::tick(int64_t generation,
                                                      const int64_t& ownerGeneration, Alive alive,
                                                      std::function<bool()> mounted,
                                                      AuthenticationAttemptPtr attempt,
                                                      const std::optional<DeviceLinkStart>& link,
                                                      std::string secret) {
  if (!link || generation != ownerGeneration || !attempt || !attempt->isCurrent())
    co_return std::nullopt;
  // A pointer, so that the test compares with the owner's generation at the time of the answer;
  // once reads it after its alive check.
  const int64_t* owner = &ownerGeneration;
  std::function<bool()> current = [owner, generation, attempt, mounted = std::move(mounted)] {
    return mounted() && generation == *owner && attempt->isCurrent();
  };
  Task<std::optional<std::string>> polling = once(generation, std::move(alive), std::move(current),
                                                  attempt, link->linkId, std::move(secret));
  co_return co_await polling;
}

}  // namespace quelvo
