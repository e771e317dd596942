// The leased download test: the lease routes hand out one speed point, served at port 19443 of a
// free loopback address (so that simulators and tests run side by side) with a certificate of
// its own that each lease carries. Its downloads answer
// at once with the asked number of bytes. The measurement requests ask every account for one test
// within the hour and sample every device for automatic tests.
#include <glib.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/fake_speed_point.h"
#include "fakes/speed_check_routes.h"
#include "fakes/test_certificate.h"
#include "sim_routes.h"

namespace {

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
    // The certificate is made for the address the point found free.
    h.point = std::make_unique<FakeSpeedPoint>([&h](const std::string& address) {
      h.certificate = std::make_unique<quelvo::fakes::TestCertificate>(address);
      return FakeSpeedPoint::Identity{h.certificate->certificateFile(),
                                      h.certificate->privateKeyFile()};
    });
    quelvo::fakes::installSpeedCheckRoutes(sim.backend,
                                           {h.point->url(), h.certificate->certificatePem()});
  } catch (const std::exception& e) {
    // The measurement requests below still answer; a lease then finds no point.
    g_printerr("quelvo-sim: no speed point: %s\n", e.what());
  }
  sim.backend.on("GET", "/measurement-requests", [](const quelvo::fakes::FakeRequest&) {
    GDateTime* inAnHour = g_date_time_new_now_utc();
    GDateTime* expires = g_date_time_add_hours(inAnHour, 1);
    gchar* text = g_date_time_format_iso8601(expires);
    const std::string expiresAt = text;
    g_free(text);
    g_date_time_unref(expires);
    g_date_time_unref(inAnHour);
    return quelvo::fakes::FakeResponse::json(
        200, {{"requests", {{{"kind", "speed_test"}, {"id", 1}, {"expires_at", expiresAt}}}},
              {"auto_speed_test", {{"enabled", true}, {"sample_pct", 100}}}});
  });
}
