// The leased download test end to end: the real HTTP stack against FakeSpeedPoints on loopback,
// the measured window on the fake clock, the point checks, the trust of the leased certificate
// alone, retries on an alternative point, and the release of every lease.
#include <gtest/gtest.h>

#include "speed_fixture.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using testing::held;
using testing::kPiece;
using testing::LeaseAnswer;

TEST(DownloadMeasurement, ValidFrom64KibAndHalfASecond) {
  // Both limits have to be met and there must be no reason set. One byte below 65536 fails, one
  // microsecond below half a second fails, and a reason fails a sample whose numbers would do.
  EXPECT_FALSE((DownloadMeasurement{60000, 2s, std::nullopt}.valid()));
  EXPECT_FALSE((DownloadMeasurement{60000, 2s, std::nullopt}.mbps()));
  EXPECT_FALSE((DownloadMeasurement{65535, 500ms, std::nullopt}.valid()));
  EXPECT_FALSE((DownloadMeasurement{65536, microseconds(499999), std::nullopt}.valid()));
  EXPECT_FALSE((DownloadMeasurement{65536, 1s, "release_pending"}.valid()));
  const DownloadMeasurement small{65536, 500ms, std::nullopt};
  ASSERT_TRUE(small.valid());
  // 65536 bytes are 524288 bits, and over half a second that makes 1.048576 Mbit/s.
  EXPECT_DOUBLE_EQ(*small.mbps(), 1.048576);
  EXPECT_DOUBLE_EQ(*(DownloadMeasurement{65011712, 10s, std::nullopt}.mbps()), 52.0093696);
}

// A scheme is case-insensitive: the lease's address is kept as "https://" and checked in that
// spelling; the rest of it stays exact (no leading zero in the port).
TEST(SpeedPointAddress, TheSchemeIsReadInAnyCaseAndKeptInLowerCase) {
  const struct {
    std::string url, kept;
    bool point;
  } cases[] = {
      {"https://127.0.0.1:19443", "https://127.0.0.1:19443", true},
      {"Https://127.0.0.1:19443", "https://127.0.0.1:19443", true},
      {"HTTPS://10.0.0.1:19443", "https://10.0.0.1:19443", true},
      {"hTtPs://10.0.0.1:19443/", "https://10.0.0.1:19443/", false},
      {"Https://127.0.0.1:19444", "https://127.0.0.1:19444", false},
      {"Http://127.0.0.1:19443", "Http://127.0.0.1:19443", false},
      {"Https:127.0.0.1:19443", "Https:127.0.0.1:19443", false},
      {"https://127.0.0.1:019443", "https://127.0.0.1:019443", false},
      {"https://0.0.0.0:19443", "https://0.0.0.0:19443", true},
  };
  for (const auto& c : cases) {
    const SpeedPoint point = SpeedPoint::fromLease({{"url", c.url}});
    EXPECT_EQ(point.url, c.kept) << c.url;
    EXPECT_EQ(SpeedPoint::isPointAddress(point.url), c.point) << c.url;
  }
  // Unread, the address must already be in the kept spelling.
  EXPECT_FALSE(SpeedPoint::isPointAddress("Https://127.0.0.1:19443"));
}

class DownloadProbeTest : public testing::SpeedTest {};

TEST_F(DownloadProbeTest, ASlowPointIsCutAtFifteenSecondsAndMeasured) {
  // Each entry is one answer to a reservation: the lease, or an error code in the second place.
  reserves = {{lease(point->url()), {}}};
  // The first answer is for the warm-up and is sent at once; the second is for the download and
  // sends only what the test releases.
  point->script({{}, held()});
  auto task = measure();
  // The clock may move only once the download is under way, or the seconds would fall into the
  // warm-up.
  ASSERT_TRUE(measuring(*point));
  // A piece a second for 20 s. The measured window starts at the response head, which the loop
  // reads either before the first second passes or right after it.
  int pieces = 0;
  for (int second = 1; second <= 20 && !task.done(); ++second) {
    clock.advance(1s);
    if (task.done()) break;
    point->release(kPiece);
    ++pieces;
    // The bytes cross a real socket while time is faked. Without this wait the clock could move on
    // before a piece is read, and the piece would count at a later second.
    ASSERT_TRUE(reportedOrEnded(pieces * kPiece, task)) << second;
  }
  const auto m = finish(task);
  EXPECT_EQ(m.reason, std::nullopt);
  EXPECT_EQ(m.elapsed, 15s);
  // The chunk that came at 15 s is the last one read, and counts.
  EXPECT_EQ(m.bytes, pieces * kPiece);
  // A head read at 0 s gives 15 pieces. A head read after the first second moves the window to 1
  // to 16 s and gives 16.
  EXPECT_LE(pieces, 16);
  ASSERT_TRUE(m.valid());

  const auto requests = point->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The warm-up asks for 2 MiB and the download for 62 MiB, 67108864 bytes together. That is the
  // grant below which a lease is refused in a later test.
  EXPECT_EQ(requests[0].target, "/download?bytes=2097152");
  EXPECT_EQ(requests[1].target, "/download?bytes=65011712");
  for (const auto& r : requests) {
    EXPECT_EQ(r.authorization, "Bearer " + token);
    // Without compression the bytes counted are the bytes that were asked for.
    EXPECT_EQ(r.acceptEncoding, "identity");
  }
  ASSERT_EQ(reserveCalls.size(), 1u);
  EXPECT_EQ(reserveCalls[0].deviceId, "0123abcd0123456789ab0123456789ab");
  EXPECT_EQ(reserveCalls[0].region, "fi-hel");
  EXPECT_EQ(released, std::vector<std::string>{"lease-1 " + token});
  // The measurement must also leave the gate again, not only release its lease.
  EXPECT_EQ(SpeedTestGate::bestLocationCount(), 0);

  const auto sent = measurementEvents();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (nlohmann::json{{"package_id", "pkg-fi"},
                                     {"region", "fi-hel"},
                                     {"result", "measured"},
                                     {"bytes", m.bytes},
                                     {"elapsed_ms", 15000},
                                     {"lease_id", "lease-1"},
                                     {"attempt", 1}}));
  EXPECT_TRUE(events[0]["anywhere"].get<bool>());
  // The token goes to the point and to the release call, but must not turn up in any event.
  for (const auto& e : events) EXPECT_EQ(e.dump().find(token), std::string::npos);
  // Stages in order: waiting, warming, downloading (0 and then the reports), releasing.
  EXPECT_EQ(std::get<0>(progress.front()), DownloadStage::waiting);
  EXPECT_EQ(std::get<0>(progress[1]), DownloadStage::warming);
  EXPECT_EQ(std::get<0>(progress.back()), DownloadStage::releasing);
  EXPECT_EQ(std::get<1>(progress.back()), m.bytes);
}

TEST_F(DownloadProbeTest, TheFirstChunkPastFifteenSecondsEndsTheWindowAtItsTime) {
  reserves = {{lease(point->url()), {}}};
  point->script({{}, held()});
  auto task = measure();
  ASSERT_TRUE(measuring(*point));
  // A piece at 1, 5, 9 and 13 s, then the next at 17 s, within the stall limit: it is read and
  // counted, and the window ends at its time (16 s when the head came after the first second).
  for (int piece = 1; piece <= 4; ++piece) {
    clock.advance(piece == 1 ? 1s : 4s);
    point->release(kPiece);
    ASSERT_TRUE(reported(piece * kPiece)) << piece;
  }
  clock.advance(4s);
  // Time alone does not close the window at 15 s; that takes a chunk. At 17 s the gap since the
  // last piece is 4 s, still below the 5 s of the stall limit.
  EXPECT_FALSE(task.done());
  point->release(kPiece);
  const auto m = finish(task);
  EXPECT_EQ(m.reason, std::nullopt);
  EXPECT_EQ(m.bytes, 5 * kPiece);
  EXPECT_TRUE(m.elapsed == 17s || m.elapsed == 16s) << m.elapsed.count();
  EXPECT_EQ(measurementEvents().at(0)["elapsed_ms"],
            std::chrono::duration_cast<std::chrono::milliseconds>(m.elapsed).count());
}

TEST_F(DownloadProbeTest, SilenceTimesOutAndTriesOneAlternativePoint) {
  other = newPoint(ca);
  // The second entry answers the reservation of the second attempt and leads to another address,
  // which an alternative needs in order to be used.
  reserves = {{lease(point->url()), {}}, {lease(other->url(), "lease-2"), {}}};
  point->script({{}, held()});
  auto task = measure();
  ASSERT_TRUE(measuring(*point));
  clock.advance(1s);
  point->release(kPiece);
  ASSERT_TRUE(reported(kPiece));
  clock.advance(5s);  // no chunk for 5 s
  const auto m = finish(task);
  // The alternative answers everything at one instant: too short to count.
  EXPECT_EQ(m.reason, "short_sample");
  // The second point has no script and sends all 62 MiB while the clock stands still. The size is
  // ample, but the elapsed time is not.
  EXPECT_EQ(m.bytes, 65011712);
  ASSERT_EQ(reserveCalls.size(), 2u);
  // The second reservation names the first lease and its token, so the service can tell which
  // point is being replaced.
  EXPECT_EQ(reserveCalls[1].previousId, "lease-1");
  EXPECT_EQ(reserveCalls[1].previousToken, token);
  EXPECT_EQ(released.size(), 2u);
  const auto sent = measurementEvents();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["reason"], "connection_failed");
  EXPECT_EQ(sent[0]["stage"], "download");
  // Each attempt reports its own bytes: the first event keeps the single piece, while the returned
  // measurement holds only those of the second attempt.
  EXPECT_EQ(sent[0]["bytes"], kPiece);
  EXPECT_EQ(sent[0]["attempt"], 1);
  EXPECT_EQ(sent[1]["reason"], "short_sample");
  EXPECT_EQ(sent[1]["attempt"], 2);
  EXPECT_EQ(sent[1]["lease_id"], "lease-2");
}

TEST_F(DownloadProbeTest, AnAlternativeWithTheSameAddressFailsTheSecondAttempt) {
  reserves = {{lease(point->url()), {}}, {lease(point->url(), "lease-2"), {}}};
  // Only the warm-up is scripted, and it is held back, so the first attempt ends before any
  // download.
  point->script({held()});
  auto task = measure();
  // The request has to reach the point before the clock moves, so that the silence is counted from
  // a request in progress.
  ASSERT_TRUE(until([&] { return point->requestCount() >= 1; }));
  clock.advance(5s);  // the warm-up times out
  const auto m = finish(task);
  EXPECT_EQ(m.reason, "connection_failed");
  const auto sent = measurementEvents();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["stage"], "warmup");
  EXPECT_EQ(sent[1]["attempt"], 2);
  // The second attempt stops at the reservation because the address is the same, so the point sees
  // no further request. Its lease was granted all the same and has to be released too.
  EXPECT_EQ(sent[1]["stage"], "reserve");
  EXPECT_EQ(point->requestCount(), 1u);
  EXPECT_EQ(released.size(), 2u);
}

TEST_F(DownloadProbeTest, ShortSamples) {
  {
    // All of it within 0.4 s.
    reserves = {{lease(point->url()), {}}};
    point->script({{}, held()});
    auto task = measure();
    ASSERT_TRUE(measuring(*point));
    clock.advance(400ms);
    point->releaseAll();
    const auto m = finish(task);
    EXPECT_EQ(m.reason, "short_sample");
    EXPECT_EQ(m.bytes, 65011712);
    // An upper bound only: the head may be read after the clock has moved, which makes the window
    // shorter.
    EXPECT_LE(m.elapsed, 400ms);
  }
  {
    // 50,000 bytes by the cap, a chunk every 4 s; the first one past the cap ends it.
    auto slow = newPoint(ca);
    reserves = {{lease(slow->url()), {}}};
    slow->script({{}, held()});
    progress.clear();
    auto task = measure();
    ASSERT_TRUE(measuring(*slow));
    for (int i = 1; i <= 4; ++i) {
      clock.advance(i == 1 ? 1s : 4s);
      // Pieces at 1, 5, 9 and 13 s add up to 3 x 12500 + 10000 = 47500 bytes. The last 2500 at 17
      // s make 50000, so here the time is long enough and the bytes fall below 65536.
      slow->release(i < 4 ? 12500 : 10000);
      ASSERT_TRUE(reported(i < 4 ? i * 12500 : 47500));
    }
    clock.advance(4s);
    slow->release(2500);
    const auto m = finish(task);
    EXPECT_EQ(m.reason, "short_sample");
    EXPECT_EQ(m.bytes, 50000);
    EXPECT_GT(m.elapsed, 15s);
    slow->releaseAll();
  }
}

TEST_F(DownloadProbeTest, PointsThatBreakARuleAreRefusedAndReleased) {
  const std::string good = point->url();
  const std::string ip = point->address();
  // Each address breaks one rule: port 443, a host name, a trailing slash, a path, a query, a
  // fragment, plain http, a user name and no port.
  const std::vector<std::string> urls = {"https://" + ip + ":443",
                                         "https://localhost:19443",
                                         good + "/",
                                         good + "/x",
                                         good + "?a=1",
                                         good + "#f",
                                         "http://" + ip + ":19443",
                                         "https://u@" + ip + ":19443",
                                         "https://" + ip};
  for (const auto& url : urls) {
    events.clear();
    released.clear();
    reserves = {{lease(url), {}}};
    const auto m = finish(measure());
    EXPECT_EQ(m.reason, "unavailable") << url;
    const auto sent = measurementEvents();
    ASSERT_EQ(sent.size(), 1u) << url;
    EXPECT_EQ(sent[0]["stage"], "reserve") << url;
    // The reservation had been granted before the address was refused, so the lease still has to
    // be given back.
    EXPECT_EQ(released.size(), 1u) << url;
  }
  // The lease is good except for the field replaced here: a grant one byte too small, the right
  // number as a string, an expiry of 1 and a null expiry.
  for (auto grant :
       {nlohmann::json{{"max_bytes", 67108863}}, nlohmann::json{{"max_bytes", "67108864"}},
        nlohmann::json{{"expires", 1}}, nlohmann::json{{"expires", nullptr}}}) {
    released.clear();
    auto reply = lease(good);
    reply.update(grant);
    reserves = {{reply, {}}};
    EXPECT_EQ(finish(measure()).reason, "unavailable") << grant.dump();
    EXPECT_EQ(released.size(), 1u);
  }
  // All thirteen leases were refused before a connection was opened, and each took one reservation
  // without asking for an alternative.
  EXPECT_EQ(point->handshakes(), 0);
  EXPECT_EQ(reserveCalls.size(), urls.size() + 4);
}

TEST_F(DownloadProbeTest, DownloadAnswersOtherThanTheExactBytesAreUnavailable) {
  fakes::SpeedReply partial;
  partial.status = 206;
  fakes::SpeedReply shorter;
  shorter.contentLength = "1000";
  fakes::SpeedReply gzip;
  gzip.headers = {{"Content-Encoding", "gzip"}};
  fakes::SpeedReply extra;
  // The reply goes on for 100 bytes past the size asked for, so reading just enough and stopping
  // would miss it.
  extra.extraBytes = 100;
  fakes::SpeedReply moved;
  moved.status = 302;
  other = newPoint(ca);
  // The redirect leads to a working point, so following it would succeed; the request count of
  // that point at the end shows it was not followed.
  moved.headers = {{"Location", other->url() + "/download?bytes=65011712"}};
  const std::vector<std::pair<fakes::SpeedReply, std::string>> table = {
      {partial, "unavailable"},
      {shorter, "unavailable"},
      {gzip, "unavailable"},
      {extra, "unavailable"},
      {moved, "connection_failed"}};
  for (const auto& [reply, reason] : table) {
    // A new point for each case starts its request count at zero. Two requests mean that the
    // warm-up passed and the download was the one refused.
    auto p = newPoint(ca);
    reserves = {{lease(p->url()), {}}};
    p->script({{}, reply});
    const auto m = finish(measure());
    EXPECT_EQ(m.reason, reason) << reply.status << " " << reply.extraBytes;
    EXPECT_EQ(p->requestCount(), 2u);
  }
  EXPECT_EQ(other->requestCount(), 0u);
}

TEST_F(DownloadProbeTest, OnlyTheLeasedCertificateIsTrusted) {
  // A point whose certificate the app's own trust context accepts, but not the lease's root.
  const auto foreign = pki.root("Other CA");
  TlsTrustAnchors::installIntoDefaultContext();
  // With this root in the default context the point would pass the app's own check, so the failure
  // below can only come from holding to the lease's certificate.
  ASSERT_TRUE(TlsTrustAnchors::defaultContext().addTrustedCertificate(foreign.pem));
  auto impostor = newPoint(foreign);
  reserves = {{lease(impostor->url()), {}}};
  const auto m = finish(measure());
  EXPECT_EQ(m.reason, "connection_failed");
  EXPECT_EQ(measurementEvents().at(0)["stage"], "warmup");
  // The handshake fails before a request is sent, so the token does not reach this point.
  EXPECT_EQ(impostor->requestCount(), 0u);
  EXPECT_EQ(reserveCalls.size(), 1u);  // a TLS failure is not retried
  EXPECT_EQ(released.size(), 1u);
  // The same point under a lease that names its root is measured.
  auto reply = lease(impostor->url());
  reply["certificate_pem"] = foreign.pem;
  reserves = {{reply, {}}};
  // The clock stands still, so a complete transfer ends as a short sample. Getting that far shows
  // that the handshake and both requests went through.
  EXPECT_EQ(finish(measure()).reason, "short_sample");
  EXPECT_EQ(impostor->requestCount(), 2u);
}

TEST_F(DownloadProbeTest, AFailedReleaseBlocksUntilTheNextMeasurementReleasesIt) {
  reserves = {{lease(point->url()), {}}, {lease(point->url(), "lease-2"), {}}};
  // Each entry decides one release call in turn; here the first one fails.
  releaseFails = {true};
  const auto first = finish(measure());
  // The bytes are kept, but the failed release takes the place of the short_sample this run would
  // otherwise report.
  EXPECT_EQ(first, (DownloadMeasurement{65011712, microseconds(0), "release_pending"}));
  EXPECT_EQ(measurementEvents().at(0)["stage"], "release");
  EXPECT_TRUE(theProbe().releasePending());
  // The pending lease goes first, then a new one is reserved and released.
  const auto second = finish(measure());
  EXPECT_EQ(second.reason, "short_sample");
  // lease-1 appears twice, once for the failed call and once for the repeat, and both come before
  // lease-2.
  EXPECT_EQ(released,
            (std::vector<std::string>{"lease-1 " + token, "lease-1 " + token, "lease-2 " + token}));
  EXPECT_FALSE(theProbe().releasePending());
  // A pending lease that fails again: no new reservation.
  releaseFails = {true, true};
  reserves = {{lease(point->url(), "lease-3"), {}}};
  // The first failure hits the release of lease-3 and leaves it pending. The second hits the
  // repeat at the start of the next measurement, which therefore ends without a new reservation.
  EXPECT_EQ(finish(measure()).reason, "release_pending");
  const size_t calls = reserveCalls.size();
  EXPECT_EQ(finish(measure()).reason, "release_pending");
  EXPECT_EQ(reserveCalls.size(), calls);
  EXPECT_EQ(measurementEvents().back()["stage"], "release");
}

TEST_F(DownloadProbeTest, CancelMidDownloadKeepsTheBytesAndReleases) {
  reserves = {{lease(point->url()), {}}};
  point->script({{}, held()});
  auto task = measure();
  ASSERT_TRUE(measuring(*point));
  clock.advance(1s);
  point->release(kPiece);
  ASSERT_TRUE(reported(kPiece));
  // Asked while one runs: at once, without a lease.
  const auto busy = finish(measure());
  EXPECT_EQ(busy, DownloadMeasurement::releasePending());
  // The refused call ends first, so its event is the first one although its measurement was asked
  // for later.
  EXPECT_EQ(measurementEvents().at(0)["stage"], "reserve");
  EXPECT_EQ(measurementEvents().at(0)["bytes"], 0);
  // No attempt was begun, so the field is absent rather than 0.
  EXPECT_FALSE(measurementEvents().at(0).contains("attempt")) << measurementEvents().at(0).dump();
  theProbe().cancel();
  const auto m = finish(task);
  EXPECT_EQ(m.reason, "cancelled");
  // The cancel ends the running download with what was read so far, and the lease is still
  // released.
  EXPECT_EQ(m.bytes, kPiece);
  EXPECT_EQ(released.size(), 1u);
  EXPECT_EQ(reserveCalls.size(), 1u);
  EXPECT_EQ(SpeedTestGate::bestLocationCount(), 0);
}

TEST_F(DownloadProbeTest, BusyRefusalsAreTriedTwiceTwoSecondsApart) {
  reserves = {{{}, "busy"}, {{}, "busy"}, {lease(point->url()), {}}};
  auto task = measure();
  for (size_t call = 1; call <= 2; ++call) {
    // The refusal has to be in before the clock moves, because the two seconds count from it. At
    // 1999 ms there must be no new call; the next millisecond brings it.
    ASSERT_TRUE(until([&] { return reserveCalls.size() == call; }));
    clock.advance(1999ms);
    EXPECT_EQ(reserveCalls.size(), call);
    clock.advance(1ms);
  }
  EXPECT_EQ(finish(task).reason, "short_sample");
  EXPECT_EQ(reserveCalls.size(), 3u);

  // This one entry answers all three calls, the first and its two repeats, after which busy
  // becomes the result.
  reserves = {{{}, "busy"}};
  reserveCalls.clear();
  auto refused = measure();
  for (int i = 0; i < 2; ++i) {
    until([] { return true; });
    clock.advance(2s);
  }
  EXPECT_EQ(finish(refused).reason, "busy");
  EXPECT_EQ(reserveCalls.size(), 3u);
  // These codes end the measurement with the clock standing still, so no wait and repeat takes
  // place. Two are passed on as they are, and clock_unavailable is reported as unavailable.
  for (auto [code, reason] :
       std::vector<std::pair<std::string, std::string>>{{"rate_limited", "rate_limited"},
                                                        {"release_pending", "release_pending"},
                                                        {"clock_unavailable", "unavailable"}}) {
    reserves = {{{}, code}};
    EXPECT_EQ(finish(measure()).reason, reason) << code;
  }
}

TEST_F(DownloadProbeTest, TheDefaultLeaseOperationsRefuse) {
  HttpsDownloadProbe stock;
  // The progress function is empty here, so the probe must also work without one.
  const auto m = finish(stock.measure(package(), nullptr));
  EXPECT_EQ(m.reason, "unavailable");
  EXPECT_EQ(measurementEvents().at(0)["stage"], "reserve");
}

TEST_F(DownloadProbeTest, AProbeNoLongerCurrentSendsNoEvent) {
  reserves = {{lease(point->url()), {}}};
  point->script({{}, held()});
  auto task = measure();
  ASSERT_TRUE(measuring(*point));
  clock.advance(1s);
  point->release(kPiece);
  ASSERT_TRUE(reported(kPiece));
  // The change comes in the middle of the download. The next chunk still arrives, but the
  // measurement ends with a reason and without an event.
  current = false;
  clock.advance(1s);
  point->release(kPiece);
  const auto m = finish(task);
  EXPECT_TRUE(m.reason.has_value());
  EXPECT_TRUE(measurementEvents().empty());
  EXPECT_EQ(released.size(), 1u);  // the same account: released normally
}

}  // namespace
}  // namespace quelvo
