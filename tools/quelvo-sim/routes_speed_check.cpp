// The leased download test: the lease routes hand out one speed point, served on
// 127.0.0.1:19443 with a certificate of its own that each lease carries. Its downloads answer
// at once with the asked number of bytes.
#include <glib.h>

#include <memory>

#include "fakes/fake_speed_point.h"
#include "fakes/speed_check_routes.h"
#include "fakes/test_certificate.h"
#include "sim_routes.h"

namespace {

constexpr const char* kPointAddress = "127.0.0.1";

struct SpeedPointHolder {
  std::unique_ptr<quelvo::fakes::TestCertificate> certificate;
  std::unique_ptr<quelvo::fakes::FakeSpeedPoint> point;
};

SpeedPointHolder& holder() {
  static SpeedPointHolder h;
  return h;
}

}  // namespace

QUELVO_SIM_ROUTES(speed_check) {
  using quelvo::fakes::FakeSpeedPoint;
  auto& h = holder();
  try {
    h.certificate = std::make_unique<quelvo::fakes::TestCertificate>();
    const auto* certificate = h.certificate.get();
    h.point = std::make_unique<FakeSpeedPoint>(
        [certificate](const std::string&) {
          return FakeSpeedPoint::Identity{certificate->certificateFile(),
                                          certificate->privateKeyFile()};
        },
        std::string(kPointAddress));
  } catch (const std::exception& e) {
    g_printerr("quelvo-sim: no speed point: %s\n", e.what());
    return;
  }
  quelvo::fakes::installSpeedCheckRoutes(sim.backend,
                                         {h.point->url(), h.certificate->certificatePem()});
}
