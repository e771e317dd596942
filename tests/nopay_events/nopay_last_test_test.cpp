#include "features/nopay/events/nopay_last_test.h"

#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

class NopayLastTestTest : public ::testing::Test {
 protected:
  NopayLastTestTest() {
    NopayLastTest::resetForTest();
    NopayLastTest::signedIn() = [] { return true; };
    NopayLastTest::request() = [this]() -> Task<NopayLastTest::Answer> {
      ++asked;
      return readyTask(NopayLastTest::Answer(answer));
    };
  }
  ~NopayLastTestTest() override { NopayLastTest::resetForTest(); }

  std::optional<NopayTestCart> fetch(const std::string& account, int64_t nowMs) {
    Task<std::optional<NopayTestCart>> t = NopayLastTest::fetch(account, nowMs);
    drainMicrotasks();
    EXPECT_TRUE(t.done());
    return t.get();
  }

  int asked = 0;
  NopayLastTest::Answer answer;
};

TEST_F(NopayLastTestTest, A404TurnsTheLookupOffAndA204IsKeptPerAccount) {
  answer = NopayLastTestReply{std::nullopt, 204};
  EXPECT_FALSE(fetch("A", 0));
  EXPECT_FALSE(fetch("A", 100000));
  EXPECT_EQ(asked, 1);
  answer = NopayLastTestReply{std::nullopt, 404};
  EXPECT_FALSE(fetch("B", 100000));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(fetch("C", 200000));
  EXPECT_EQ(asked, 2);
}

TEST_F(NopayLastTestTest, AFailedAskWaitsThirtySeconds) {
  answer = NopayLastTestReply{std::nullopt, 500};
  EXPECT_FALSE(fetch("A", 0));
  EXPECT_FALSE(fetch("A", 10000));
  EXPECT_EQ(asked, 1);
  answer = NopayLastTestReply{NopayJson{{"exit_country", " de "}, {"trial_id", 9}}, 200};
  const auto cart = fetch("A", 31000);
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(cart);
  EXPECT_EQ(cart->exit.country, "DE");
  EXPECT_EQ(cart->savedAtMs, 31000);
  EXPECT_EQ(cart->account, "A");
  EXPECT_EQ(fetch("A", 90000), cart);  // kept
  EXPECT_EQ(asked, 2);
}

TEST_F(NopayLastTestTest, AnAnswerAfterTheAccountChangedIsDropped) {
  Completer<NopayLastTest::Answer> pending;
  NopayLastTest::request() = [&]() -> Task<NopayLastTest::Answer> {
    // The first ask waits for the test; later ones answer at once.
    if (++asked == 1) return pending.future();
    return readyTask(NopayLastTest::Answer(answer));
  };
  Task<std::optional<NopayTestCart>> first = NopayLastTest::fetch("A", 0);
  EXPECT_FALSE(fetch("A", 1000));  // one request at a time per account
  EXPECT_EQ(asked, 1);
  MyAPI::_raiseAccountRevision();  // signed out and in again meanwhile
  pending.complete(NopayLastTestReply{NopayJson{{"exit_country", "DE"}}, 200});
  drainMicrotasks();
  ASSERT_TRUE(first.done());
  EXPECT_FALSE(first.get());
  // The same account keeps its 30 s since the first request.
  answer = NopayLastTestReply{NopayJson{{"exit_country", "FR"}}, 200};
  EXPECT_FALSE(fetch("A", 2000));
  EXPECT_EQ(asked, 1);
  const auto cart = fetch("A", 30000);
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(cart);
  EXPECT_EQ(cart->exit.country, "FR");
  // A new sign-in of the same account keeps what it learnt.
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(fetch("A", 40000), cart);
  EXPECT_EQ(asked, 2);
  // Another account asks afresh.
  EXPECT_TRUE(fetch("B", 40000));
  EXPECT_EQ(asked, 3);
}

TEST(NopayLastTestParse, APairWithoutAValidEntryIsASingleRoute) {
  const auto cart = NopayLastTest::parse({{"exit_country", "NL"},
                                          {"route_mode", "pair"},
                                          {"entry_country", "XX"},
                                          {"ru_direct", true},
                                          {"ended_at", "2026-01-01T00:00:01.000Z"}},
                                         "A", 5);
  ASSERT_TRUE(cart);
  EXPECT_FALSE(cart->entry);
  EXPECT_FALSE(cart->pair);
  EXPECT_FALSE(cart->direct);
  EXPECT_EQ(cart->savedAtMs, 1767225601000);
  EXPECT_FALSE(NopayLastTest::parse({{"exit_country", "ZZ"}}, "A", 5));
  EXPECT_FALSE(nopayIsoCountry("D1"));

  const auto paired = NopayLastTest::parse({{"exit_country", "nl"},
                                            {"route_mode", "pair"},
                                            {"entry_country", " ru"},
                                            {"ru_direct", false},
                                            {"trial_id", 12},
                                            {"ended_at", "yesterday"}},
                                           "A", 5);
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->entry, (NopayPlace{"RU", "", ""}));
  EXPECT_TRUE(paired->pair);
  EXPECT_EQ(paired->direct, (CarryoverDirect{"RU", false}));
  EXPECT_EQ(paired->savedAtMs, 5);
  EXPECT_EQ(paired->trialId, 12);
}

// The call itself, against the fake backend.
class NopayLastTestCallTest : public ::testing::Test {
 protected:
  NopayLastTestCallTest() {
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "acc-7"}));
  }
  ~NopayLastTestCallTest() override {
    backend.reset();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
  }
  NopayLastTest::Answer ask() {
    Task<NopayLastTest::Answer> t = MyAPI::nopayLastTest();
    EXPECT_TRUE(runMainLoopUntil([&] { return t.done(); }));
    return t.get();
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(NopayLastTestCallTest, AnswersTheDataObjectOrTheStatusAndSendsTheBearer) {
  backend->on("GET", "/nopay/last-test", fakes::FakeResponse::success({{"exit_country", "DE"}}));
  auto answer = ask();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, (NopayJson{{"exit_country", "DE"}}));
  ASSERT_EQ(backend->requests("/nopay/last-test").size(), 1u);
  EXPECT_EQ(backend->requests("/nopay/last-test")[0].bearer(), MyAPI::_accessToken());

  backend->on("GET", "/nopay/last-test", fakes::FakeResponse::json(200, {{"exit_country", "FR"}}));
  answer = ask();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, (NopayJson{{"exit_country", "FR"}}));

  for (const int status : {204, 404, 500}) {
    backend->on("GET", "/nopay/last-test",
                status == 204 ? fakes::FakeResponse::text(204, "")
                              : fakes::FakeResponse::refusal(status, "no"));
    answer = ask();
    ASSERT_TRUE(answer) << status;
    EXPECT_EQ(answer->status, status);
    EXPECT_FALSE(answer->body) << status;
  }

  backend->on("GET", "/nopay/last-test", fakes::FakeResponse::closeEarly());
  EXPECT_FALSE(ask());
}

TEST_F(NopayLastTestCallTest, NothingWithoutATokenOrForAnAccountThatLeft) {
  backend->on(
      "GET", "/nopay/last-test",
      fakes::FakeResponse::success({{"exit_country", "DE"}}).after(std::chrono::milliseconds(50)));
  Task<NopayLastTest::Answer> t = MyAPI::nopayLastTest();
  ASSERT_TRUE(runMainLoopUntil([&] { return !backend->requests("/nopay/last-test").empty(); }));
  MyAPI::_raiseAccountRevision();
  EXPECT_TRUE(runMainLoopUntil([&] { return t.done(); }));
  EXPECT_FALSE(t.get());

  MyAPI::_setAccessToken(std::nullopt);
  const size_t sent = backend->requests("/nopay/last-test").size();
  EXPECT_FALSE(ask());
  EXPECT_EQ(backend->requests("/nopay/last-test").size(), sent);
}

}  // namespace
}  // namespace quelvo
