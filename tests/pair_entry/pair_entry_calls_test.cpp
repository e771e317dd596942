// The entry's three calls at FakeBackend: nothing sent for a blank id, which replies are data and
// which failures, the id as one path segment and the confirmation's body.
#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "pair_entry/pair_entry_backend.h"
#include "services/my_api/pair_entry_api.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

using PairEntryCalls = PairEntryBackendTest;

// Calls the pair entry API against the fake backend and checks both sides: the result the caller
// gets and the request the backend recorded. Options come from the fixture's state through
// `holdOptions()`, while refusals, odd statuses and delays are set per path with `backend->on()`.
// The last test changes the account while a request is under way.
TEST_F(PairEntryCalls, ABlankIdSendsNothing) {
  const auto options = await(PairEntryApi::getEntryOptions(" "));
  EXPECT_FALSE(options.isSuccess());
  ASSERT_TRUE(options.message());
  EXPECT_EQ(options.message()->display(), "service_id is required");
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(PairEntryCalls, OptionsAreReadAndRefusalsCarryTheirCodeAndMessage) {
  holdOptions("12", fakes::pairEntrySampleOptions(12, "2026-12-01 10:00:00"));
  const auto options = await(PairEntryApi::getEntryOptions("12"));
  ASSERT_TRUE(options.value());
  EXPECT_EQ(options.value()->exitServiceId, 12);
  EXPECT_EQ(options.value()->orderContract, 2);
  ASSERT_TRUE(options.value()->currentEntry);
  EXPECT_EQ(options.value()->currentEntry->state, EntryState::trial);

  // Uses another id than the options above, so this refusal stands beside the successful answer
  // for 12.
  backend->on("GET", "/services/13/entry-options",
              FakeResponse::json(403, {{"message", "Not yours"}, {"code", "forbidden"}}));
  const auto refused = await(PairEntryApi::getEntryOptions("13"));
  EXPECT_FALSE(refused.isSuccess());
  EXPECT_EQ(refused.message()->display(), "Not yours");
  EXPECT_EQ(refused.code(), "forbidden");
}

TEST_F(PairEntryCalls, FreeEntryRepliesUnderEachStatus) {
  struct Case {
    int status;
    json body;
    bool data;
    std::string resultStatus;
  };
  // The status and the body decide together: a 409 whose body has a status is still data, a 500 is
  // a failure even when its body says "ok", and a 200 with an array in place of an object is a
  // failure too.
  const std::vector<Case> cases = {
      {200, {{"status", "ok"}}, true, "ok"},
      {409,
       {{"status", "error"}, {"code", "kind_unavailable"}, {"reason", "free_quota_exhausted"}},
       true,
       "error"},
      {500, {{"status", "ok"}}, false, ""},
      {200, json::array(), false, ""},
  };
  for (const auto& c : cases) {
    // Sets the reply anew for the same path, so each round gets the status and body of its own
    // case.
    backend->on("POST", "/services/12/entry-free", FakeResponse::json(c.status, c.body));
    const auto result = await(PairEntryApi::orderFreeEntry("12", {{"operation_id", "pe-1-2"}}));
    EXPECT_EQ(result.isSuccess(), c.data) << c.status << " " << c.body.dump();
    if (c.data) {
      EXPECT_EQ(result.value()->status, c.resultStatus);
    }
  }
  // The rounds send the same body, so looking at the first request is enough to see that the
  // fields arrive unchanged.
  const auto sent = backend->requests("POST", "/services/12/entry-free");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(json::parse(sent[0].body), (json{{"operation_id", "pe-1-2"}}));
}

TEST_F(PairEntryCalls, TheIdIsOneEncodedSegment) {
  // Answers whatever path arrives, since the test is about the request and not the reply.
  backend->setFallback([](const fakes::FakeRequest&) { return FakeResponse::json(404, {}); });
  (void)await(PairEntryApi::getEntryOptions("12/x?y"));
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 1u);
  // Unescaped, the slash in "12/x?y" would add a path segment and the question mark would start a
  // query. Hence "%2F" and "%3F" in the raw path, and an empty query below.
  EXPECT_NE(sent[0].rawPath.find("/services/12%2Fx%3Fy/entry-options"), std::string::npos)
      << sent[0].rawPath;
  EXPECT_TRUE(sent[0].query.empty());
}

TEST_F(PairEntryCalls, TheConfirmationSendsTheSwitchAndAnswersOk) {
  json options = fakes::pairEntrySampleOptions(12, "2026-12-01 10:00:00");
  // The held switch has id 7, the one confirmed first; confirming 8 further down finds no match
  // and is refused.
  options["switch"] = {{"switch_id", 7}, {"state", "ready"}};
  holdOptions("12", options);
  const auto confirmed = await(PairEntryApi::confirmPairEntrySwitch("12", 7));
  EXPECT_EQ(confirmed.value(), std::optional<bool>(true));
  const auto sent = backend->requests("POST", "/services/12/entry-switch/confirm");
  ASSERT_EQ(sent.size(), 1u);
  // Compares the raw text, which also fixes the order of the keys and the presence of an empty
  // `device_id`.
  EXPECT_EQ(sent[0].body, R"({"switch_id":7,"device_id":""})");

  const auto unknown = await(PairEntryApi::confirmPairEntrySwitch("12", 8));
  EXPECT_FALSE(unknown.isSuccess());
  EXPECT_EQ(unknown.message()->display(), "switch_unknown");
}

TEST_F(PairEntryCalls, AnAccountSwitchDuringTheCallIsAFailure) {
  auto slow = FakeResponse::json(200, {{"data", fakes::pairEntrySampleOptions(12, "")}});
  // The delay leaves time to change the account before the reply arrives.
  slow.delay = std::chrono::milliseconds(200);
  backend->on("GET", "/services/12/entry-options", slow);
  const auto asking = PairEntryApi::getEntryOptions("12");
  // Waits until the backend has the request; signing in earlier could mean that the call is simply
  // sent for the new account.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return fetches("12") == 1;
  }));
  signIn("bob", "s2");
  // The reply itself is a valid 200, so the failure comes from the account having changed since
  // the call began.
  EXPECT_FALSE(await(asking).isSuccess());
}

}  // namespace
}  // namespace quelvo
