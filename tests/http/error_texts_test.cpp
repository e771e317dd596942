/*
 * Checks how failures become texts for the user, from bare status codes, free-form messages,
 * structured client errors and arbitrary exceptions. Most expectations compare UserText values or
 * their keys, which do not depend on the interface language; the last test resolves them through
 * display(). The tables also fix which rule wins when several could apply, so reordering the
 * checks behind them shows up as a failing row.
 */
#include "services/my_api/error_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "services/my_api/my_api.h"
#include "test_support.h"

namespace quelvo {
namespace {

using namespace quelvo::testing;

TEST(ErrorTexts, StatusesMapToTheirKeys) {
  struct Case {
    int status;
    // Changes the meaning of a 401: with it the text speaks of a wrong email or password, without
    // it of an invalid or expired token.
    bool checkPassword;
    // Statuses without a text of their own keep their number as a prefix, so 403 becomes "403: "
    // followed by the unknown_error text. Status 0 is handled as having no connection, but -1
    // takes the prefixed form.
    UserText expected;
  } cases[] = {
      {0, false, UserText::translated("no_connection_to_quelvovpn")},
      {400, false, UserText::translated("400_bad_request_incorrect_or_missing_parameters")},
      {401, false, UserText::translated("401_unauthorized_invalid_or_expired_token")},
      {401, true, UserText::translated("invalid_email_or_password")},
      {404, false, UserText::translated("404_not_found_requested_resource_not_found")},
      {500, false, UserText::translated("500_internal_server_error_unexpected_server_error")},
      {502, false, UserText::translated("server_temporarily_unavailable")},
      {503, false, UserText::translated("server_temporarily_unavailable")},
      {504, false, UserText::translated("server_temporarily_unavailable")},
      {403, false, UserText::prefixed("403: ", "unknown_error")},
      {402, false, UserText::prefixed("402: ", "unknown_error")},
      {501, false, UserText::prefixed("501: ", "unknown_error")},
      {-1, false, UserText::prefixed("-1: ", "unknown_error")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyAPI::_getErrorMessage(c.status, c.checkPassword), c.expected) << c.status;
  }
}

TEST(ErrorTexts, ServerAndErrorTextsMapByKeywordsThenLength) {
  // Together with hundredOne this marks the length limit: a message of 100 characters is shown as
  // it is, one of 101 is replaced by a general text unless a keyword matches first.
  const std::string hundred(100, 'x');
  const std::string hundredOne(101, 'x');
  struct Case {
    std::string text;
    // Timeout words win over connection words: "connection timeout" contains both and gets the
    // timeout text. Receiving and sending have timeout texts of their own.
    UserText expected;
  } cases[] = {
      {"connectTimeout", UserText::translated("connection_timeout_please_try_again")},
      {"connection timeout", UserText::translated("connection_timeout_please_try_again")},
      {"the request took longer than 10 s",
       UserText::translated("connection_timeout_please_try_again")},
      {"receive timeout", UserText::translated("server_response_timeout_please_try_again")},
      {"sendTimeout", UserText::translated("request_timeout_please_try_again")},
      {"Failed host lookup: 'api'", UserText::translated("connection_error_check_internet")},
      {"SocketError: reset", UserText::translated("connection_error_check_internet")},
      {"Change IP is possible once an hour", UserText::of("Change IP is possible once an hour")},
      {hundred, UserText::of(hundred)},
      {hundredOne, UserText::translated("unknown_error_2")},
      {hundredOne + " Timeout", UserText::translated("connection_timeout_please_try_again")},
      {hundredOne + " Connection lost", UserText::translated("connection_error_check_internet")},
      // Case-sensitive keyword tests come first: "Network" is not "network", but is long enough.
      {"Network down", UserText::of("Network down")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyAPI::_formatErrorMessage(c.text), c.expected) << c.text;
  }
  // Length counts characters: 100 Cyrillic letters (200 bytes) are still shown as they are.
  std::string cyrillic;
  // The letter takes two bytes in UTF-8, so a limit counted in bytes would already replace this
  // string after 50 letters.
  for (int i = 0; i < 100; ++i) cyrillic += "ж";
  EXPECT_EQ(MyAPI::_formatErrorMessage(cyrillic), UserText::of(cyrillic));
}

TEST(ErrorTexts, RequestsWithoutAnswerMapByTheirReason) {
  struct Case {
    HttpClientError error;
    // The reason can come from the kind, from the cause or from the text alone. "Failed host
    // lookup" in the message is recognised even with an empty cause and even for a cancelled
    // request, and a connectionError without details counts as refused.
    NetworkFailureReason reason;
    std::string key;
  } cases[] = {
      {error(HttpErrorKind::receiveTimeout), NetworkFailureReason::timedOut,
       "connection_timeout_please_try_again"},
      {error(HttpErrorKind::badCertificate), NetworkFailureReason::certificateRejected,
       "network_certificate_rejected"},
      {error(HttpErrorKind::unknown, cause(CauseKind::TlsHandshake, "self signed certificate")),
       NetworkFailureReason::certificateRejected, "network_certificate_rejected"},
      {error(HttpErrorKind::unknown, cause(CauseKind::TlsHandshake, "peer sent close")),
       NetworkFailureReason::handshakeInterrupted, "network_tls_interrupted"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "Failed host lookup: 'x'")),
       NetworkFailureReason::hostLookupFailed, "network_host_lookup_failed"},
      {error(HttpErrorKind::connectionError,
             cause(CauseKind::Socket, "No address associated with hostname")),
       NetworkFailureReason::hostLookupFailed, "network_host_lookup_failed"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "Connection refused")),
       NetworkFailureReason::connectionRefused, "network_connection_filtered"},
      {error(HttpErrorKind::unknown, {}, "Failed host lookup: 'x'"),
       NetworkFailureReason::hostLookupFailed, "network_host_lookup_failed"},
      {error(HttpErrorKind::cancel, {}, "Failed host lookup"),
       NetworkFailureReason::hostLookupFailed, "network_host_lookup_failed"},
      {error(HttpErrorKind::connectionError), NetworkFailureReason::connectionRefused,
       "network_connection_filtered"},
      {error(HttpErrorKind::unknown, cause(CauseKind::HttpProtocol)),
       NetworkFailureReason::unreachable, "no_connection_to_quelvovpn"},
  };
  for (const auto& c : cases) {
    // The reason and the key are checked side by side because formatErrorForUser() is a separate
    // entry point that has to agree with the reason found here.
    EXPECT_EQ(describeUnreachableFailure(c.error), c.reason) << c.error.what();
    EXPECT_EQ(formatErrorForUser(c.error).key, c.key) << c.error.what();
  }
}

TEST(ErrorTexts, AnyCaughtErrorEndsInAText) {
  // make_exception_ptr() stores a copy under its static type, so a std::string or an int arrives
  // as exactly that type, not as a std::exception.
  auto of = [](auto e) { return MyAPI::formatErrorForUser(std::make_exception_ptr(e)); };
  EXPECT_EQ(of(OperationTimeout()).key, "server_response_timeout_please_try_again");
  EXPECT_EQ(of(std::string("short server text")), UserText::of("short server text"));
  EXPECT_EQ(of(statusError(503)).key, "server_temporarily_unavailable");
  // Plain exceptions go through the same keyword rules by their what() text; here "network"
  // selects the connection message.
  EXPECT_EQ(of(std::runtime_error("network is unreachable")).key,
            "connection_error_check_internet");
  EXPECT_EQ(of(42).key, "unknown_error_2");
  // A null pointer holds nothing to rethrow and still has to produce a text.
  EXPECT_EQ(MyAPI::formatErrorForUser(nullptr).key, "unknown_error_2");
  // A message carried by the failed refresh takes precedence over the status inside it. The next
  // case has no message, so the text falls back to the one for 401.
  EXPECT_EQ(of(AccountRefreshFailed(statusError(401), UserText::translated("session_expired"))).key,
            "session_expired");
  EXPECT_EQ(of(AccountRefreshFailed(statusError(401), std::nullopt)).key,
            "401_unauthorized_invalid_or_expired_token");
}

TEST(ErrorTexts, KeysAreResolvedInTheInterfaceLanguageWhenShown) {
  // The prefix is kept literally and only the key is looked up, which gives "403: " plus "Unknown
  // error". These expectations need the interface language to be English.
  EXPECT_EQ(MyAPI::_getErrorMessage(403).display(), "403: Unknown error");
  EXPECT_EQ(MyAPI::_getErrorMessage(503).display(),
            "The server is temporarily unavailable. Please try again later");
  EXPECT_EQ(UserText::of("Server says no").display(), "Server says no");
}

}  // namespace
}  // namespace quelvo
