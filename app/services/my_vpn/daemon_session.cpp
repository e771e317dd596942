/*
 * Queues token hand-overs so that each starts after the one before it has ended. `update` builds a
 * `handOver` task that awaits the current tail, wraps it in `settled` and stores that as the new
 * tail for the next call to wait on. The caller gets the unwrapped task and with it any error.
 * When the last queued hand-over ends, a callback clears the tail, which turns `busy` false.
 */
#include "services/my_vpn/daemon_session.h"

#include "foundation/cancellation.h"
#include "services/my_vpn/daemon_client.h"

namespace quelvo {

// Held by shared_ptr so that the callback in `update` can watch it weakly and do nothing once the
// session is gone.
struct DaemonSession::Chain {
  Send send;
  Task<void> tail;  // invalid between hand-overs
};

namespace {

Task<bool> handOver(Task<void> previous, DaemonSession::Send send,
                    std::optional<std::string> accessToken, std::optional<std::string> refreshToken,
                    std::function<bool()> isCurrent, bool renewal) {
  if (previous.valid()) co_await previous;  // never fails: the tail swallows errors
  // Asked after the wait, as the account may have changed while this hand-over was queued; nothing
  // is sent then.
  if (!isCurrent()) co_return false;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  std::string method = "auth.logout";
  // Login needs both tokens: an access token with an empty refresh token goes out as a logout
  // without parameters.
  if (accessToken && !accessToken->empty() && refreshToken && !refreshToken->empty()) {
    method = "auth.login";
    params["access_token"] = *accessToken;
    params["refresh_token"] = *refreshToken;
    if (renewal) params["renewal"] = true;
  }
  const bool accepted = co_await send(std::move(method), std::move(params));
  // The state can also change during the send, so even an accepted hand-over may answer false.
  if (!isCurrent()) co_return false;
  co_return accepted;
}

Task<void> settled(Task<bool> handover) {
  try {
    co_await handover;
  } catch (...) {
    rethrowIfCancelled();
    // The caller sees the error; the chain goes on.
  }
}

}  // namespace

DaemonSession::DaemonSession(Send send) : chain_(std::make_shared<Chain>()) {
  chain_->send = std::move(send);
}

std::unique_ptr<DaemonSession> DaemonSession::overDaemonClient() {
  return std::make_unique<DaemonSession>(
      [](std::string method, nlohmann::ordered_json params) -> Task<bool> {
        const DaemonReply reply = co_await DaemonClient::call(std::move(method), std::move(params));
        co_return reply.ok();
      });
}

Task<bool> DaemonSession::update(std::optional<std::string> accessToken,
                                 std::optional<std::string> refreshToken,
                                 std::function<bool()> isCurrent, bool renewal) {
  Task<bool> handover = handOver(chain_->tail, chain_->send, std::move(accessToken),
                                 std::move(refreshToken), std::move(isCurrent), renewal);
  Task<void> tail = settled(handover);
  chain_->tail = tail;
  std::weak_ptr<Chain> weak = chain_;
  // Serves as an identity and is not dereferenced: if a later `update` has replaced the tail, the
  // pointers differ and the newer tail stays.
  auto* state = tail.state().get();
  tail.onDone([weak, state] {
    auto chain = weak.lock();
    if (chain && chain->tail.valid() && chain->tail.state().get() == state)
      chain->tail = Task<void>();
  });
  return handover;
}

bool DaemonSession::busy() const { return chain_->tail.valid(); }

}  // namespace quelvo
