/*
 * Checks what an account request does when the server answers 401: refresh the token, replay the
 * request once, or give up. The fixture replaces the session and diagnostics hooks with counting
 * fakes, and its backend accepts a single token, so the token a refresh installs decides how the
 * replay ends. Tests choose a scenario through the fixture's fields and then compare the number of
 * refreshes, the requests that reached the backend and the statuses reported as finished.
 */
#include <gtest/gtest.h>

#include "pipeline_harness.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

// Unsigned tokens: {"client_id":"acc-1"} twice (a rotation keeps the owner), and another owner.
const std::string kTokenA = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";
const std::string kTokenB = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.b";
const std::string kOtherOwner = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.c";

class AuthRetryTest : public testing::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    MyAPI::_setAccessToken(kTokenA);
    auto& d = MyAPI::hooks().diagnostics;
    // Records one status per finished request. Without a response the error pointer is
    // dereferenced, and an error that has no status is recorded as 0.
    d.requestFinished = [this](const RequestPtr&, const HttpResponse* r, const HttpClientError* e) {
      finishedStatuses.push_back(r ? r->status : e->status().value_or(0));
    };
    d.deferAuthRetry = [this](const RequestPtr&) { ++deferred; };
    // Installs the new token before handing back an already completed task, so the replay that
    // follows picks it up. The message is filled in on success too, but the tests look at it only
    // after a failed refresh.
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) {
      ++refreshes;
      if (refreshWorks) MyAPI::_setAccessToken(tokenAfterRefresh);
      return readyTask(
          RefreshOutcome{refreshWorks, UserText::translated("session_expired_sign_in_again")});
    };
    // 401 unless the request carries the refreshed token.
    backend->on("GET", "/account/info", [](const FakeRequest& r) {
      return r.bearer() == kTokenB ? FakeResponse::success()
                                   : FakeResponse::refusal(401, "expired");
    });
  }
  // The account scope is captured when the call is made, before any refresh, so a later change of
  // owner can be noticed.
  Task<HttpResponse> call(CallerRequestArgs args = {}) {
    return MyAPI::_callerAccountRequest(backend->apiBase() + "/account/info",
                                        MyAPI::captureAccountRequestScope(), std::move(args));
  }

  int refreshes = 0;
  int deferred = 0;
  bool refreshWorks = true;
  // Selects the outcome of the replay: kTokenB is accepted, kTokenA is refused again, and
  // kOtherOwner belongs to a different account.
  std::string tokenAfterRefresh = kTokenB;
  std::vector<int> finishedStatuses;
};

TEST_F(AuthRetryTest, A401LeadsToOneRefreshAndOneReplayWithTheNewToken) {
  EXPECT_EQ(await(call()).status, 200);
  EXPECT_EQ(refreshes, 1);
  const auto sent = backend->requests("/account/info");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bearer(), kTokenA);
  EXPECT_EQ(sent[1].bearer(), kTokenB);
  // The first 401 was held back for the retry and never reported; the replay's answer was.
  EXPECT_EQ(deferred, 1);
  EXPECT_EQ(finishedStatuses, std::vector<int>{200});
}

TEST_F(AuthRetryTest, A401OnTheReplayIsAnsweredWithoutAnotherRefresh) {
  tokenAfterRefresh = kTokenA;  // the refresh "works" but the server still refuses
  HttpClientError e = failure(call());
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend->requests("/account/info").size(), 2u);
  // A single entry, although the backend answered 401 twice: the first was held back for the
  // retry, the second is the final answer.
  EXPECT_EQ(finishedStatuses, std::vector<int>{401});
}

TEST_F(AuthRetryTest, WithoutRetryA401FailsAtOnce) {
  CallerRequestArgs args;
  args.retryAuth = false;
  EXPECT_EQ(failure(call(args)).status(), 401);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(deferred, 0);
  EXPECT_EQ(finishedStatuses, std::vector<int>{401});
}

TEST_F(AuthRetryTest, AFailedRefreshEndsTheCallWithItsMessageOrThe401Itself) {
  refreshWorks = false;
  auto failed = call();
  // get() is called by hand to inspect the exception's fields, so the task has to be finished
  // first.
  ASSERT_TRUE(runMainLoopUntil([&] { return failed.done(); }));
  try {
    failed.get();
    ADD_FAILURE();
  } catch (const AccountRefreshFailed& e) {
    EXPECT_EQ(e.error.status(), 401);
    EXPECT_EQ(e.message, UserText::translated("session_expired_sign_in_again"));
  }
  // The held-back span is finished once the refresh failed.
  EXPECT_EQ(finishedStatuses, std::vector<int>{401});

  CallerRequestArgs accept;
  accept.acceptHttpStatus = true;
  // With acceptHttpStatus the failed refresh yields the 401 response instead of an exception. The
  // refresh was still tried, hence two in total, while the two requests are one per call with no
  // replay.
  EXPECT_EQ(await(call(accept)).status, 401);
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(backend->requests("/account/info").size(), 2u);
}

TEST_F(AuthRetryTest, ATokenRotatedMeanwhileCountsAsARefresh) {
  // The hook is given the whole header value that was sent, scheme included. Returning true means
  // a newer token is already in place, so the replay goes out without a refresh.
  MyAPI::hooks().session.alreadyRotatedSince = [](const std::string& sent) {
    if (sent != "Bearer " + kTokenA) return false;
    MyAPI::_setAccessToken(kTokenB);  // another request's refresh landed meanwhile
    return true;
  };
  EXPECT_EQ(await(call()).status, 200);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(AuthRetryTest, ARefreshThatLandsOnAnotherAccountSupersedesTheCall) {
  tokenAfterRefresh = kOtherOwner;
  auto task = call();
  ASSERT_TRUE(runMainLoopUntil([&] { return task.done(); }));
  EXPECT_THROW(task.get(), StateError);
  // The refresh itself succeeded, but the request must not be replayed under another owner's
  // token, so the backend saw just the first attempt.
  EXPECT_EQ(backend->requests("/account/info").size(), 1u);
}

}  // namespace
}  // namespace quelvo
