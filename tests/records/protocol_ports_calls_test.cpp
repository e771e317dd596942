// A service's ports and masking parameters against the fake backend: the path, the headers, the
// reply mapping, the refusals' texts and one repeat after a refreshed 401.
#include <nlohmann/json.hpp>

#include "account_calls_fixture.h"
#include "features/protocol_ports/protocol_ports_strings.h"
#include "services/my_api/protocol_ports_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// The doubled braces make one-element arrays around an object: one vless entry holding one slot,
// 8443 over tcp.
const json kPortsData = {
    {"protocols", {{{"protocol", "vless"}, {"slots", {{{"port", 8443}, {"protos", {"tcp"}}}}}}}},
    {"applying", true}};

using ProtocolPortsCallsTest = AccountCallsTest;

TEST_F(ProtocolPortsCallsTest, RequestsCarryTheEncodedIdAndHeaders) {
  backend->on("GET", "/services/{id}/protocol-ports", FakeResponse::success(kPortsData));
  backend->on("PUT", "/services/{id}/protocol-ports", FakeResponse::success(kPortsData));
  // The id holds a slash and a space on purpose. Unescaped, the slash would split it into two path
  // segments, so it has to arrive as a%2Fb%20c.
  const auto got = await(ProtocolPortsApi::getProtocolPorts("a/b c"));
  ASSERT_TRUE(got.isSuccess());
  EXPECT_TRUE(got.value()->applying);
  EXPECT_EQ(got.value()->plan.of(ProtocolKind::vless).slots[0].port, 8443);
  // A key joins the protocol's wire name and the slot's index, so vless:0 is the first vless slot.
  const auto put = await(ProtocolPortsApi::updateProtocolPorts("a/b c", {{"vless:0", 9443}}));
  ASSERT_TRUE(put.isSuccess());

  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rawPath, "/api/services/a%2Fb%20c/protocol-ports");
  EXPECT_EQ(sent[0].header("X-Quelvo-Capabilities"), "kestrix_extra_port");
  EXPECT_EQ(sent[0].bearer(), kTokenA);
  EXPECT_EQ(sent[1].json(), (json{{"ports", {{"vless:0", 9443}}}}));
  EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[1].bearer(), kTokenA);

  const auto empty = await(ProtocolPortsApi::getProtocolPorts(""));
  EXPECT_EQ(empty.message()->literal, "service_id is required");
  // Still two requests: an empty id is refused before anything is sent.
  EXPECT_EQ(backend->requests().size(), 2u);
}

TEST_F(ProtocolPortsCallsTest, RefusalsReadAsTheirTexts) {
  // A row gives either bodyKey with its args or, when the reply's own message is shown, literal.
  // Rows that leave literal out get an empty one.
  struct Row {
    const char* name;
    FakeResponse reply;
    std::optional<std::string> code;
    bool soft;
    std::string title;
    std::string bodyKey;  // empty: the reply's own message, `literal`
    UserText::Args args;
    std::string literal;
  };
  // The slot in the way is named quelvo:1; the text shows the protocol as Quelvo and drops the
  // index.
  const json conflict = {{"status", "error"},
                         {"message", "taken"},
                         {"error_code", "port_conflict"},
                         {"details", {{"key", "vless:0"}, {"other", "quelvo:1"}}}};
  // Without the other slot the conflict sentence can't be filled in, so the body falls back to the
  // backend's message, "taken".
  json lone = conflict;
  lone["details"].erase("other");
  const json reserved = {{"status", "error"},
                         {"error_code", "port_reserved"},
                         {"details", {{"key", "vless:0"}, {"service", "wireguard"}}}};
  // The code comes from the reply or, for a 409 with an empty body, is filled in as
  // operation_running. A 200 whose status is error fails with no code. Where a text takes args,
  // name, other and service are all present, with an empty string for what the reply lacks.
  const Row rows[] = {
      {"409 empty",
       FakeResponse::text(409, ""),
       "operation_running",
       true,
       "ports_err_busy_title",
       "ports_err_operation_running",
       {}},
      {"503 coded",
       FakeResponse::refusal(503, "later", "protocol_ports_unavailable"),
       "protocol_ports_unavailable",
       true,
       "ports_unavailable_title",
       "ports_unavailable",
       {}},
      {"conflict",
       FakeResponse::json(409, conflict),
       "port_conflict",
       false,
       "ports_err_title",
       "ports_err_conflict",
       {{"name", "VLESS"}, {"other", "Quelvo"}, {"service", ""}}},
      {"conflict without other",
       FakeResponse::json(409, lone),
       "port_conflict",
       false,
       "ports_err_title",
       "",
       {},
       "taken"},
      {"reserved",
       FakeResponse::json(400, reserved),
       "port_reserved",
       false,
       "ports_err_title",
       "ports_err_reserved_service",
       {{"name", "VLESS"}, {"other", ""}, {"service", "WireGuard"}}},
      {"200 not success",
       FakeResponse::json(200, {{"status", "error"}, {"message", "no"}}),
       std::nullopt,
       false,
       "ports_err_title",
       "",
       {},
       "no"},
  };
  for (const auto& row : rows) {
    backend->on("PUT", "/services/7/protocol-ports", row.reply);
    // No moves are passed, since just the reply matters; the request goes out even with an empty
    // map.
    const auto result = await(ProtocolPortsApi::updateProtocolPorts("7", {}));
    ASSERT_FALSE(result.isSuccess()) << row.name;
    EXPECT_EQ(result.code(), row.code) << row.name;
    const auto text = protocolPortsFailureText(result);
    EXPECT_EQ(text.soft, row.soft) << row.name;
    EXPECT_EQ(text.title.key, row.title) << row.name;
    if (row.bodyKey.empty()) {
      EXPECT_EQ(text.body.literal, row.literal) << row.name;
      EXPECT_FALSE(text.body.isKey()) << row.name;
    } else {
      EXPECT_EQ(text.body.key, row.bodyKey) << row.name;
      EXPECT_EQ(text.body.args, row.args) << row.name;
    }
  }
}

TEST_F(ProtocolPortsCallsTest, A401IsRefreshedOnce) {
  int calls = 0;
  // Answers by token and not by call number, so a success proves that the repeat carried token B.
  // Sending token A again would have met a second 401.
  backend->on("GET", "/services/7/protocol-ports", [&](const FakeRequest& r) {
    ++calls;
    if (r.bearer() == kTokenB) return FakeResponse::success(kPortsData);
    return FakeResponse::refusal(401, "expired");
  });
  const auto first = await(ProtocolPortsApi::getProtocolPorts("7"));
  // gtest evaluates the streamed part just when the check fails, so message() isn't dereferenced
  // on a success.
  EXPECT_TRUE(first.isSuccess()) << first.message()->describe();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(calls, 2);

  // A refused refresh ends with its message; a second 401 is not refreshed again.
  MyAPI::_setAccessToken(kTokenA);
  refreshWorks = false;
  backend->on("GET", "/services/7/quelvo-awg-params", FakeResponse::refusal(401, "expired"));
  const auto refusedAgain = await(ProtocolPortsApi::getQuelvoAWGParams("7"));
  EXPECT_EQ(refusedAgain.message()->literal, "refresh refused");
  refreshWorks = true;
  const auto twice = await(ProtocolPortsApi::getQuelvoAWGParams("7"));
  // After the second 401 the backend's own text is kept, unlike in the catalogue fetch, which
  // shows a translated one.
  EXPECT_EQ(twice.message()->literal, "expired");
  // One request from the call whose refresh was refused, plus a first try and a repeat from the
  // next call: 1 + 2 = 3.
  EXPECT_EQ(backend->requests("/services/7/quelvo-awg-params").size(), 3u);
}

TEST_F(ProtocolPortsCallsTest, MaskingParametersReplies) {
  backend->on("GET", "/services/{id}/quelvo-awg-params",
              FakeResponse::success({{"jc", 7.9}, {"quelvo_awg_applying", true}}));
  const auto got = await(ProtocolPortsApi::getQuelvoAWGParams("a/b"));
  ASSERT_TRUE(got.isSuccess());
  // 7.9 is cut to 7, not rounded to 8.
  EXPECT_EQ(got.value()->jc, 7);
  EXPECT_TRUE(got.value()->quelvoAwgApplying);
  EXPECT_EQ(backend->requests()[0].rawPath, "/api/services/a%2Fb/quelvo-awg-params");

  backend->on("GET", "/services/8/quelvo-awg-params",
              FakeResponse::success({{"quelvo_awg_active", "yes"}}));
  // The {id} reply above also matches this path and would succeed, so the failure depends on the
  // later, exact one being picked.
  const auto badFlag = await(ProtocolPortsApi::getQuelvoAWGParams("8"));
  ASSERT_FALSE(badFlag.isSuccess());
  EXPECT_NE(badFlag.message()->literal.find("quelvo_awg_active"), std::string::npos);

  // One reply serves both methods to show how they differ: the update turns the error code into a
  // localized key and leaves code() empty, while the read shows the message as sent.
  const auto refusal = FakeResponse::json(
      200, {{"status", "error"}, {"message", "bad jc"}, {"error_code", "jc_out_of_range"}});
  backend->on("PUT", "/services/9/quelvo-awg-params", refusal);
  backend->on("GET", "/services/9/quelvo-awg-params", refusal);
  const auto put = await(ProtocolPortsApi::updateQuelvoAWGParams("9", QuelvoAWGParams{}));
  EXPECT_EQ(put.message()->key, "quelvo_awg_error_jc_out_of_range");
  EXPECT_FALSE(put.code());
  EXPECT_EQ(await(ProtocolPortsApi::getQuelvoAWGParams("9")).message()->literal, "bad jc");
  const auto sent = backend->requests("PUT", "/services/9/quelvo-awg-params");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), QuelvoAWGParams{}.toJson());
  EXPECT_EQ(sent[0].header("X-Quelvo-Capabilities"), "kestrix_extra_port");

  // The same mapping holds when the refusal comes with an error status and not inside a 200.
  backend->on("PUT", "/services/9/quelvo-awg-params",
              FakeResponse::refusal(422, "refused", "header_magic_collision"));
  EXPECT_EQ(await(ProtocolPortsApi::updateQuelvoAWGParams("9", QuelvoAWGParams{})).message()->key,
            "quelvo_awg_error_header_magic_collision");
}

}  // namespace
}  // namespace quelvo::testing
