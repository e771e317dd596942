#pragma once
// One HTTP exchange of the trial, as its API client, its base race and its door resolver see
// it: the request, the answer (any status is an answer), and the sender they go through.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/nopay_json.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

struct NopayHttpRequest {
  std::string method = "GET";
  std::string baseUrl;                       // scheme, host and path prefix, no trailing slash
  std::string path;                          // appended to the base's path
  std::map<std::string, std::string> query;  // replaces the base's query when not empty
  std::map<std::string, std::string> headers;
  std::optional<NopayJson> body;
  Duration timeout{10000};

  std::string uri() const;
};

struct NopayHttpResponse {
  int status = 0;
  NopayHeaders headers;  // names lower case, repeats joined with ", "
  // None for an empty body, the JSON value when the body is JSON, else its raw text.
  std::variant<std::monostate, NopayJson, std::string> body;

  const NopayJson* json() const { return std::get_if<NopayJson>(&body); }
  const std::string* text() const { return std::get_if<std::string>(&body); }
  // The body's "data" member when the body is an object and it is an object.
  std::optional<NopayJson> data() const;
  // 2xx, an object body and "status" "success".
  bool isSuccessEnvelope() const;
};

// The body text decoded: none when empty, JSON (depth-bounded) when it parses, else the text.
std::variant<std::monostate, NopayJson, std::string> nopayDecodeBody(std::string_view text);
// Header pairs as they came: names lower-cased, values of one name joined with ", ".
NopayHeaders nopayResponseHeaders(const std::vector<std::pair<std::string, std::string>>& pairs);

// Sends a trial request; fails with NopayTransportException when no answer came.
class NopayHttpSender {
 public:
  virtual ~NopayHttpSender() = default;
  virtual Task<NopayHttpResponse> send(NopayHttpRequest request) = 0;
};

}  // namespace quelvo
