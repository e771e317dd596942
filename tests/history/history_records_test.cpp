// The history's records, its two calls against the fake backend and its cache.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "models/service_history.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/service_history_api.h"
#include "services/service_history_cache.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Hand-written JSON goes through ServiceHistoryItem::fromJson, scripted replies go through
// ServiceHistoryApi, and the parsed items, failures and cache reads are compared with what is
// expected. The API tests set a reply with backend->on, make the call under a freshly captured
// account scope, and read the awaited answer. The cache test uses the same scopes, because the
// account revision inside them is part of the cache key. The dates that must lie ahead or behind
// are built from the scheduler's clock, so those rows do not depend on the calendar day.
std::string isoIn(std::chrono::hours offset) { return isoUtc(scheduler().wallNow() + offset); }

class HistoryRecords : public AccountCallsTest {};

// A row gives just the fields it is about, so "personal", an empty canDelete and two false flags
// are what an item gets when nothing usable was sent. Text is trimmed and lower-cased before it is
// compared: " FREE " gives "free", and "Shared" under service_tier is used once vpn_tier is null.
TEST_F(HistoryRecords, TierStatusAndFlagsAreReadLeniently) {
  struct Case {
    const char* name;
    json item;
    const char* tier;
    // Three states: true, false, and empty when the answer holds no real boolean. The text "true"
    // leaves it empty, while a JSON false is kept as false.
    std::optional<bool> canDelete;
    // canRestore follows from the dates: canceled with paid_until 24 hours ahead gives true, 24
    // hours behind gives false, and an explicit can_restore of false overrides a date still ahead.
    // forever comes from a real true or from a paid_until as far off as 2100, even beside
    // "forever": false.
    bool canRestore, forever;
  };
  // Rows are filled by position, so a field added in the middle of Case shifts the values after
  // it; the neighbouring flags would still compile when swapped.
  const Case cases[] = {
      {"service_tier under a null vpn_tier",
       {{"vpn_tier", nullptr}, {"service_tier", "Shared"}},
       "shared",
       std::nullopt,
       false,
       false},
      {"a company word is personal",
       {{"vpn_tier", "corporate"}},
       "personal",
       std::nullopt,
       false,
       false},
      {"free kept", {{"vpn_tier", " FREE "}}, "free", std::nullopt, false, false},
      {"can_delete as text says nothing",
       {{"can_delete", "true"}},
       "personal",
       std::nullopt,
       false,
       false},
      {"can_delete false", {{"can_delete", false}}, "personal", false, false, false},
      {"canceled paid until tomorrow",
       {{"status", "Canceled "}, {"paid_until", isoIn(24h)}},
       "personal",
       std::nullopt,
       true,
       false},
      {"canceled paid until yesterday",
       {{"status", "Canceled "}, {"paid_until", isoIn(-24h)}},
       "personal",
       std::nullopt,
       false,
       false},
      {"can_restore false wins",
       {{"status", "canceled"}, {"paid_until", isoIn(24h)}, {"can_restore", false}},
       "personal",
       std::nullopt,
       false,
       false},
      {"forever without paid_until", {{"forever", true}}, "personal", std::nullopt, false, true},
      {"paid until 2100",
       {{"forever", false}, {"paid_until", "2100-01-01 00:00:00"}},
       "personal",
       std::nullopt,
       false,
       true},
      {"forever as text alone", {{"forever", "true"}}, "personal", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are const, so the id is added to a copy. It is sent as the number 7 and must come
    // out as the text "7".
    json o = c.item;
    o["id"] = 7;
    const auto item = ServiceHistoryItem::fromJson(o);
    EXPECT_EQ(item.id, "7");
    EXPECT_EQ(item.tier, c.tier);
    EXPECT_EQ(item.canDelete, c.canDelete);
    EXPECT_EQ(item.canRestore, c.canRestore);
    EXPECT_EQ(item.isForever(), c.forever);
  }
  EXPECT_EQ(ServiceHistoryItem::fromJson({{"status", "Canceled "}}).status, "canceled");
}

// Of the five entries three survive: the one with an empty date and the bare string are dropped.
// The rest are sorted by time, January, February, March, although they arrive as March, January,
// February and in three different date formats.
TEST_F(HistoryRecords, EventsComeOldestFirstWithoutThoseWithoutADate) {
  const auto item = ServiceHistoryItem::fromJson(
      {{"id", "1"},
       {"events", json::array({{{"at", "2026-03-01 10:00:00"}, {"kind", "Renewed"}},
                               {{"at", ""}, {"kind", "paid"}},
                               "not an object",
                               {{"at", "2026-01-01T10:00:00Z"}, {"kind", "created"}},
                               {{"at", "2026-02-01 10:00"}, {"kind", "x"}, {"reason", " "}}})}});
  // A fatal check, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(item.events.size(), 3u);
  EXPECT_EQ(item.events[0].kind, "created");
  EXPECT_EQ(item.events[1].kind, "x");
  // A reason of blanks alone counts as no reason.
  EXPECT_FALSE(item.events[1].reason);
  EXPECT_EQ(item.events[2].kind, "renewed");
}

// The item stays pending with id "9" in each row, so the order alone decides. Its service_id must
// equal the item's id and its invoice_id must not be empty.
TEST_F(HistoryRecords, APendingItemIsPayableOnlyWithItsOwnOrder) {
  struct Case {
    const char* name;
    // Held as raw json so that the last row can put a bare string where an object belongs; parsing
    // must get through it and leave the item not payable.
    json order;
    bool payable;
  };
  const Case cases[] = {
      {"its own order", {{"service_id", "9"}, {"invoice_id", "inv-1"}}, true},
      {"another service's", {{"service_id", "8"}, {"invoice_id", "inv-1"}}, false},
      {"no invoice", {{"service_id", "9"}, {"invoice_id", ""}}, false},
      {"not an object", "inv-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ServiceHistoryItem::fromJson(
                  {{"id", "9"}, {"status", "pending"}, {"pending_order", c.order}})
                  .payable(),
              c.payable);
  }
}

TEST_F(HistoryRecords, TheListAsAnArrayOrUnderServicesIsTheSame) {
  // Four elements give two items: the empty id and the number 42 are skipped without failing the
  // whole list, and the numeric id 2 becomes "2".
  const json list = json::array({{{"id", "1"}, {"status", "active"}},
                                 {{"id", ""}, {"status", "active"}},
                                 42,
                                 {{"id", 2}, {"status", "canceled"}}});
  // The second form is the object {"services": [...]}, since nlohmann json turns a braced list of
  // string-keyed pairs into an object.
  for (const json& data : {list, json{{"services", list}}}) {
    backend->on("GET", "/services/history?lang=ru", fakes::FakeResponse::success(data));
    const auto answer = await(ServiceHistoryApi::getServiceHistory(
        MyAPI::captureAccountRequestScope(), {}, std::string("ru")));
    ASSERT_TRUE(answer.isSuccess());
    ASSERT_EQ(answer.value()->size(), 2u);
    EXPECT_EQ((*answer.value())[0].id, "1");
    EXPECT_EQ((*answer.value())[1].id, "2");
  }
}

// A 201 fails even with a success body, and a 200 fails when its status is "error" or when
// services is not a list. The 500's own text "boom" does not replace the common key.
TEST_F(HistoryRecords, AnUnusableOrRefusedHistoryFails) {
  struct Case {
    const char* name;
    fakes::FakeResponse answer;
    const char* key;
  };
  const Case cases[] = {
      {"201", fakes::FakeResponse::json(201, {{"status", "success"}, {"data", json::array()}}),
       "service_history_error"},
      {"not success", fakes::FakeResponse::json(200, {{"status", "error"}}),
       "service_history_error"},
      {"no list", fakes::FakeResponse::success({{"services", 3}}), "service_history_error"},
      {"500", fakes::FakeResponse::refusal(500, "boom"), "service_history_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("GET", "/services/history", c.answer);
    const auto answer =
        await(ServiceHistoryApi::getServiceHistory(MyAPI::captureAccountRequestScope(), {}, {}));
    ASSERT_FALSE(answer.isSuccess());
    EXPECT_EQ(answer.message()->key, c.key);
  }
  // A refused refresh after a 401 carries the refusal's own message.
  refreshWorks = false;
  backend->on("GET", "/services/history", fakes::FakeResponse::refusal(401, "expired"));
  const auto refused =
      await(ServiceHistoryApi::getServiceHistory(MyAPI::captureAccountRequestScope(), {}, {}));
  ASSERT_FALSE(refused.isSuccess());
  EXPECT_EQ(refused.message()->display(), "refresh refused");
  // An answer for a caller that went away is superseded, untranslated.
  backend->on("GET", "/services/history", fakes::FakeResponse::success(json::array()));
  // The backend would answer with a valid empty list, so the failure comes from the callback
  // alone, which reports false.
  const auto gone = await(ServiceHistoryApi::getServiceHistory(
      MyAPI::captureAccountRequestScope(), [] { return std::optional<bool>(false); }, {}));
  EXPECT_EQ(gone.code(), std::optional<std::string>("account_superseded"));
  EXPECT_EQ(gone.message()->literal, "account_superseded");
}

TEST_F(HistoryRecords, RestoreSendsNoBodyAsksForJsonAndReportsTheRefusal) {
  backend->on("POST", "/services/15/restore", fakes::FakeResponse::success());
  const auto ok = await(
      ServiceHistoryApi::restoreCanceledService("15", MyAPI::captureAccountRequestScope(), {}));
  EXPECT_TRUE(ok.isSuccess());
  const auto sent = backend->requests("/services/15/restore");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(sent[0].header("Accept"), std::optional<std::string>("application/json"));

  // Registering the same route again replaces its reply, so this call meets the 409 and its text
  // reaches display() unchanged.
  backend->on("POST", "/services/15/restore", fakes::FakeResponse::refusal(409, "Too late"));
  const auto late = await(
      ServiceHistoryApi::restoreCanceledService("15", MyAPI::captureAccountRequestScope(), {}));
  EXPECT_EQ(late.message()->display(), "Too late");
  // A message of two blanks counts as none, so the general key is used instead.
  backend->on("POST", "/services/15/restore", fakes::FakeResponse::json(400, {{"message", "  "}}));
  const auto blank = await(
      ServiceHistoryApi::restoreCanceledService("15", MyAPI::captureAccountRequestScope(), {}));
  EXPECT_EQ(blank.message()->key, "unexpected_error");

  // A dot segment or no session sends nothing.
  const size_t dots = backend->requests().size();
  EXPECT_FALSE(await(ServiceHistoryApi::restoreCanceledService(
                         "..", MyAPI::captureAccountRequestScope(), {}))
                   .isSuccess());
  EXPECT_EQ(backend->requests().size(), dots);
  const size_t before = backend->requests().size();
  // The scope is captured while the token is still there, and the token is removed afterwards; the
  // call must notice the missing session itself and stop before sending.
  const auto scope = MyAPI::captureAccountRequestScope();
  MyAPI::_setAccessToken(std::nullopt);
  const auto signedOut = await(ServiceHistoryApi::restoreCanceledService("15", scope, {}));
  EXPECT_EQ(signedOut.message()->key, "session_expired_sign_in_again");
  EXPECT_EQ(backend->requests().size(), before);
}

TEST_F(HistoryRecords, TheCacheKeepsOneEntryPerRevisionOwnerAndLanguage) {
  // The cache is static state shared by the tests in this process, so it is emptied both before
  // and after.
  ServiceHistoryCache::resetForTest();
  const auto scope = MyAPI::captureAccountRequestScope();
  // The parts are joined with bars, revision first: revision 4 of owner "a" in Russian would be
  // "4|a|ru".
  EXPECT_EQ(ServiceHistoryCache::_keyOf(scope, std::string("ru")),
            std::to_string(scope.expectedAccountRevision()) + "|" + scope.owner() + "|ru");
  ServiceHistoryCache::write(scope, std::string("en"),
                             {ServiceHistoryItem::fromJson({{"id", "1"}})});
  ASSERT_TRUE(ServiceHistoryCache::read(scope, std::string("en")));
  // Another language answers nothing and keeps the entry.
  EXPECT_FALSE(ServiceHistoryCache::read(scope, std::string("ru")));
  ASSERT_TRUE(ServiceHistoryCache::read(scope, std::string("en")));
  EXPECT_EQ((*ServiceHistoryCache::read(scope, std::string("en")))->front().id, "1");
  // A new revision forgets it.
  MyAPI::_raiseAccountRevision();
  // Captured after the raise, because a scope keeps the revision it was made with.
  const auto next = MyAPI::captureAccountRequestScope();
  EXPECT_FALSE(ServiceHistoryCache::read(next, std::string("en")));
  // An empty history is a stored answer too: the read below must find an entry rather than report
  // a miss.
  ServiceHistoryCache::write(next, std::string("en"), {});
  EXPECT_TRUE(ServiceHistoryCache::read(next, std::string("en")));
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(ServiceHistoryCache::read(MyAPI::captureAccountRequestScope(), std::string("en")));
  ServiceHistoryCache::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
