/*
 * Covers the way from a failure to diagnostics: how the properties of an app_error are reduced to
 * known codes and places, and when a DataOrFailure reports itself. Creating one with failure() has
 * the side effect of a report, while data() and expected() stay silent. The fixture replaces the
 * recording hook with one that stores each report, so the tests can count reports as well as read
 * them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "services/my_api/app_error_metadata.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "test_support.h"

namespace quelvo {
namespace {

using nlohmann::json;
using namespace quelvo::testing;

// A code that is not recognised becomes "unknown", and for most sources here the place follows
// from the source alone. An HTTP code must be the whole text and plausible: "http_503" passes,
// while "http_603", "services_http_503" and the number 503 do not. For "ui" the code and the place
// are checked separately, so a known code survives next to an unknown place.
TEST(AppErrorMetadata, NormalisesCodeAndOriginOfAppErrorsOnly) {
  struct Case {
    json in;
    std::string code;
    std::string where;
  } cases[] = {
      {{{"source", "handled_failure"}, {"error_code", "change_ip_too_soon"}},
       "unknown",
       "data_or_failure"},
      {{{"source", "handled_failure"}, {"error_code", "account_superseded"}},
       "account_superseded",
       "data_or_failure"},
      {{{"source", "handled_failure"}, {"error_code", "http_503"}}, "http_503", "data_or_failure"},
      {{{"source", "handled_failure"}, {"error_code", "http_603"}}, "unknown", "data_or_failure"},
      {{{"source", "handled_failure"}, {"error_code", "services_http_503"}},
       "unknown",
       "data_or_failure"},
      {{{"source", "handled_failure"}, {"error_code", 503}}, "unknown", "data_or_failure"},
      {{{"source", "store_consume_after_delivery"}}, "play_consume_pending", "my_purch"},
      {{{"source", "blocked_rule"}, {"state", "cleanup_failed"}},
       "cleanup_failed",
       "blocked_os_notice"},
      {{{"source", "blocked_rule"}, {"state", "granted"}}, "unknown", "blocked_os_notice"},
      {{{"source", "ui"}, {"code", "unhandled_platform_error"}, {"where", "platform"}},
       "unhandled_platform_error",
       "platform"},
      {{{"source", "ui"}, {"code", "net_timedOut"}, {"where", "somewhere"}},
       "net_timedOut",
       "unknown"},
      {{{"source", "ui"}}, "unknown", "unknown"},
  };
  for (const auto& c : cases) {
    json out = AppErrorMetadata::forEvent("app_error", c.in);
    EXPECT_EQ(out["code"], c.code) << c.in.dump();
    EXPECT_EQ(out["where"], c.where) << c.in.dump();
  }
  // Events with another name pass through unchanged, even if they have a `code` of their own.
  const json other = {{"code", "whatever"}};
  EXPECT_EQ(AppErrorMetadata::forEvent("app_open", other), other);
}

class DataOrFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    MyAPI::hooks().diagnostics.recordAppError = [this](const json& props,
                                                       const FailureCause& cause) {
      recorded.push_back(props);
      // The index tells which kind of cause the variant held, which is enough to check that it was
      // not flattened to text on the way.
      causes.push_back(cause.index());
    };
  }
  void TearDown() override { MyAPI::resetForTest(); }
  std::vector<json> recorded;
  std::vector<size_t> causes;
};

TEST_F(DataOrFailureTest, SuccessAndExpectedFailuresRecordNothing) {
  auto ok = DataOrFailure<int>::data(7);
  EXPECT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value(), 7);
  auto empty = DataOrFailure<>::data();
  EXPECT_TRUE(empty.isSuccess());

  // expected() is for refusals that are part of normal use: the result has a code and no value,
  // and nothing is reported.
  auto refused = DataOrFailure<int>::expected(UserText::translated("account_superseded_text"),
                                              "account_superseded");
  EXPECT_FALSE(refused.isSuccess());
  EXPECT_FALSE(refused.value());
  EXPECT_EQ(refused.code(), "account_superseded");
  EXPECT_TRUE(recorded.empty());
}

TEST_F(DataOrFailureTest, FailureRecordsAHandledFailureWithItsCause) {
  struct Refusal {
    int minutes;
  };
  // The 1500-character message is longer than the report allows and is cut to 1000. The local
  // Refusal type shows that details can be of a caller's own type and are read back by that type.
  auto f = DataOrFailure<std::string>::failure(UserText::of(std::string(1500, 'm')),
                                               statusError(500), "http_500", Refusal{5});
  EXPECT_FALSE(f.isSuccess());
  ASSERT_NE(f.detailsAs<Refusal>(), nullptr);
  EXPECT_EQ(f.detailsAs<Refusal>()->minutes, 5);

  ASSERT_EQ(recorded.size(), 1u);
  const json& p = recorded[0];
  EXPECT_EQ(p["source"], "handled_failure");
  EXPECT_EQ(p["error"].get<std::string>().size(), 1000u);
  EXPECT_EQ(p["error_code"], "http_500");
  EXPECT_EQ(p["occurrence_count"], 1);
  EXPECT_EQ(p["ok"], false);
  EXPECT_FALSE(p["stack"].get<std::string>().empty());
  EXPECT_LE(p["stack"].get<std::string>().size(), 4000u);
  EXPECT_EQ(causes[0], 1u);  // the HttpClientError itself reaches diagnostics

  // The result is dropped because the report is made during the call. With no code given, the key
  // is left out rather than sent as null.
  DataOrFailure<>::failure(UserText::translated("unknown_error_2"));
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_FALSE(recorded[1].contains("error_code"));
}

TEST_F(DataOrFailureTest, AnAlreadyReportedNetworkFailureIsNotRecordedAgain) {
  // This hook decides from the cause whether the network layer has already reported the failure.
  // It says yes for transport failures only, so the 500 below is still recorded.
  MyAPI::hooks().diagnostics.networkFailureReported = [](const FailureCause& cause) {
    const HttpClientError* e = clientErrorOf(cause);
    return e && isTransportFailure(*e);
  };
  // The error goes through an exception_ptr here, as it would from a catch block, and the hook
  // must still recognise it.
  DataOrFailure<>::failure(UserText::translated("network_connection_filtered"),
                           failureCauseOf(std::make_exception_ptr(
                               error(HttpErrorKind::connectionError, cause(CauseKind::Socket)))));
  EXPECT_TRUE(recorded.empty());
  DataOrFailure<>::failure(UserText::translated("server_temporarily_unavailable"),
                           statusError(500));
  EXPECT_EQ(recorded.size(), 1u);
}

}  // namespace
}  // namespace quelvo
