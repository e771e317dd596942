#pragma once
// The one place that makes libsoup sessions for the application. Sessions carry no cookie jar (the
// refresh cookie is sent by hand), have no libsoup I/O time-out (limits are the scheduler's),
// and get every configurer added here (trust anchors, proxies) before first use.
#include <functional>

typedef struct _SoupSession SoupSession;
typedef struct _GSocketConnectable GSocketConnectable;

namespace quelvo {

class HttpSessionFactory {
 public:
  using Configurer = std::function<void(SoupSession*)>;

  // A new session (the caller owns the reference).
  static SoupSession* create();
  // A session whose every connection goes to `remote` (also the TLS server identity).
  static SoupSession* create(GSocketConnectable* remote);
  // Runs for every session created from now on.
  static void addConfigurer(Configurer configurer);
  // Tests: forget every configurer.
  static void resetForTest();
};

}  // namespace quelvo
