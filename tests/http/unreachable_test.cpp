/*
 * Pins down in tables how the client sorts failures: whether a response came from a gateway,
 * whether an error means the backend was out of reach, and whether it fell in the connection
 * stage. The values are built by hand and no request is sent. Failover relies on these answers, so
 * changing a row changes which requests are repeated.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/my_api/my_api.h"
#include "test_support.h"

namespace quelvo {
namespace {

using nlohmann::json;
using namespace quelvo::testing;

// For a 503, error_code decides whenever it is present, so an empty one means a gateway even
// beside a reason; a reason counts only when error_code is absent. With no parsed JSON the text is
// tried instead: leading white space is accepted, and text that does not parse counts as a
// gateway's.
TEST(GatewayFailure, TellsGatewaysFromTheBackendsOwnAnswers) {
  struct Case {
    HttpResponse r;
    bool gateway;
  } cases[] = {
      {response(502), true},
      {response(504), true},
      {response(503, json{{"error_code", "maintenance"}}), false},
      {response(503, json{{"reason", "draining"}}), false},
      {response(503, json{{"error_code", ""}}), true},
      {response(503, json{{"error_code", ""}, {"reason", "x"}}), true},
      {response(503, json{{"status", "error"}}), true},
      {response(503, json::array()), true},
      {response(503, std::nullopt, "<html>Service Unavailable</html>"), true},
      {response(503, std::nullopt, "  \n{\"error_code\":\"maintenance\"}"), false},
      {response(503, std::nullopt, "{not json"), true},
      {response(503, std::nullopt, ""), true},
      {response(500), false},
      {response(401), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyAPI::_isGatewayFailureResponse(c.r), c.gateway)
        << c.r.status << " " << c.r.bodyText();
  }
}

// Kind and cause are judged together: TlsHandshake under `unknown` is a connection-stage failure,
// but under `badCertificate` it is merely unreachable. The connection stage is the narrower group,
// since it permits repeating a POST; a send or receive time-out is unreachable without belonging
// to it.
TEST(GatewayFailure, UnreachableFailuresByKindAndCause) {
  struct Case {
    HttpClientError e;
    bool unreachable;
    bool connectionStage;
  } cases[] = {
      {error(HttpErrorKind::connectionTimeout), true, true},
      {error(HttpErrorKind::sendTimeout), true, false},
      {error(HttpErrorKind::receiveTimeout), true, false},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket)), true, true},
      {error(HttpErrorKind::badCertificate), false, false},
      {error(HttpErrorKind::badCertificate, cause(CauseKind::TlsHandshake)), true, false},
      {error(HttpErrorKind::cancel), false, false},
      {error(HttpErrorKind::unknown, cause(CauseKind::Socket)), true, false},
      {error(HttpErrorKind::unknown, cause(CauseKind::TlsHandshake)), true, true},
      {error(HttpErrorKind::unknown, cause(CauseKind::Tls)), false, false},
      {error(HttpErrorKind::unknown, cause(CauseKind::HttpProtocol)), true, false},
      {error(HttpErrorKind::unknown, cause(CauseKind::RedirectLoop)), false, false},
      {error(HttpErrorKind::unknown, cause(CauseKind::Other)), false, false},
      {statusError(502), true, false},
      {statusError(503, json{{"error_code", "maintenance"}}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyAPI::_looksUnreachable(c.e), c.unreachable) << c.e.what();
    EXPECT_EQ(isConnectionStageFailure(c.e), c.connectionStage) << c.e.what();
  }
}

}  // namespace
}  // namespace quelvo
