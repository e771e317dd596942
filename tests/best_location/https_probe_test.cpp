// The HTTPS latency probe against a TLS fake server on loopback: which addresses it measures,
// the warm-up and the median of the samples (timed on the fake clock), what counts as an answer,
// and the IPv4-only fallback.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "fakes/fake_backend.h"
#include "features/best_location/https_location_probe.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/tls_trust_anchors.h"
#include "test_resolver.h"

extern "C" {
typedef struct {
  GResolver parent;
} QuelvoIpv6OnlyResolver;
typedef struct {
  GResolverClass parent_class;
} QuelvoIpv6OnlyResolverClass;
}

G_DEFINE_TYPE(QuelvoIpv6OnlyResolver, quelvo_ipv6_only_resolver, G_TYPE_RESOLVER)

namespace {
// Every name has only the IPv6 loopback address, where nothing listens.
GList* ipv6Only(GResolverNameLookupFlags flags, GError** error) {
  if (flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY) {
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no IPv4 address");
    return nullptr;
  }
  return g_list_append(nullptr, g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6));
}
void answerAsync(GResolver* r, GResolverNameLookupFlags flags, GCancellable* c,
                 GAsyncReadyCallback cb, gpointer d) {
  GTask* task = g_task_new(r, c, cb, d);
  GError* error = nullptr;
  if (GList* list = ipv6Only(flags, &error)) {
    g_task_return_pointer(task, list, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_error(task, error);
  }
  g_object_unref(task);
}
GList* finish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}
}  // namespace

static void quelvo_ipv6_only_resolver_class_init(QuelvoIpv6OnlyResolverClass* klass) {
  GResolverClass* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name = [](GResolver*, const gchar*, GCancellable*, GError** e) {
    return ipv6Only(G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, e);
  };
  r->lookup_by_name_async = [](GResolver* res, const gchar*, GCancellable* c,
                               GAsyncReadyCallback cb, gpointer d) {
    answerAsync(res, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, c, cb, d);
  };
  r->lookup_by_name_finish = finish;
  r->lookup_by_name_with_flags = [](GResolver*, const gchar*, GResolverNameLookupFlags f,
                                    GCancellable*, GError** e) { return ipv6Only(f, e); };
  r->lookup_by_name_with_flags_async = [](GResolver* res, const gchar*, GResolverNameLookupFlags f,
                                          GCancellable* c, GAsyncReadyCallback cb,
                                          gpointer d) { answerAsync(res, f, c, cb, d); };
  r->lookup_by_name_with_flags_finish = finish;
}
static void quelvo_ipv6_only_resolver_init(QuelvoIpv6OnlyResolver*) {}

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::milliseconds;

// Holds every request on the server until the test has moved the fake clock for it.
class Gate {
 public:
  FakeResponse hold(FakeResponse answer) {
    std::unique_lock lock(m_);
    const int k = arrived_++;
    cv_.wait(lock, [&] { return released_ > k; });
    ++left_;
    return answer;
  }
  // Every request that arrived has been let go to its answer.
  bool drained() {
    std::lock_guard lock(m_);
    return left_ == arrived_;
  }
  bool pending() {
    std::lock_guard lock(m_);
    return arrived_ > released_;
  }
  void release(int n = 1) {
    std::lock_guard lock(m_);
    released_ += n;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  int released_ = 0;
  int left_ = 0;
};

constexpr int kFails = 3001;  // past the 3 s limit of one step

class HttpsProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TlsTrustAnchors::installIntoDefaultContext();
    TlsTrustAnchors::defaultContext().addTrustedCertificate(backend->certificatePem());
  }
  void TearDown() override {
    // The server's threads still holding a request of a measurement that gave up go to their
    // answers before the sessions and the server go.
    gate.release(1000);
    EXPECT_TRUE(runMainLoopUntil([&] { return gate.drained(); }));
    backend->clearRoutes();  // and no request comes to the gate after it
    HttpSessionFactory::resetForTest();
    TlsTrustAnchors::resetForTest();
  }

  void answerWith(FakeResponse answer) {
    backend->onSite("GET", "/probe/de",
                    [this, answer](const FakeRequest&) { return gate.hold(answer); });
  }
  VpnPackage package(std::string url) {
    VpnPackage p;
    p.id = "p1";
    p.location = "de";
    p.probeUrl = std::move(url);
    return p;
  }
  std::string url(const std::string& host = "localhost") {
    return "https://" + host + ":" + std::to_string(backend->port()) + "/probe/de";
  }

  // Runs the measurement; each request that reaches the server takes the next delay of fake
  // time before it is answered.
  std::optional<ProbeDuration> drive(Task<std::optional<ProbeDuration>> task,
                                     std::vector<int> delays) {
    size_t i = 0;
    while (!task.done()) {
      if (!runMainLoopUntil([&] { return task.done() || gate.pending(); })) {
        ADD_FAILURE() << "the measurement did not end";
        return std::nullopt;
      }
      if (task.done()) break;
      clock.advance(milliseconds(delays.at(std::min(i, delays.size() - 1))));
      ++i;
      gate.release();
    }
    return task.get();
  }

  ScopedFakeScheduler clock;
  testing::ScopedLoopbackResolver resolver;
  std::unique_ptr<FakeBackend> backend = FakeBackend::started({.tls = true});
  Gate gate;
};

TEST_F(HttpsProbeTest, AddressesThatAreNotHttpsWithAHostSendNothing) {
  answerWith(FakeResponse::text(200, "ok"));
  HttpsLocationProbe probe;
  const std::vector<std::optional<std::string>> refused = {
      std::nullopt,
      "",
      "http://localhost:" + std::to_string(backend->port()) + "/probe/de",
      "https:///probe/de",
      "https://[::1/probe",
      "not an address",
      "ftp://localhost/x"};
  for (const auto& address : refused) {
    VpnPackage p = package("");
    p.probeUrl = address;
    EXPECT_FALSE(HttpsLocationProbe::targetFor(p)) << address.value_or("none");
    auto result = probe.measure(p);
    clock.runUntilIdle();
    ASSERT_TRUE(result.done());
    EXPECT_FALSE(result.get()) << address.value_or("none");
  }
  EXPECT_TRUE(HttpsLocationProbe::targetFor(package("HTTPS://localhost/probe")));
  // Every refused measure ended before its call returned, so none has a request on its way.
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(HttpsProbeTest, TheMedianOfTheKeptSamplesAfterAWarmUp) {
  answerWith(FakeResponse::text(200, "pong"));
  {
    // Warm-up 5 ms; samples 30 ms, one failing on both clients, 10 ms: the upper of 10 and 30.
    HttpsLocationProbe probe;
    auto d = drive(probe.measure(package(url())), {5, 30, kFails, kFails, 10});
    ASSERT_TRUE(d);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*d).count(), 30);
    EXPECT_EQ(backend->siteRequests("/probe/de").size(), 5u);
  }
  backend->clearRequests();
  {
    // One sample: that sample, never the warm-up's time.
    HttpsLocationProbe probe({.samples = 1, .timeout = std::chrono::seconds(3)});
    auto d = drive(probe.measure(package(url())), {50, 20});
    ASSERT_TRUE(d);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*d).count(), 20);
  }
  for (const auto& r : backend->siteRequests("/probe/de"))
    EXPECT_EQ(r.header("cache-control"), "no-store");
}

TEST_F(HttpsProbeTest, AFailedWarmUpEndsTheMeasurement) {
  answerWith(FakeResponse::text(200, "pong"));
  HttpsLocationProbe probe;
  auto d = drive(probe.measure(package(url())), {kFails, kFails, 10});
  EXPECT_FALSE(d);
  // The primary client and the IPv4 fallback, no samples.
  EXPECT_EQ(backend->siteRequests("/probe/de").size(), 2u);
}

TEST_F(HttpsProbeTest, AnyCompleteAnswerCountsWhateverItsStatusOrSize) {
  for (auto answer : {FakeResponse::text(404, "missing"), FakeResponse::text(500, "broken"),
                      FakeResponse::text(200, std::string(3 * 1024 * 1024, 'x'))}) {
    backend->clearRequests();
    answerWith(answer);
    HttpsLocationProbe probe({.samples = 1, .timeout = std::chrono::seconds(3)});
    auto d = drive(probe.measure(package(url())), {7, 12});
    ASSERT_TRUE(d) << answer.status;
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*d).count(), 12);
    EXPECT_EQ(backend->siteRequests("/probe/de").size(), 2u);
  }
}

TEST_F(HttpsProbeTest, ARedirectIsFollowedAndTimedWithTheRequest) {
  const std::string elsewhere = "https://localhost:" + std::to_string(backend->port()) + "/other";
  answerWith(FakeResponse::text(302, "").header("Location", elsewhere));
  backend->onSite("GET", "/other",
                  [this](const FakeRequest&) { return gate.hold(FakeResponse::text(200, "ok")); });
  HttpsLocationProbe probe({.samples = 1, .timeout = std::chrono::seconds(3)});
  // Warm-up: 5 ms to the redirect, 6 ms to its target; the sample: 10 ms and 20 ms.
  auto d = drive(probe.measure(package(url())), {5, 6, 10, 20});
  ASSERT_TRUE(d);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*d).count(), 30);
  EXPECT_EQ(backend->siteRequests("/probe/de").size(), 2u);
  EXPECT_EQ(backend->siteRequests("/other").size(), 2u);
}

TEST_F(HttpsProbeTest, AHostWithOnlyAnIpv6AddressFailsOnBothClients) {
  answerWith(FakeResponse::text(200, "pong"));
  GResolver* previous = g_resolver_get_default();
  GResolver* v6 = G_RESOLVER(g_object_new(quelvo_ipv6_only_resolver_get_type(), nullptr));
  g_resolver_set_default(v6);
  g_object_unref(v6);
  LogCapture log;
  {
    HttpsLocationProbe probe;
    EXPECT_FALSE(drive(probe.measure(package(url("v6only.test"))), {1}));
  }
  g_resolver_set_default(previous);
  g_object_unref(previous);
  EXPECT_TRUE(log.contains("No IPv4 address for v6only.test"));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(HttpsProbeTest, CloseAbandonsAMeasurementInFlight) {
  answerWith(FakeResponse::text(200, "pong"));
  auto probe = std::make_unique<HttpsLocationProbe>();
  auto task = probe->measure(package(url()));
  ASSERT_TRUE(runMainLoopUntil([&] { return gate.pending(); }));
  probe->close();
  probe.reset();
  ASSERT_TRUE(runMainLoopUntil([&] { return task.done(); }));
  EXPECT_FALSE(task.get());
  EXPECT_EQ(backend->siteRequests("/probe/de").size(), 1u);
}

}  // namespace
}  // namespace quelvo
