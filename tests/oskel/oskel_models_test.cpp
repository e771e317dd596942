// The assistant's records: which messages and actions this client takes, the failure keys, the
// request id and the parameter readers.
#include "features/oskel/oskel_models.h"

#include <gtest/gtest.h>

#include <regex>

#include "services/oskel_local_failure.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Feeds hand-built JSON to the assistant's record readers and checks what is kept, left out or
// thrown. Two builders give a valid action and a valid message, and the cases then spoil one thing
// at a time. An action this client cannot take is dropped and its message survives, while missing
// parameters or a mistyped result fail the whole message. The remaining tests cover expiry,
// failure keys, request ids, the parameter readers and the codes found in local failure texts.
json oskelTestAction(const std::string& kind, bool confirm, json parameters) {
  return {{"id", "a-" + kind},
          {"kind", kind},
          {"title", "T"},
          {"description", "D"},
          {"status", "pending"},
          {"requires_confirmation", confirm},
          {"parameters", std::move(parameters)},
          {"expires_at", "2030-01-01 10:00:00Z"}};
}

// The actions value goes in unchanged, so a test can also pass null or an object where a list
// belongs.
json oskelTestMessage(json actions) {
  return {{"id", "m1"}, {"role", "assistant"}, {"text", "hi"}, {"actions", std::move(actions)}};
}

TEST(OskelRecords, ActionsTakenOrLeftOut) {
  json noParameters = oskelTestAction("app_vpn_connect", false, json::object());
  // Absent parameters are not the same as empty ones: the connect action with an empty object is
  // kept, but without the field the message throws.
  noParameters.erase("parameters");
  json badDate = oskelTestAction("app_vpn_connect", false, json::object());
  // An unreadable date costs only the action, not the message.
  badDate["expires_at"] = "next tuesday";
  json badResult = oskelTestAction("app_vpn_connect", false, json::object());
  badResult["result"] = "done";
  struct Case {
    const char* name;
    json action;
    bool kept;
    // When this is set the row expects a throw, and kept is not looked at.
    bool messageFails = false;
  } cases[] = {
      {"order without confirmation", oskelTestAction("order_create", false, json::object()), false},
      {"order with confirmation", oskelTestAction("order_create", true, json::object()), true},
      {"connect without confirmation", oskelTestAction("app_vpn_connect", false, json::object()),
       true},
      {"screen split_tunneling",
       oskelTestAction("app_open_screen", false, {{"screen", "split_tunneling"}}), true},
      {"screen wallet", oskelTestAction("app_open_screen", false, {{"screen", "wallet"}}), false},
      {"member name", oskelTestAction("app_set_protocol", false, {{"protocol", " vlessXhttp "}}),
       true},
      {"wire name", oskelTestAction("app_set_protocol", false, {{"protocol", "wireguard"}}), true},
      {"unknown protocol",
       oskelTestAction("app_set_protocol", false, {{"protocol", "carrier pigeon"}}), false},
      {"unknown kind", oskelTestAction("wallet_topup", true, json::object()), false},
      {"bad date", badDate, false},
      {"no parameters", noParameters, false, true},
      {"result not an object", badResult, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bare 7 beside each action is skipped without failing the message, so a kept row counts 1
    // of 2 entries and a dropped row 0.
    const json message = oskelTestMessage(json::array({c.action, 7}));
    if (c.messageFails) {
      EXPECT_THROW(OskelMessage::fromJson(message), OskelTypeError);
      continue;
    }
    const OskelMessage read = OskelMessage::fromJson(message);
    EXPECT_EQ(read.actions.size(), c.kept ? 1u : 0u);
  }
}

TEST(OskelRecords, MessageFailures) {
  // Folds three outcomes into one string: the text of a format error, "type" for a type error, and
  // empty when the message was read.
  const auto failure = [](json message) -> std::string {
    try {
      (void)OskelMessage::fromJson(message);
    } catch (const OskelFormatError& e) {
      return e.what();
    } catch (const OskelTypeError&) {
      return "type";
    }
    return "";
  };
  // Null actions are accepted and read without a failure.
  json message = oskelTestMessage(nullptr);
  EXPECT_EQ(failure(message), "");
  message["role"] = "bot";
  EXPECT_EQ(failure(message), "Invalid Oskel role");
  // A role that is not a string fails as a bad response, while an unknown string such as "bot"
  // fails as a bad role.
  message["role"] = 3;
  EXPECT_EQ(failure(message), "Invalid Oskel response");
  message = oskelTestMessage(json::object());
  EXPECT_EQ(failure(message), "type");
  // Starts again from a valid message, so the missing text is the only thing wrong with it.
  message = oskelTestMessage(json::array());
  message.erase("text");
  EXPECT_EQ(failure(message), "Invalid Oskel response");
}

TEST(OskelRecords, PendingEndsAtExpiry) {
  OskelAction action =
      OskelAction::fromJson(oskelTestAction("app_vpn_connect", false, json::object()));
  // The end is exclusive: with an expiry of 10:00:00 the action is pending at 09:59:59 and no
  // longer at 10:00:00. Another status ends it earlier, whatever the time.
  EXPECT_TRUE(action.isPending(action.expiresAt - std::chrono::seconds(1)));
  EXPECT_FALSE(action.isPending(action.expiresAt));
  EXPECT_FALSE(action.withStatus("failed").isPending(action.expiresAt - std::chrono::seconds(1)));
}

TEST(OskelRecords, FailureKeys) {
  const json invalid = {{"error_code", "invalid_request"}};
  const json other = {{"error_code", "nope"}};
  struct Case {
    // No status stands for a request without an HTTP answer, and a null body for an answer without
    // readable JSON.
    std::optional<int> status;
    const json* body;
    const char* key;
    bool rejected;
  } cases[] = {{400, &invalid, "oskel_invalid_request", true},
               {400, &other, "oskel_unavailable", false},
               {401, nullptr, "oskel_sign_in", false},
               {409, &other, "oskel_check_status", false},
               {500, &invalid, "oskel_unavailable", false},
               {std::nullopt, nullptr, "oskel_unavailable", false}};
  // The error code matters only together with the status: invalid_request counts as rejected
  // before execution with 400 but not with 500. The unknown code "nope" gives oskel_unavailable
  // with 400, while 409 gives oskel_check_status.
  for (const auto& c : cases) {
    const auto failure = OskelRequestFailure::fromResponse(c.status, c.body);
    EXPECT_EQ(failure.messageKey(), c.key);
    EXPECT_EQ(failure.rejectedBeforeExecution(), c.rejected);
    EXPECT_FALSE(failure.retryable);
  }
  const json numeric = {{"error_code", 5}};
  // A numeric code is ignored, not turned into text.
  EXPECT_FALSE(OskelRequestFailure::fromResponse(400, &numeric).errorCode);
  EXPECT_TRUE(OskelRequestFailure::retryableFailure().retryable);
}

TEST(OskelRecords, ReadersAndRequestId) {
  // The shape of a random UUID: the third group starts with version 4 and the fourth with a
  // variant digit of 8, 9, a or b.
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::string id = oskelRequestId();
  EXPECT_TRUE(std::regex_match(id, uuid)) << id;
  EXPECT_NE(id, oskelRequestId());

  // A payment address needs https, a host and no user information. A value that is not a string is
  // refused without throwing.
  EXPECT_TRUE(oskelPaymentUri("https://pay.example.com/x?y=1"));
  EXPECT_FALSE(oskelPaymentUri("http://pay.example.com/x"));
  EXPECT_FALSE(oskelPaymentUri("https://user:pw@pay.example.com/x"));
  EXPECT_FALSE(oskelPaymentUri("https:///nohost"));
  EXPECT_FALSE(oskelPaymentUri(5));

  EXPECT_EQ(oskelPaymentMethod("paypal"), std::optional<std::string>("paypal"));
  EXPECT_FALSE(oskelPaymentMethod("wallet"));
  // A blank string and a non-string both read as no protocol.
  EXPECT_FALSE(oskelProtocolParameter("  "));
  EXPECT_FALSE(oskelProtocolParameter(3));

  // Lines that begin with "exit:" or "api:" are removed. "b exit: 2" stays because the marker is
  // not at the start of its line.
  EXPECT_EQ(oskelConnectionReport("a\nexit: 1\nb exit: 2\napi: x\n"), "a\nb exit: 2\n");
  // A space becomes "+", so a real plus sign has to become %2B to stay distinct.
  EXPECT_EQ(oskelQueryComponent("a b/c+d"), "a+b%2Fc%2Bd");
  // Compares the dumped text, so field order counts too: install_channel comes first although
  // in_app_checkout sorts before it. With both flags true, "store" is sent as "none".
  EXPECT_EQ(OskelCheckoutContext::resolve(true, "store", true).requestFields().dump(),
            R"({"install_channel":"none","in_app_checkout":true})");
  EXPECT_EQ(toString(OskelProtocolFailure::noService), "OskelProtocolFailure.noService");
}

}  // namespace
}  // namespace quelvo

namespace quelvo::testing {
namespace {

TEST(OskelLocalFailureCode, TheCodeAloneOrBeforeAColonInTheTrimmedText) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> code;
  };
  // The trimmed text must equal a code, or have one directly before its first colon.
  // "SYSTEM_EXTENSION_ERRORS" is one letter too long, the " - broken" text has no colon to cut at,
  // and in "failed: VPN_PERMISSION_DENIED" the part before the colon is "failed".
  for (const Case& c :
       std::vector<Case>{{"VPN_PERMISSION_DENIED", "VPN_PERMISSION_DENIED"},
                         {"  KESTRIX_START_DECLINED: the user said no ", "KESTRIX_START_DECLINED"},
                         {"SYSTEM_EXTENSION_ERROR:", "SYSTEM_EXTENSION_ERROR"},
                         {"SYSTEM_EXTENSION_ERRORS", std::nullopt},
                         {"SYSTEM_EXTENSION_ERROR - broken", std::nullopt},
                         {"failed: VPN_PERMISSION_DENIED", std::nullopt},
                         {"", std::nullopt},
                         {std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    EXPECT_EQ(oskelLocalFailureCode(c.text), c.code);
  }
}

}  // namespace
}  // namespace quelvo::testing
