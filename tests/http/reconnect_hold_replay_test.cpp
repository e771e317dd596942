/*
 * Checks what happens to a request that fails during a reconnect hold: it waits for the release
 * and is sent again, or fails at once if it belongs to the hold itself. A wrapper transport fails
 * the first send and hands later ones to the real transport, so whatever the backend receives is a
 * replay. The tests steer the hold through hooks, with a completer that ends it and a flag for the
 * owner's zone.
 */
#include <gtest/gtest.h>

#include "pipeline_harness.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;

// Stands in for the hold adapter: the first send fails as if the tunnel under it went away during
// a hold, and is marked held; later sends go through.
class HeldOnceTransport : public HttpTransport {
 public:
  explicit HeldOnceTransport(std::shared_ptr<HttpTransport> inner) : inner_(std::move(inner)) {}
  Task<HttpResponse> send(RequestPtr request) override {
    // The failing send is counted too, so a value of 1 means that no replay has been tried.
    if (sends_++ == 0) {
      // The error carries this same request object, so the mark must be set before the throw for
      // the client to find it.
      request->extra.setFlag(request_flag::kReconnectHoldHeld);
      throw HttpClientError(HttpErrorKind::connectionError, request,
                            ErrorCause{CauseKind::Socket, "Network is unreachable", 101, {}, 0},
                            "Network is unreachable");
    }
    return inner_->send(std::move(request));
  }
  int sends_ = 0;

 private:
  std::shared_ptr<HttpTransport> inner_;
};

class ReconnectHoldReplayTest : public testing::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    endpoint.bases = backend->apiBases();
    endpoint.install();
    // The wrapper takes the current transport as its inner one, so it is read before setTransport
    // replaces it.
    transport = std::make_shared<HeldOnceTransport>(MyAPI::_client().transport());
    MyAPI::_client().setTransport(transport);
    MyAPI::hooks().hold.whenReleased = [this] {
      ++holdWaits;
      return released.future();
    };
    MyAPI::hooks().hold.inOwnerZone = [this] { return ownerZone; };
    backend->on("GET", "/services/active", FakeResponse::success());
  }
  testing::ListEndpoint endpoint;
  std::shared_ptr<HeldOnceTransport> transport;
  Completer<void> released;
  int holdWaits = 0;
  bool ownerZone = false;
};

TEST_F(ReconnectHoldReplayTest, AHeldRequestIsSentAgainOnceTheHoldEndsOnTheSameBase) {
  auto task = MyAPI::_client().get(backend->apiBase(0) + "/services/active", MyAPI::_options());
  ASSERT_TRUE(runMainLoopUntil([&] { return holdWaits == 1; })) << "the request never waited";
  EXPECT_FALSE(task.done());
  EXPECT_EQ(transport->sends_, 1);
  EXPECT_EQ(backend->requestCount(), 0u);
  released.complete();
  EXPECT_EQ(await(task).status, 200);
  ASSERT_EQ(backend->requestCount(), 1u);
  EXPECT_EQ(backend->requests().at(0).base, 0);
  // A replay after a hold is not a failover: the request stays on base 0 and the endpoint is not
  // asked to switch.
  EXPECT_EQ(endpoint.switches, 0);
  // A failure that met a hold does not count toward the backoff.
  EXPECT_TRUE(ApiBackoff::instance().allow());
}

TEST_F(ReconnectHoldReplayTest, TheHoldsOwnRequestsAreNotReplayedNorFailedOver) {
  // A request of the hold's owner must not wait for the release, as the hold could then be waiting
  // for itself.
  ownerZone = true;
  HttpClientError e =
      failure(MyAPI::_client().get(backend->apiBase(0) + "/services/active", MyAPI::_options()));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  EXPECT_EQ(backend->requestCount(), 0u);
  EXPECT_EQ(endpoint.switches, 0);
  EXPECT_TRUE(ApiBackoff::instance().allow());
}

}  // namespace
}  // namespace quelvo
