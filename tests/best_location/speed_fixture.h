#pragma once
// The leased download test against FakeSpeedPoints on loopback: fake time, a test PKI whose root
// the leases hand out, scripted lease operations standing in for the speed-test client, and the
// events and progress reports recorded.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fakes/fake_speed_point.h"
#include "features/best_location/best_location_events.h"
#include "features/best_location/https_download_probe.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/tls_trust_anchors.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "test_pki.h"

namespace quelvo::testing {

constexpr int64_t kPiece = 16384;

struct LeaseCall {
  std::string deviceId, region, previousId, previousToken;
};

// One answer of a reservation: a point or a refusal code.
struct LeaseAnswer {
  nlohmann::json point;
  std::optional<std::string> refusal;
};

class SpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SpeedTestGate::resetForTest();
    bestLocationEvents() = [this](const std::string& name, const nlohmann::ordered_json& props,
                                  bool anywhere) {
      events.push_back({{"name", name}, {"props", props}, {"anywhere", anywhere}});
    };
  }
  void TearDown() override {
    probe.reset();
    if (point) point->releaseAll();
    if (other) other->releaseAll();
    bestLocationEvents() = nullptr;
    HttpSessionFactory::resetForTest();
    TlsTrustAnchors::resetForTest();
  }

  std::unique_ptr<fakes::FakeSpeedPoint> newPoint(const TestCert& issuer) {
    return std::make_unique<fakes::FakeSpeedPoint>([this, issuer](const std::string& address) {
      const auto leaf = pki.leaf(issuer, address, {"IP:" + address});
      return fakes::FakeSpeedPoint::Identity{leaf.certFile, leaf.keyFile};
    });
  }

  nlohmann::json lease(const std::string& url, const std::string& id = "lease-1") {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch());
    return {{"id", id},
            {"token", token},
            {"url", url},
            {"max_bytes", 67108864},
            {"expires", now.count() + 120},
            {"certificate_pem", ca.pem},
            {"recovery_supported", true}};
  }

  Task<nlohmann::json> answerReserve(LeaseCall call) {
    reserveCalls.push_back(call);
    LeaseAnswer answer = reserves.size() > 1 ? reserves.front() : reserves.at(0);
    if (reserves.size() > 1) reserves.pop_front();
    if (answer.refusal) throw SpeedRecoveryFailure(*answer.refusal);
    co_return answer.point;
  }
  Task<void> answerRelease(std::string id, std::string leaseToken) {
    released.push_back(id + " " + leaseToken);
    const bool fail = !releaseFails.empty() && releaseFails.front();
    if (!releaseFails.empty()) releaseFails.pop_front();
    if (fail) throw SpeedRecoveryFailure("unavailable");
    co_return;
  }
  static Task<std::string> device() { co_return "0123abcd-0123-4567-89ab-0123456789ab"; }

  HttpsDownloadProbeOptions options() {
    HttpsDownloadProbeOptions o;
    o.isCurrent = [this] { return current; };
    o.lease.reserve = [this](std::string d, std::string r, CancelToken) {
      return answerReserve({d, r, "", ""});
    };
    o.lease.reserveAlternative = [this](std::string d, std::string r, CancelToken, std::string id,
                                        std::string t) {
      return answerReserve({d, r, id, t});
    };
    o.lease.release = [this](std::string id, std::string t) { return answerRelease(id, t); };
    o.lease.deviceId = device;
    // The server's clock stands in as the fake clock's wall time.
    o.lease.grantHasTime = [this](int64_t expires) {
      return expires >
             std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch())
                 .count();
    };
    return o;
  }
  HttpsDownloadProbe& theProbe() {
    if (!probe) probe = std::make_unique<HttpsDownloadProbe>(options());
    return *probe;
  }

  VpnPackage package() const {
    VpnPackage p;
    p.id = "pkg-fi";
    p.location = "fi-hel";
    return p;
  }
  Task<DownloadMeasurement> measure() {
    return theProbe().measure(package(),
                              [this](DownloadStage s, int64_t b, std::chrono::microseconds e) {
                                progress.emplace_back(s, b, e);
                              });
  }

  // Runs the loop (real sockets) and the timers due now, never moving the clock. The limit only
  // stops a hang: a measurement moves 62 MiB through TLS, which a sanitized build on a busy
  // machine takes well over ten seconds for.
  bool until(const std::function<bool()>& pred) {
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          return pred();
        },
        std::chrono::seconds(60));
  }
  DownloadMeasurement finish(const Task<DownloadMeasurement>& task) {
    EXPECT_TRUE(until([&] { return task.done(); })) << "the measurement did not end";
    return task.done() ? task.get() : DownloadMeasurement{};
  }
  bool lastReported(int64_t bytes) const {
    return !progress.empty() && std::get<0>(progress.back()) == DownloadStage::downloading &&
           std::get<1>(progress.back()) == bytes;
  }
  bool reported(int64_t bytes) {
    return until([&] { return lastReported(bytes); });
  }
  // The bytes were reported, or the measurement ended (its last report then is the release).
  bool reportedOrEnded(int64_t bytes, const Task<DownloadMeasurement>& task) {
    return until([&] { return task.done() || lastReported(bytes); });
  }
  // The measured request reached the point and the probe waits for its body.
  bool measuring(fakes::FakeSpeedPoint& p) {
    return until([&] { return p.requestCount() >= 2; });
  }
  std::vector<nlohmann::json> measurementEvents() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events)
      if (e["name"] == "download_speed_measurement") out.push_back(e["props"]);
    return out;
  }

  ScopedFakeScheduler clock;
  TestPki pki;
  TestCert ca = pki.root("Speed Test CA");
  std::unique_ptr<fakes::FakeSpeedPoint> point = newPoint(ca);
  std::unique_ptr<fakes::FakeSpeedPoint> other;
  std::string token = std::string(64, 'a');
  std::deque<LeaseAnswer> reserves;
  std::vector<LeaseCall> reserveCalls;
  std::vector<std::string> released;
  std::deque<bool> releaseFails;
  std::vector<nlohmann::json> events;
  std::vector<std::tuple<DownloadStage, int64_t, std::chrono::microseconds>> progress;
  bool current = true;
  std::unique_ptr<HttpsDownloadProbe> probe;
};

inline fakes::SpeedReply held() {
  fakes::SpeedReply r;
  r.held = true;
  return r;
}

}  // namespace quelvo::testing
