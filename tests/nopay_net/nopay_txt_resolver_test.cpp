#include <gtest/gtest.h>

#include <functional>

#include "features/nopay/doors/nopay_door_txt_resolver.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Answers each resolver URL after a delay on the fake clock, or fails it.
class ScriptedSender : public NopayHttpSender {
 public:
  struct Script {
    milliseconds delay{0};
    std::optional<NopayHttpResponse> response;  // none: the ask fails
  };
  std::map<std::string, Script> scripts;
  std::vector<NopayHttpRequest> sent;

  Task<NopayHttpResponse> send(NopayHttpRequest request) override {
    sent.push_back(request);
    const Script script = scripts[request.baseUrl];
    Task<void> waiting = sleep(script.delay);
    co_await waiting;
    if (!script.response) throw NopayTransportException(NopayTransportKind::refused);
    co_return *script.response;
  }
};

NopayHttpResponse answer(int status, const char* body) {
  NopayHttpResponse r;
  r.status = status;
  r.body = nopayDecodeBody(body);
  return r;
}

const std::vector<std::string> kResolvers = {"https://r1/resolve", "https://r2/dns-query",
                                             "https://r3/resolve", "https://r4/dns-query"};

TEST(NopayDoorTxtResolver, ParseAnswer) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> text;
  } cases[] = {
      {200,
       R"({"Status": 0, "Answer": [{"type": 16, "data": " \"h1.qvdoor.com, h2.qvdoor.com\" "}]})",
       "\"h1.qvdoor.com, h2.qvdoor.com\""},
      {200, R"({"Status": 0, "Answer": [{"type": 16, "data": "a"}, {"type": 1, "data": "1.2.3.4"},
        {"type": 16, "data": "b"}, 7, {"type": 16, "data": 5}]})",
       "a,b"},
      {200, R"({"Status": 2, "Answer": [{"type": 16, "data": "a"}]})", std::nullopt},
      {200, R"({"Status": 0, "Answer": [{"type": 1, "data": "1.2.3.4"}]})", std::nullopt},
      {200, R"({"Status": 0, "Answer": {}})", std::nullopt},
      // Numbers must be whole, not cut down to one.
      {200, R"({"Status": 0.5, "Answer": [{"type": 16, "data": "a"}]})", std::nullopt},
      {200, R"({"Status": "0", "Answer": [{"type": 16, "data": "a"}]})", std::nullopt},
      {200, R"({"Answer": [{"type": 16, "data": "a"}]})", std::nullopt},
      {200,
       R"({"Status": 0, "Answer": [{"type": 16.9, "data": "a"}, {"type": 16.0, "data": "b"}]})",
       "b"},
      {503, R"({"Status": 0, "Answer": [{"type": 16, "data": "a"}]})", std::nullopt},
      {200, "<html>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NopayDoorTxtResolver::parseAnswer(answer(c.status, c.body)), c.text) << c.body;
  }
}

TEST(NopayDoorTxtResolver, AsksAllAtOnceAndTheFirstTextWins) {
  ScopedFakeScheduler clock;
  auto sender = std::make_shared<ScriptedSender>();
  sender->scripts["https://r1/resolve"] = {milliseconds(100), std::nullopt};
  sender->scripts["https://r2/dns-query"] = {milliseconds(300), std::nullopt};
  sender->scripts["https://r3/resolve"] = {
      milliseconds(200), answer(200, R"({"Status": 0, "Answer": [{"type": 16, "data": "x"}]})")};
  sender->scripts["https://r4/dns-query"] = {
      milliseconds(250), answer(200, R"({"Status": 0, "Answer": [{"type": 16, "data": "y"}]})")};
  NopayDoorTxtResolver resolver(sender, "_doors.qvdoor.com", kResolvers);
  Task<std::optional<std::string>> looking = resolver.lookup();
  ASSERT_EQ(sender->sent.size(), 4u);
  EXPECT_EQ(sender->sent[0].uri(), "https://r1/resolve?name=_doors.qvdoor.com&type=TXT");
  EXPECT_EQ(sender->sent[0].headers.at("Accept"), "application/dns-json");
  EXPECT_EQ(sender->sent[0].timeout, milliseconds(4000));
  clock.advance(milliseconds(200));
  ASSERT_TRUE(looking.done());
  EXPECT_EQ(looking.get(), "x");
  clock.advance(milliseconds(200));
}

TEST(NopayDoorTxtResolver, NoTextWhenEveryResolverFails) {
  ScopedFakeScheduler clock;
  auto sender = std::make_shared<ScriptedSender>();
  for (const auto& r : kResolvers) sender->scripts[r] = {milliseconds(50), std::nullopt};
  NopayDoorTxtResolver resolver(sender, "_doors.qvdoor.com", kResolvers);
  Task<std::optional<std::string>> looking = resolver.lookup();
  clock.advance(milliseconds(49));
  EXPECT_FALSE(looking.done());
  clock.advance(milliseconds(1));
  ASSERT_TRUE(looking.done());
  EXPECT_EQ(looking.get(), std::nullopt);
}

TEST(NopayHttp, RequestsAndAnswers) {
  NopayHttpRequest r;
  r.baseUrl = "https://api.example.org/api?x=1";
  r.path = "/nopay/status";
  EXPECT_EQ(r.uri(), "https://api.example.org/api/nopay/status?x=1");
  r.query = {{"a b", "c&d"}};
  EXPECT_EQ(r.uri(), "https://api.example.org/api/nopay/status?a%20b=c%26d");

  EXPECT_EQ(nopayResponseHeaders({{"Retry-After", "7"}, {"X-A", "1"}, {"x-a", "2"}}),
            (NopayHeaders{{"retry-after", "7"}, {"x-a", "1, 2"}}));
  const auto envelope = answer(200, R"({"status": "success", "data": {"k": 1}})");
  EXPECT_TRUE(envelope.isSuccessEnvelope());
  EXPECT_EQ(envelope.data(), json({{"k", 1}}));
  EXPECT_FALSE(answer(201, R"({"status": "error"})").isSuccessEnvelope());
  EXPECT_FALSE(answer(500, R"({"status": "success"})").isSuccessEnvelope());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(answer(500, "").body));
  EXPECT_EQ(*answer(502, "Bad gateway").text(), "Bad gateway");
  EXPECT_EQ(*answer(200, "[1]").json(), json({1}));
}

}  // namespace
}  // namespace quelvo
