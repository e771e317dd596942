#include "services/my_vpn/tunnel_change_follow.h"

#include <memory>

#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/daemon_status_feed.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {
namespace {

struct Follower {
  std::function<void()> changed;
  Duration every = kTunnelBeatWithoutEvents;
  Subscription feed, presence, connections;
  TimerHandle retry, beat;

  ~Follower() {
    retry.cancel();
    beat.cancel();
  }

  // A feed that ended while the daemon is still there is opened again after a beat; one that
  // the daemon refused gives way to the beat itself.
  void onFeed() {
    auto& f = DaemonStatusFeed::instance();
    if (!f.offered()) {
      startBeat();
    } else if (!f.following() && f.offered() && !DaemonPresence::instance().missing() &&
               !retry.active()) {
      retry =
          scheduler().after(kTunnelBeatWithoutEvents, [] { DaemonStatusFeed::instance().start(); });
    }
    changed();
  }

  void startBeat() {
    if (!beat.active()) beat = scheduler().periodic(every, [this] { changed(); });
  }
};

}  // namespace

Subscription followTunnelChanges(std::function<void()> changed, Duration beat) {
  auto follower = std::make_shared<Follower>();
  follower->changed = std::move(changed);
  follower->every = beat;
  Follower* f = follower.get();
  follower->feed = DaemonStatusFeed::instance().changes().addListener([f] { f->onFeed(); });
  follower->presence = DaemonPresence::instance().state().addListener([f] {
    if (DaemonPresence::instance().missing()) {
      f->retry.cancel();  // its return is seen on the socket's path
    } else {
      DaemonStatusFeed::instance().start();
    }
    f->changed();
  });
  follower->connections = MyVPN::connectionRevision().addListener([f] { f->changed(); });
  DaemonStatusFeed::instance().start();
  if (!DaemonStatusFeed::instance().offered()) f->startBeat();
  return Subscription([follower]() mutable { follower.reset(); });
}

}  // namespace quelvo
