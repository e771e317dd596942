#pragma once
// One answer of the server: status, every header line, the decoded body, and the request it
// answers (with its flags).
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/http/http_headers.h"
#include "services/my_api/http/request_options.h"

namespace quelvo {

// The body of a streamed response, read chunk by chunk; every read is bounded by the request's
// receive limit. An empty answer means the body ended. Errors are HttpClientError.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  virtual Task<std::optional<std::string>> read() = 0;
  // Stops reading and releases the connection.
  virtual void close() = 0;
};

struct HttpResponse {
  RequestPtr request;
  int status = 0;
  std::string reasonPhrase;
  HttpHeaders headers;
  std::string url;  // the URL that answered (after redirects when followed)

  // Decoded body: JSON when the content type is JSON and the request asked for JSON, else text
  // (or the raw bytes for ResponseType::Bytes).
  std::shared_ptr<const nlohmann::json> json;
  std::string text;
  std::shared_ptr<BodyStream> stream;
  // The answer was exactly the request's knownBody: it stays text and is not decoded again.
  bool sameAsKnown = false;

  bool hasJson() const { return json != nullptr; }
  // The JSON body, or a null value.
  const nlohmann::json& data() const;
  // The body as text: the text itself (kept beside the JSON when the request asked), or the JSON
  // encoded.
  std::string bodyText() const;
};

}  // namespace quelvo
