#pragma once
// The transport of every company request ("/business/v1" below the API base) and its failures as
// values. The bearer is the one held when the call began, and the request carries the account
// guard of that moment, so a call begun for one account never goes out with another's token.
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {

inline constexpr const char* kBusinessPrefix = "/business/v1";
inline constexpr const char* kBusinessSignInRequired = "Sign in required";
inline constexpr const char* kBusinessAccountChanged = "Account changed";
inline constexpr const char* kBusinessApiUnavailable = "Business API unavailable";
inline constexpr const char* kBusinessNotOnThisServer =
    "Corporate API is not available on this server";

enum class BusinessFailureKind {
  format,    // a message of the client or the backend's "detail"
  http,      // an HTTP-client failure, with its response when there was one
  timeout,   // a wait that ran out
  vpnStop,   // stopping the tunnel for an account switch failed (code: its reason)
  platform,  // a platform call refused (code: its code)
  other,
};

struct BusinessFailure {
  BusinessFailureKind kind = BusinessFailureKind::other;
  std::string message;
  std::optional<int> status;              // http with a response
  std::optional<HttpErrorKind> httpKind;  // http
  std::string code;                       // vpnStop reason or platform code
  std::string kindName;                   // stable name of the failure's kind

  static BusinessFailure format(std::string message);
  static BusinessFailure http(const HttpClientError& error);
  // Any failure caught by a caller (HTTP, platform, account switch or other).
  static BusinessFailure of(const std::exception_ptr& error);
  // The text a screen keeps as the load's error.
  std::string text() const { return message; }
};

// The reply of a company request: a JSON object, or why there is none.
struct BusinessReply {
  std::optional<nlohmann::json> data;
  std::optional<BusinessFailure> failure;
  bool isSuccess() const { return data.has_value(); }
  static BusinessReply ofData(nlohmann::json value) { return {std::move(value), std::nullopt}; }
  static BusinessReply ofFailure(BusinessFailure f) { return {std::nullopt, std::move(f)}; }
};

class BusinessApi {
 public:
  // `path` begins with "/"; `data` is sent as the JSON body when given. Never throws.
  static Task<BusinessReply> businessRequest(std::string path, std::string method = "GET",
                                             std::optional<nlohmann::json> data = std::nullopt);
};

}  // namespace quelvo
