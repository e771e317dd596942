// TCP servers on loopback for the trial's SSH-banner probes: each port scripted to greet with an
// SSH banner, to send other data, to stay silent, to close at once or to refuse (nothing
// listens). Served from the default main context, so tests run it with runMainLoopUntil.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvo::fakes {

// unanswered: connecting never completes (a full listen queue drops the handshake).
enum class BannerAnswer { banner, otherData, silence, close, refuse, unanswered };

class FakeBannerServer {
 public:
  FakeBannerServer();
  ~FakeBannerServer();
  FakeBannerServer(const FakeBannerServer&) = delete;
  FakeBannerServer& operator=(const FakeBannerServer&) = delete;

  // A new port on 127.0.0.1 that answers so.
  int64_t open(BannerAnswer answer);
  void script(int64_t port, BannerAnswer answer);
  // A banner port greets only after this wait (real time).
  void setDelay(int64_t port, int delayMs);
  // Connections accepted on that port so far.
  int accepted(int64_t port) const;
  // Every accepted connection, all ports.
  int acceptedTotal() const;

 private:
  struct Port;
  static gboolean onIncoming(GSocketService* service, GSocketConnection* connection,
                             GObject* source, gpointer data);
  std::map<int64_t, std::unique_ptr<Port>> ports_;
  int64_t openUnanswered();
  std::vector<GSocketConnection*> held_;  // silent connections stay open until the end
  std::vector<GSocket*> sockets_;         // the unanswered listeners and their fillers
};

}  // namespace quelvo::fakes
