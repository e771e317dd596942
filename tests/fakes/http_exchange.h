// One request as the fake backend received it, and one scripted answer.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo::fakes {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct FakeRequest {
  std::string method;
  // Path relative to the API prefix ("/sign-in" for "/api/sign-in"); for requests outside the
  // prefix (site pages) the full path.
  std::string path;
  std::string fullPath;  // as on the wire without the query, percent-decoded
  std::string rawPath;   // the same still percent-encoded
  std::string query;     // raw query text without "?", empty when there was none
  Headers queryParams;   // decoded, in wire order
  Headers headers;       // in wire order; repeated names kept
  std::string body;
  std::chrono::steady_clock::time_point at;
  Headers pathParams;  // the segments a route template's "{name}" parts matched, decoded
  int base = 0;        // which listening base (index into FakeBackend::apiBases()) got it
  bool api = true;     // false for paths outside the API prefix

  // First header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> headerValues(std::string_view name) const;
  std::optional<std::string> param(std::string_view name) const;
  // A "{name}" segment of the route template that answered.
  std::optional<std::string> pathParam(std::string_view name) const;
  // Value of one cookie from the "Cookie" headers.
  std::optional<std::string> cookie(std::string_view name) const;
  // The bearer token of "Authorization", when there is one.
  std::optional<std::string> bearer() const;
  // The body parsed as JSON; a discarded value when it is not JSON.
  nlohmann::json json() const;
};

struct FakeResponse {
  enum class Kind {
    Answer,  // send status, headers and body (after the delay)
    Hang,    // never answer; the request stays open until the backend stops
    Close,   // drop the connection without an answer (after the delay)
  };

  Kind kind = Kind::Answer;
  int status = 200;
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay{0};

  static FakeResponse json(int status, const nlohmann::json& body);
  static FakeResponse text(int status, std::string body, std::string contentType = "text/plain");
  // {"status":"success","data":data}
  static FakeResponse success(const nlohmann::json& data = nlohmann::json::object(),
                              int status = 200);
  // {"status":"error","message":message,"error_code":code} ("error_code" left out when empty)
  static FakeResponse refusal(int status, std::string message, std::string errorCode = {});
  static FakeResponse hang();
  static FakeResponse closeEarly();

  FakeResponse& header(std::string name, std::string value);  // appended; names may repeat
  FakeResponse& setCookie(std::string cookie);                // one more "Set-Cookie"
  FakeResponse& retryAfter(int seconds);
  FakeResponse& after(std::chrono::milliseconds wait);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

nlohmann::json successEnvelope(const nlohmann::json& data = nlohmann::json::object());
nlohmann::json refusalEnvelope(std::string_view message, std::string_view errorCode = {});

}  // namespace quelvo::fakes
