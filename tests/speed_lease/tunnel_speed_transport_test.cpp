// The latency probe and the download against speed points on loopback whose certificates come
// from a test PKI; time is fake, sockets are real.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_speed_point.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/tls_trust_anchors.h"
#include "services/quality/speed_test.h"
#include "test_pki.h"

namespace quelvo {
namespace {

// Four times 16384, the step in which the tests below release a held body, so one or two steps
// leave the download unfinished.
constexpr int64_t kTransportBudget = 65536;
constexpr auto kTransportLimit = std::chrono::seconds(10);

// The members build on each other in declaration order: the CA needs the PKI and the point needs
// the CA. They are destroyed in reverse, so the PKI outlives the points whose callback uses it.
class TunnelSpeedTransportTest : public ::testing::Test {
 protected:
  // Closing comes first so that no transfer is still wanted when the held bodies are let go. Some
  // tests have already closed the transport, so close() has to bear a second call. stranger is
  // null except in the test that creates it.
  void TearDown() override {
    transport->close();
    point->releaseAll();
    if (stranger) stranger->releaseAll();
    HttpSessionFactory::resetForTest();
    TlsTrustAnchors::resetForTest();
  }

  // The certificate is issued for the address the point passes in, because the grant's URL names
  // an IP and the client checks it against the certificate. The issuer is captured by value, so
  // the callback does not depend on the caller's reference.
  std::unique_ptr<fakes::FakeSpeedPoint> newPoint(const testing::TestCert& issuer) {
    return std::make_unique<fakes::FakeSpeedPoint>([this, issuer](const std::string& address) {
      const auto leaf = pki.leaf(issuer, address, {"IP:" + address});
      return fakes::FakeSpeedPoint::Identity{leaf.certFile, leaf.keyFile};
    });
  }
  // The grant names the fixture's CA whichever point is passed. That is what makes a point from
  // another root fail: the URL leads to it, but the certificate does not match.
  SpeedGrant grantFor(const fakes::FakeSpeedPoint& p) const {
    SpeedGrant g;
    g.id = std::string(32, 'a');
    g.token = std::string(64, 'b');
    g.url = p.url();
    g.maxBytes = 67108864;
    g.expires = 1;
    g.certificatePem = ca.pem;
    return g;
  }

  // Sockets need the real main loop, while posted work sits in the fake scheduler, so each turn of
  // the loop also runs what is due. Fake time does not move here, so no fake limit can run out
  // during the wait. False means the task was still unfinished when the wait ended.
  template <class T>
  bool settle(const Task<T>& task) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    });
  }
  std::optional<int64_t> ping(const fakes::FakeSpeedPoint& p) {
    auto pinging = transport->ping(grantFor(p), std::chrono::milliseconds(1500));
    EXPECT_TRUE(settle(pinging));
    // An unfinished task is not read; the expectation above has already failed the test.
    return pinging.done() ? pinging.get() : std::nullopt;
  }
  // The failure's reason, or "ok".
  std::string downloadOutcome(const fakes::FakeSpeedPoint& p, int64_t budget = kTransportBudget) {
    // keepGoing always agrees here, so no outcome comes from that check.
    auto loading = transport->download(grantFor(p), budget, kTransportLimit, [] { return true; });
    EXPECT_TRUE(settle(loading));
    try {
      loading.get();
      return "ok";
    } catch (const SpeedFailure& f) {
      return f.reason();
    } catch (const SpeedAbort& a) {
      return a.reason();
    } catch (const std::exception&) {
      // What is left after the two typed failures, such as a refused handshake, gets one common
      // word, so the tests do not depend on its message.
      return "transport";
    }
  }

  ScopedFakeScheduler clock;
  testing::TestPki pki;
  testing::TestCert ca = pki.root("Transport CA");
  std::unique_ptr<fakes::FakeSpeedPoint> point = newPoint(ca);
  std::unique_ptr<fakes::FakeSpeedPoint> stranger;
  std::shared_ptr<TunnelSpeedTransport> transport = TunnelSpeedTransport::create();
};

TEST_F(TunnelSpeedTransportTest, APingSendsTheBearerToHealthAndCountsOnlyA200) {
  // The round trip is exactly 0 ms because the fake clock stands still while the real sockets
  // work.
  EXPECT_EQ(ping(*point), std::optional<int64_t>(0));
  const auto seen = point->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/health");
  EXPECT_EQ(seen[0].authorization, "Bearer " + std::string(64, 'b'));
  // 204 is also a success status, yet it must count as a lost probe.
  fakes::SpeedReply noContent;
  noContent.status = 204;
  point->script({noContent});
  EXPECT_EQ(ping(*point), std::nullopt);
}

TEST_F(TunnelSpeedTransportTest, ADownloadMustBeExactlyTheRequestedBody) {
  struct Case {
    const char* name;
    fakes::SpeedReply reply;
    std::string outcome;
  };
  // longer announces 65537 bytes and shorter 65535, one off the request on either side. extra
  // leaves the announced length alone and sends 10 bytes beyond it, so it is caught while reading
  // and has a reason of its own.
  fakes::SpeedReply longer, shorter, encoded, extra, missing;
  longer.contentLength = std::to_string(kTransportBudget + 1);
  shorter.contentLength = std::to_string(kTransportBudget - 1);
  encoded.headers = {{"Content-Encoding", "gzip"}};
  extra.extraBytes = 10;
  missing.status = 404;
  const std::vector<Case> cases = {
      {"as asked", fakes::SpeedReply{}, "ok"},
      {"one byte more", longer, "invalid_download"},
      {"one byte less", shorter, "invalid_download"},
      {"encoded", encoded, "invalid_download"},
      {"more than announced", extra, "budget_exceeded"},
      {"not 200", missing, "invalid_download"},
  };
  for (const auto& c : cases) {
    point->script({c.reply});
    EXPECT_EQ(downloadOutcome(*point), c.outcome) << c.name;
  }
  // The first request belongs to the plain row. Its query carries the budget, and identity asks
  // for an unencoded body so that the bytes received can be compared with the bytes requested.
  const auto seen = point->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].target, "/download?bytes=65536");
  EXPECT_EQ(seen[0].acceptEncoding, "identity");
}

TEST_F(TunnelSpeedTransportTest, AWholeBodyInTheFirstChunkMeasuresNothing) {
  auto loading = transport->download(grantFor(*point), 1000, kTransportLimit, [] { return true; });
  ASSERT_TRUE(settle(loading));
  const SpeedDownload result = loading.get();
  EXPECT_EQ(result.bytes, 1000);
  // The measure starts when the first chunk arrives, so that chunk's bytes are not counted. Here
  // it holds all 1000 bytes, which leaves 1000 - 1000 = 0 to measure, while bytes still reports
  // the whole body.
  EXPECT_EQ(result.measuredBytes, 0);
  EXPECT_FALSE(result.timeCapped);
}

TEST_F(TunnelSpeedTransportTest, TheTimeLimitEndsTheTransferWithWhatArrived) {
  fakes::SpeedReply held;
  held.held = true;
  point->script({held});
  int chunks = 0;
  // The callback counts its calls and always agrees, so the count shows how far the transfer has
  // got without steering it.
  auto loading = transport->download(grantFor(*point), kTransportBudget, kTransportLimit,
                                     [&chunks] { return ++chunks > 0; });
  // Lets 32,768 of the 65,536 bytes through, so the body cannot complete before the limit.
  point->release(2 * 16384);
  // Asked before the request, after the head, then before each chunk.
  ASSERT_TRUE(runMainLoopUntil([&] { return chunks >= 3 || loading.done(); }));
  // Time may move only now. Had it moved before the first chunk, the measure would not start at 0
  // and elapsed would not equal the limit. Reaching the limit is a normal end with a result, not
  // an exception.
  clock.advance(kTransportLimit);
  ASSERT_TRUE(settle(loading));
  const SpeedDownload result = loading.get();
  EXPECT_TRUE(result.timeCapped);
  EXPECT_GT(result.bytes, 0);
  EXPECT_LT(result.bytes, kTransportBudget);
  EXPECT_EQ(result.elapsed, kTransportLimit) << "from the first chunk, at 0, to the cap";
}

TEST_F(TunnelSpeedTransportTest, KeepGoingFalseEndsTheDownloadAsVpnDown) {
  // The check is made before the request too, so a refusal on the first call ends the download
  // there. The reason differs from that of close(), which gives "cancelled".
  auto loading = transport->download(grantFor(*point), kTransportBudget, kTransportLimit,
                                     [] { return false; });
  ASSERT_TRUE(settle(loading));
  try {
    loading.get();
    ADD_FAILURE() << "no failure";
  } catch (const SpeedAbort& a) {
    EXPECT_EQ(a.reason(), "vpn_down");
  }
}

TEST_F(TunnelSpeedTransportTest, NothingReachesAPointWithoutTheGrantsCertificate) {
  // The point chains to a root the lease does not name, whoever else would trust it.
  auto otherRoot = pki.root("Elsewhere CA");
  stranger = newPoint(otherRoot);
  EXPECT_EQ(ping(*stranger), std::nullopt);
  EXPECT_EQ(downloadOutcome(*stranger), "transport");
  // The point counts a failed handshake on its own side, possibly after the client has its answer,
  // so the test waits for both: one from the ping and one from the download.
  EXPECT_TRUE(runMainLoopUntil([&] { return stranger->failedHandshakes() >= 2; }));
  // No request arrived, so the bearer token was never sent to this point.
  EXPECT_EQ(stranger->requestCount(), 0u);
}

TEST_F(TunnelSpeedTransportTest, AfterCloseNothingConnects) {
  transport->close();
  EXPECT_EQ(ping(*point), std::nullopt);
  EXPECT_EQ(downloadOutcome(*point), "cancelled");
  // Not even a handshake took place: both calls are refused before a connection is opened.
  EXPECT_EQ(point->handshakes(), 0);
}

TEST_F(TunnelSpeedTransportTest, CloseDuringADownloadCancelsIt) {
  fakes::SpeedReply held;
  held.held = true;
  point->script({held});
  int chunks = 0;
  auto loading = transport->download(grantFor(*point), kTransportBudget, kTransportLimit,
                                     [&chunks] { return ++chunks > 0; });
  // One step of four is released, so the download is under way but cannot finish by itself. Only
  // close() can end it, as fake time is not advanced.
  point->release(16384);
  ASSERT_TRUE(runMainLoopUntil([&] { return chunks >= 3 || loading.done(); }));
  transport->close();
  ASSERT_TRUE(settle(loading));
  try {
    loading.get();
    ADD_FAILURE() << "no failure";
  } catch (const SpeedAbort& a) {
    EXPECT_EQ(a.reason(), "cancelled");
  }
}

}  // namespace
}  // namespace quelvo
