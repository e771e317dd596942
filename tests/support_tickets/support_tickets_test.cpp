// The support desk's client: the outcome tables of the four requests, the fields of a sent
// answer, ticket and reply parsing with the derived status and thread, and the pure helpers.
#include "services/support_tickets.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// The smallest usable ticket. It has no dates, hours or created flag, so a test adds just the
// field it is about.
nlohmann::json ticketJson(const std::string& number = "S00012345") {
  return {{"number", number}, {"state", "open"}, {"category", "billing"}};
}

FakeResponse ticketAnswer(nlohmann::json ticket, int status = 201, nlohmann::json extra = {}) {
  nlohmann::json data = {{"ticket", std::move(ticket)}};
  // The default extra is JSON null, and update() throws on anything but an object, so it is
  // skipped then. Extra fields land beside the ticket in the data, not inside it.
  if (extra.is_object()) data.update(extra);
  return FakeResponse::success(data, status);
}

// Takes only text that parses as a date, since the result is used unchecked.
SupportTime at(const char* iso) { return parseLenientDate(iso)->time; }

class SupportTickets_ : public SupportTest {
 protected:
  SupportSendResult sendOne() {
    // The spaces around the message are deliberate: the test of the sent body expects them to be
    // trimmed.
    return await(SupportTickets::send(SupportCategory::billing, " card declined ", "rid-1",
                                      SupportSource::appSupport));
  }
};

// A list counts only with the expected status and a tickets array, so 201 or a missing array
// fails. A 404 means unavailable when it has no error code or a null one; with a code the desk
// itself has answered, and the outcome is failed. 405, 501 and 503 are unavailable, but 500 is
// failed.
TEST_F(SupportTickets_, TheListOutcomeTable) {
  struct Case {
    FakeResponse answer;
    SupportOutcome outcome;
  };
  const std::vector<Case> cases = {
      {FakeResponse::success({{"tickets", nlohmann::json::array()}}), SupportOutcome::sent},
      {FakeResponse::success({{"tickets", nlohmann::json::array()}}, 201), SupportOutcome::failed},
      {FakeResponse::success({{"other", 1}}), SupportOutcome::failed},
      {FakeResponse::text(404, ""), SupportOutcome::unavailable},
      {FakeResponse::json(404, {{"status", "error"}}), SupportOutcome::unavailable},
      {FakeResponse::refusal(404, "no", "support_disabled"), SupportOutcome::failed},
      {FakeResponse::json(404, {{"error_code", nullptr}}), SupportOutcome::unavailable},
      {FakeResponse::text(405, ""), SupportOutcome::unavailable},
      {FakeResponse::text(501, ""), SupportOutcome::unavailable},
      {FakeResponse::text(503, ""), SupportOutcome::unavailable},
      {FakeResponse::text(500, ""), SupportOutcome::failed},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each round replaces the answer of the round before, and the index in the message tells which
    // row broke.
    backend->on("GET", "/support/tickets", cases[i].answer);
    const SupportListResult r = await(SupportTickets::list());
    EXPECT_EQ(r.outcome, cases[i].outcome) << "case " << i;
  }
}

TEST_F(SupportTickets_, AListIsNewestFirstWithUndatedLastAndSkipsBadEntries) {
  auto older = ticketJson("S000001");
  older["created_at"] = "2024-05-01T10:00:00Z";
  auto newer = ticketJson("S000002");
  // Written without seconds, zone or the letter T: the looser form must parse too, or this ticket
  // would sort as undated.
  newer["created_at"] = "2024-06-01 10:00";
  auto undated = ticketJson("S000003");
  // Five entries go in, out of order, and three come out. The blank number and the missing number
  // are dropped without failing the whole list, and the rest is sorted as S000002, S000001, then
  // S000003, which has no date.
  backend->on(
      "GET", "/support/tickets",
      FakeResponse::success(
          {{"tickets", nlohmann::json::array(
                           {undated, older, {{"number", "   "}}, {{"state", "open"}}, newer})}}));
  const SupportListResult r = await(SupportTickets::list());
  ASSERT_EQ(r.outcome, SupportOutcome::sent);
  ASSERT_EQ(r.tickets.size(), 3u);
  EXPECT_EQ(r.tickets[0].number, "S000002");
  EXPECT_EQ(r.tickets[1].number, "S000001");
  EXPECT_EQ(r.tickets[2].number, "S000003");
}

TEST_F(SupportTickets_, TheFieldsOfASentAnswer) {
  struct Case {
    nlohmann::json sla;
    int64_t hours;
  };
  // Only a positive number is taken, as 48 is. Zero, -3, a string and a missing field all fall
  // back to 24 hours; the null row stands for the missing field, which is left out below.
  for (const Case& c : std::vector<Case>{{0, 24}, {-3, 24}, {"24", 24}, {nullptr, 24}, {48, 48}}) {
    auto t = ticketJson();
    if (!c.sla.is_null()) t["sla_hours"] = c.sla;
    backend->on("POST", "/support/tickets", ticketAnswer(t));
    EXPECT_EQ(sendOne().slaHours, c.hours) << c.sla.dump();
  }
  struct Created {
    bool present;
    nlohmann::json value;
    bool created;
  };
  // Only a real JSON false means that the ticket was not created. A missing field, null and the
  // string "false" all read as true.
  for (const Created& c : std::vector<Created>{{false, nullptr, true},
                                               {true, nullptr, true},
                                               {true, "false", true},
                                               {true, false, false}}) {
    auto t = ticketJson();
    if (c.present) t["created"] = c.value;
    backend->on("POST", "/support/tickets", ticketAnswer(t));
    EXPECT_EQ(sendOne().created, c.created) << c.value.dump();
  }
  // A send falls back to the second e-mail key; a reply reads only the first.
  backend->on(
      "POST", "/support/tickets",
      ticketAnswer(ticketJson(), 201, {{"email_masked", "a***@x.org"}, {"reopened", true}}));
  const SupportSendResult s = sendOne();
  EXPECT_EQ(s.outcome, SupportOutcome::sent);
  EXPECT_EQ(s.email, "a***@x.org");
  EXPECT_FALSE(s.reopened);
  backend->on(
      "POST", "/support/tickets/S00012345/reply",
      ticketAnswer(ticketJson(), 200, {{"email_masked", "a***@x.org"}, {"reopened", true}}));
  const SupportSendResult r = await(SupportTickets::reply("thanks", "S00012345", "rid-2"));
  EXPECT_EQ(r.outcome, SupportOutcome::sent);
  EXPECT_EQ(r.email, "");
  EXPECT_TRUE(r.reopened);
}

TEST_F(SupportTickets_, SendOutcomesAndTheBodyItCarries) {
  backend->on("POST", "/support/tickets", FakeResponse::refusal(429, "slow down"));
  EXPECT_EQ(sendOne().outcome, SupportOutcome::rateLimited);
  backend->on("POST", "/support/tickets", FakeResponse::text(404, ""));
  EXPECT_EQ(sendOne().outcome, SupportOutcome::unavailable);
  backend->on("POST", "/support/tickets", FakeResponse::refusal(404, "gone", "no_such_route"));
  EXPECT_EQ(sendOne().outcome, SupportOutcome::failed);
  // The status is a success, but without a usable number there is no ticket to show or reply to,
  // so the outcome is failed.
  backend->on("POST", "/support/tickets", ticketAnswer({{"number", "  "}}));
  EXPECT_EQ(sendOne().outcome, SupportOutcome::failed);

  // The four sends carry the same body, so looking at the last one is enough.
  const auto body = backend->requests("POST", "/support/tickets").back().json();
  EXPECT_EQ(body["request_id"], "rid-1");
  EXPECT_EQ(body["source"], "app_support");
  EXPECT_EQ(body["category"], "billing");
  EXPECT_EQ(body["message"], "card declined");
  EXPECT_EQ(body["client"]["platform"], "linux");
  EXPECT_EQ(body["client"]["channel"], "direct");
}

TEST_F(SupportTickets_, MalformedNumbersSendNothingAndResolveOutcomes) {
  // The first number has a lower-case letter and the second only five digits. Both are turned down
  // before any request is made, which the count of 0 confirms.
  EXPECT_EQ(await(SupportTickets::reply("hello", "s123456", "r")).outcome, SupportOutcome::failed);
  EXPECT_EQ(await(SupportTickets::resolve("S12345", SupportSource::appSupport)),
            SupportResolveOutcome::failed);
  EXPECT_EQ(backend->requestCount(), 0u);
  // A valid number is a capital S and 6 to 12 digits: six and twelve pass, while thirteen digits
  // or a trailing letter do not.
  EXPECT_TRUE(SupportTickets::validNumber("S123456"));
  EXPECT_TRUE(SupportTickets::validNumber("S123456789012"));
  EXPECT_FALSE(SupportTickets::validNumber("S1234567890123"));
  EXPECT_FALSE(SupportTickets::validNumber("S12345a"));

  const char* path = "/support/tickets/S00012345/resolve";
  struct Case {
    FakeResponse answer;
    SupportResolveOutcome outcome;
  };
  auto closed = ticketJson();
  closed["state"] = "closed";
  // Resolved needs both status 200 and a ticket that comes back closed, so an open ticket or a 201
  // fails. A 409 is busy only with the code support_ticket_busy. There is no rate limit outcome
  // here, so 429 is a plain failure.
  const std::vector<Case> cases = {
      {FakeResponse::refusal(409, "busy", "support_ticket_busy"), SupportResolveOutcome::busy},
      {FakeResponse::refusal(409, "other", "conflict"), SupportResolveOutcome::failed},
      {FakeResponse::success({{"ticket", closed}}), SupportResolveOutcome::resolved},
      {FakeResponse::success({{"ticket", ticketJson()}}), SupportResolveOutcome::failed},
      {FakeResponse::success({{"ticket", closed}}, 201), SupportResolveOutcome::failed},
      {FakeResponse::refusal(429, "slow"), SupportResolveOutcome::failed},
      {FakeResponse::text(503, ""), SupportResolveOutcome::unavailable},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    backend->on("POST", path, cases[i].answer);
    EXPECT_EQ(await(SupportTickets::resolve("S00012345", SupportSource::appOskel)),
              cases[i].outcome)
        << "case " << i;
  }
  EXPECT_EQ(backend->requests("POST", path).back().json()["source"], "app_oskel");
}

TEST_F(SupportTickets_, AnAccountChangeWhileWaitingDropsTheAnswer) {
  // The answer is held for 200 ms, which leaves time to change the account while the request is
  // under way.
  backend->on("GET", "/support/tickets",
              FakeResponse::success({{"tickets", nlohmann::json::array({ticketJson()})}})
                  .after(std::chrono::milliseconds(200)));
  Task<SupportListResult> listing = SupportTickets::list();
  // The client sends its request from the main loop, so the loop is turned by hand while waiting.
  // Switching accounts before the request had arrived would test a different case.
  ASSERT_TRUE(backend->waitForRequests("/support/tickets", 1, fakes::kDefaultWait,
                                       [&] { g_main_context_iteration(nullptr, FALSE); }));
  signIn("acc-2");
  // The answer itself is a valid list, but it belongs to acc-1 and must not be shown to acc-2.
  EXPECT_EQ(await(listing).outcome, SupportOutcome::failed);
}

TEST(SupportTicketRecords, MessagesRepliesAndTheirDrops) {
  const auto t =
      SupportTicket::fromJson({{"number", " S000777 "},
                               {"state", " open "},
                               {"messages",
                                {{{"text", 42}, {"created_at", "2024-01-01T08:00:00Z"}},
                                 {{"text", "   "}},
                                 {{"text", " first "}, {"created_at", "2024-01-01T09:00:00Z"}}}},
                               {"replies",
                                {{{"id", "17"}, {"text", ""}, {"has_attachment", true}},
                                 {{"id", "x"}, {"text", "hi"}},
                                 {{"id", 5}, {"text", " "}}}},
                               {"previous_number", 12}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->number, "S000777");
  EXPECT_TRUE(t->isOpen());
  ASSERT_EQ(t->messageTexts, std::vector<std::string>{"first"});
  ASSERT_EQ(t->messageTimes.size(), 1u);
  EXPECT_EQ(t->messageTimes[0], at("2024-01-01T09:00:00Z"));
  ASSERT_EQ(t->replies.size(), 2u);
  EXPECT_EQ(t->replies[0].id, 17);
  EXPECT_TRUE(t->replies[0].hasAttachment);
  EXPECT_EQ(t->replies[1].id, 0);
  EXPECT_EQ(t->previousNumber, "");
}

TEST(SupportTicketRecords, TheDerivedStatus) {
  const auto make = [](nlohmann::json extra) {
    nlohmann::json v = {{"number", "S000001"}, {"state", "open"}};
    v.update(extra);
    return *SupportTicket::fromJson(v);
  };
  const nlohmann::json reply10 = {
      {{"id", 1}, {"text", "ok"}, {"created_at", "2024-01-01T10:00:00Z"}}};
  EXPECT_EQ(make({{"status", "answered"}}).status(), SupportTicketStatus::answered);
  // "Answered" with a capital is not a known status, so the times decide. Reply and message are
  // both at 10:00, and a tie counts as answered.
  EXPECT_EQ(make({{"status", "Answered"},
                  {"replies", reply10},
                  {"messages", {{{"text", "a"}, {"created_at", "2024-01-01T10:00:00Z"}}}}})
                .status(),
            SupportTicketStatus::answered);
  // The customer wrote at 10:01, a minute after the reply, so the ticket waits for support again.
  EXPECT_EQ(make({{"status", "Answered"},
                  {"replies", reply10},
                  {"messages", {{{"text", "a"}, {"created_at", "2024-01-01T10:01:00Z"}}}}})
                .status(),
            SupportTicketStatus::waitingSupport);
  EXPECT_EQ(make(nlohmann::json::object()).status(), SupportTicketStatus::waitingSupport);
  EXPECT_EQ(make({{"state", "closed"}, {"closed_reason", "resolved"}}).status(),
            SupportTicketStatus::resolved);
  EXPECT_EQ(make({{"state", "closed"}, {"closed_reason", "spam"}}).status(),
            SupportTicketStatus::closed);
}

// Messages and replies are stored in separate lists, and thread() merges them by date: the 10:00
// reply lands between the messages of 9:00 and 11:00. Joining the lists end to end would put it
// last.
TEST(SupportTicketRecords, AThreadInterleavesByTime) {
  const auto t = SupportTicket::fromJson(
      {{"number", "S000001"},
       {"messages",
        {{{"text", "nine"}, {"created_at", "2024-01-01T09:00:00Z"}},
         {{"text", "eleven"}, {"created_at", "2024-01-01T11:00:00Z"}}}},
       {"replies", {{{"id", 1}, {"text", "ten"}, {"created_at", "2024-01-01T10:00:00Z"}}}}});
  const auto thread = t->thread();
  ASSERT_EQ(thread.size(), 3u);
  EXPECT_EQ(thread[0].text, "nine");
  EXPECT_EQ(thread[1].text, "ten");
  EXPECT_TRUE(thread[1].fromSupport);
  EXPECT_EQ(thread[2].text, "eleven");
}

TEST(SupportTicketHelpers, ClientFieldsFallbackTextPayloadsAndRequestIds) {
  // The version is split at the plus sign: 2.3.1 is the app version and 45 the build. An empty
  // version leaves out both fields instead of sending blanks. The dumped text is compared, so the
  // order of the fields counts too.
  EXPECT_EQ(SupportTickets::clientFields(std::string("2.3.1+45"), std::string("linux")).dump(),
            R"({"platform":"linux","app_version":"2.3.1","build":"45","channel":"direct"})");
  EXPECT_EQ(SupportTickets::clientFields(std::string(""), std::string("linux")).dump(),
            R"({"platform":"linux","channel":"direct"})");
  EXPECT_EQ(SupportTickets::clientFields(std::string("2.3.1"), std::string("appstore"))["channel"],
            "app_store");

  // The message is trimmed, and an empty version leaves no double space after the name. An empty
  // platform leaves a single linux in the brackets.
  EXPECT_EQ(SupportTickets::fallbackText("Billing", " card declined ", "2.3.1+45", "linux"),
            "Billing: card declined\n\nQuelvoVPN 2.3.1+45 (linux, linux)");
  EXPECT_EQ(SupportTickets::fallbackText("Other", "x", "", "linux"),
            "Other: x\n\nQuelvoVPN (linux, linux)");
  EXPECT_EQ(SupportTickets::fallbackText("Other", "x", "", ""), "Other: x\n\nQuelvoVPN (linux)");

  // Spaces around the number are dropped, but the prefix must match and the rest must be a valid
  // number, so 123456 without its S gives nothing.
  EXPECT_EQ(SupportTickets::ticketFromPayload(std::string("support_ticket: S00123456 ")),
            "S00123456");
  EXPECT_FALSE(SupportTickets::ticketFromPayload(std::string("support_ticket:123456")));
  EXPECT_FALSE(SupportTickets::ticketFromPayload(std::string("ticket:S00123456")));
  EXPECT_FALSE(SupportTickets::ticketFromPayload(std::nullopt));

  const std::string a = SupportTickets::newRequestId(), b = SupportTickets::newRequestId();
  // The layout of a version 4 UUID: 36 characters with hyphens at 8, 13, 18 and 23, the version
  // digit 4 at index 14, and one of 8, 9, a or b at index 19.
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
}

}  // namespace
}  // namespace quelvo::testing
