// The location catalogue against the fake backend: its cache and peeks on the fake clock, the
// anonymous and account fetches and their 401 rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "services/my_api/package_list_api.h"
#include "services/shared_price_hint.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

constexpr const char* kPath = "/packages/full-list";

// Each flag doubles as the entry's id and the package list stays empty. Starting from
// json::array() matters: a default json is null, so countries({}) would otherwise not be a list.
json countries(std::initializer_list<const char*> flags) {
  json list = json::array();
  for (const char* flag : flags)
    list.push_back({{"id", flag}, {"flag", flag}, {"packages", json::array()}});
  return list;
}

// An absent list and an empty one both come out as an empty vector, so tests that care about the
// difference check the optional itself.
std::vector<std::string> flagsOf(const std::optional<std::vector<VpnCountry>>& list) {
  std::vector<std::string> out;
  if (list)
    for (const auto& c : *list) out.push_back(c.flag);
  return out;
}

// The catalogue cache and the price hint are static state that outlives a test. The fixture clears
// both on the way in and on the way out, so a test that stops halfway hands nothing on to the next
// one.
class PackageList : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    PackageListApi::resetForTest();
    SharedPriceHint::resetForTest();
  }
  void TearDown() override {
    SharedPriceHint::resetForTest();
    PackageListApi::resetForTest();
    AccountCallsTest::TearDown();
  }
  DataOrFailure<std::vector<VpnCountry>> fetch(PackageListArgs args = {}) {
    return await(PackageListApi::getFullPackageList(std::move(args)));
  }
  // The reply stays set after the fetch and serves later fetches until another one is set for the
  // path. Callers assert the result, because a peek proves little unless the cache was filled.
  bool fetchFlags(std::initializer_list<const char*> flags) {
    backend->on("GET", kPath, FakeResponse::success(countries(flags)));
    return fetch().isSuccess();
  }
};

TEST_F(PackageList, PeeksAnswerFreshCopiesWithinTheirLimits) {
  ASSERT_TRUE(fetchFlags({"nl", "de"}));
  EXPECT_EQ(SharedPriceHint::_revision(), MyAPI::accountRevision().value())
      << "the price hint sees every success";
  // Both limits are inclusive, so the clock goes to the exact second and then one past it: 120 s
  // and 121 s for the fresh peek, 1,800 s and 1,801 s for the other.
  clock.advance(120s);
  EXPECT_EQ(flagsOf(PackageListApi::peekCachedFullPackageList()),
            (std::vector<std::string>{"nl", "de"}))
      << "120 s still counts";
  clock.advance(1s);
  EXPECT_FALSE(PackageListApi::peekCachedFullPackageList());
  EXPECT_TRUE(PackageListApi::peekAnyCachedFullPackageList());
  // 121 s have passed already, so 1,679 s more bring the age to exactly 1,800 s.
  clock.advance(1800s - 121s);
  EXPECT_TRUE(PackageListApi::peekAnyCachedFullPackageList()) << "1,800 s still counts";
  clock.advance(1s);
  EXPECT_FALSE(PackageListApi::peekAnyCachedFullPackageList());

  // Copies: changing what a fetch or a peek returned leaves the cache as it was.
  backend->on("GET", kPath, FakeResponse::success(countries({"jp"})));
  auto fetched = fetch();
  ASSERT_TRUE(fetched.isSuccess());
  auto list = *fetched.value();
  list.front().flag = "xx";
  list.push_back(list.front());
  auto peeked = PackageListApi::peekCachedFullPackageList();
  ASSERT_TRUE(peeked);
  peeked->clear();
  EXPECT_EQ(flagsOf(PackageListApi::peekCachedFullPackageList()), std::vector<std::string>{"jp"});
  EXPECT_EQ(flagsOf(PackageListApi::peekAnyCachedFullPackageList()),
            std::vector<std::string>{"jp"});
}

TEST_F(PackageList, TheScopedPeekFollowsTheAccountTheUnscopedOneDoesNot) {
  ASSERT_TRUE(fetchFlags({"nl"}));
  // Captured before the revision is raised, so it still describes the state the list was stored
  // under. The default peek uses the current scope and misses.
  const AccountRequestScope fetchedUnder = MyAPI::captureAccountRequestScope();
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(PackageListApi::peekCachedFullPackageList());
  EXPECT_TRUE(PackageListApi::peekCachedFullPackageList({.accountScope = fetchedUnder}));
  // Another account: {"client_id":"acc-2"}.
  MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.c");
  EXPECT_FALSE(PackageListApi::peekCachedFullPackageList());
  EXPECT_EQ(flagsOf(PackageListApi::peekAnyCachedFullPackageList()),
            std::vector<std::string>{"nl"});
}

TEST_F(PackageList, AnEmptyListIsCachedButAnswersNoPeek) {
  ASSERT_TRUE(fetchFlags({"nl"}));
  backend->on("GET", kPath, FakeResponse::success(json::array()));
  const auto empty = fetch();
  ASSERT_TRUE(empty.isSuccess());
  EXPECT_TRUE(empty.value()->empty());
  // No time has passed, so the nl entry would still be fresh had it been kept.
  EXPECT_FALSE(PackageListApi::peekCachedFullPackageList()) << "the empty list replaced the old";
  EXPECT_FALSE(PackageListApi::peekAnyCachedFullPackageList());
}

TEST_F(PackageList, RepliesThatAreNoListFailAndLeaveTheCache) {
  ASSERT_TRUE(fetchFlags({"nl"}));
  // An empty message means that the row checks the failure but not its wording, as for the flag
  // that is a number.
  struct Case {
    FakeResponse reply;
    std::string message;
  } cases[] = {
      {FakeResponse::success({{"id", "nl"}}), "unexpected_error"},
      {FakeResponse::json(200, {{"status", "error"}, {"message", "maintenance"}}), "maintenance"},
      {FakeResponse::json(201, {{"status", "success"}, {"data", json::array()}}),
       "unexpected_error"},
      {FakeResponse::success(json::array({1})), "data must hold objects"},
      {FakeResponse::success(json::array({{{"flag", 5}}})), ""},
  };
  for (auto& c : cases) {
    // Setting a reply for the same path replaces the one before. The 201 row carries a well-formed
    // success body and fails all the same, so the status alone decides there.
    backend->on("GET", kPath, c.reply);
    const auto result = fetch();
    ASSERT_FALSE(result.isSuccess());
    if (!c.message.empty()) {
      EXPECT_EQ(result.message()->describe(), c.message);
    }
  }
  // Counted before the 503 below, so the total is that of the five rows.
  EXPECT_EQ(appErrors.size(), std::size(cases)) << "each records an error event";
  EXPECT_EQ(flagsOf(PackageListApi::peekCachedFullPackageList()), std::vector<std::string>{"nl"});

  backend->on("GET", kPath, FakeResponse::refusal(503, "down"));
  const auto down = fetch();
  EXPECT_EQ(down.message(), MyAPI::_getErrorMessage(503));
}

TEST_F(PackageList, AnAccountFetchRefreshesOnceAfterA401) {
  backend->on("GET", kPath, FakeResponse::refusal(401, "expired"));
  // Both requests get a 401. The first leads to a refresh and a repeat with the new token, the
  // second ends the fetch with a general text in place of the backend's "expired".
  const auto twice = fetch();
  EXPECT_EQ(twice.message(), UserText::translated("unauthorized_please_try_again"));
  EXPECT_EQ(refreshes, 1);
  const auto sent = backend->requests(kPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + testing::kTokenA);
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + testing::kTokenB);
  EXPECT_TRUE(backend->privateMarkerLeaks().empty());

  backend->onSequence(
      "GET", kPath,
      {FakeResponse::refusal(401, "expired"), FakeResponse::success(countries({"de"}))});
  EXPECT_TRUE(fetch().isSuccess());
  EXPECT_EQ(refreshes, 2);

  refreshWorks = false;
  backend->on("GET", kPath, FakeResponse::refusal(401, "expired"));
  // Emptied so that the check below sees the events of this last fetch alone.
  appErrors.clear();
  const auto refused = fetch();
  EXPECT_EQ(refused.message()->describe(), "refresh refused");
  EXPECT_TRUE(appErrors.empty()) << "a refresh failure is expected";
}

TEST_F(PackageList, AnAnonymousFetchSendsNoTokenAndNeverRefreshes) {
  // The fixture starts signed in with token A, so the token has to be removed first.
  MyAPI::_setAccessToken(std::nullopt);
  backend->on("GET", kPath, FakeResponse::success(countries({"nl"})));
  ASSERT_TRUE(fetch().isSuccess());
  EXPECT_FALSE(backend->requests(kPath).back().header("Authorization"));
  EXPECT_TRUE(PackageListApi::peekCachedFullPackageList()) << "owner empty, like the scope";

  backend->on("GET", kPath, FakeResponse::refusal(401, "no"));
  const auto refused = fetch();
  EXPECT_EQ(refused.message(), UserText::translated("unauthorized_please_try_again"));
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(appErrors.empty());
}

TEST_F(PackageList, AFetchThatOutlivesItsOwnerIsSuperseded) {
  MyAPI::_setAccessToken(std::nullopt);
  backend->on("GET", kPath, FakeResponse::success(countries({"nl"})).after(300ms));
  auto signedOut = PackageListApi::getFullPackageList();
  // Waiting until the request has reached the backend makes sure that the owner changes between
  // sending and reply, which is the case under test.
  ASSERT_TRUE(arrived(kPath));
  MyAPI::_setAccessToken(testing::kTokenA);
  const auto result = await(signedOut);
  EXPECT_EQ(result.code(), "account_superseded");
  EXPECT_FALSE(PackageListApi::peekAnyCachedFullPackageList()) << "nothing reached the cache";

  bool wanted = true;
  // Here the account stays the same and isCurrent alone ends the fetch. The callback holds wanted
  // by reference, so wanted has to live until the await returns.
  auto dropped = PackageListApi::getFullPackageList(
      {.isCurrent = [&wanted]() -> std::optional<bool> { return wanted; }});
  ASSERT_TRUE(arrived(kPath, 2));
  wanted = false;
  EXPECT_EQ(await(dropped).code(), "account_superseded");
  EXPECT_FALSE(PackageListApi::peekAnyCachedFullPackageList());
  // Both replies were successes on the wire, yet neither reached the price hint.
  EXPECT_FALSE(SharedPriceHint::_revision());
  EXPECT_TRUE(appErrors.empty());
}

}  // namespace
}  // namespace quelvo
