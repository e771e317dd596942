#pragma once
// What one request is: the fully resolved options a transport sends (RequestOptions), the partial
// per-request options callers pass (Options), and the client's defaults (BaseOptions).
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/my_api/http/cancel_token.h"
#include "services/my_api/http/http_headers.h"
#include "services/my_api/http/request_extras.h"

namespace quelvo {

using HttpDuration = std::chrono::milliseconds;

// How a response body is handed over. Json: a body whose content type is JSON arrives decoded, any
// other body as text. Stream: the body is not read; the response carries a chunk reader.
enum class ResponseType { Json, Text, Bytes, Stream };

using StatusFilter = std::function<bool(int status)>;
bool defaultStatusFilter(int status);  // 200 to 299
bool acceptEveryStatus(int status);

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

// A request body: JSON (encoded when sent) or raw bytes with their content type.
struct RequestBody {
  std::shared_ptr<const nlohmann::json> json;
  std::optional<std::string> raw;
  std::string rawContentType;

  static RequestBody ofJson(const nlohmann::json& value);
  static RequestBody ofRaw(std::string bytes, std::string contentType);
  bool empty() const { return !json && !raw; }
};

// The client's defaults; a resolved request carries the same settings, filled in for it.
struct BaseOptions {
  HttpHeaders headers;
  // Zero means no limit.
  HttpDuration connectTimeout{0};
  HttpDuration sendTimeout{0};
  HttpDuration receiveTimeout{0};
  StatusFilter validateStatus = defaultStatusFilter;
  ResponseType responseType = ResponseType::Json;
  bool followRedirects = true;
};

struct RequestOptions : BaseOptions {
  std::string method = "GET";
  std::string url;  // absolute, without the query parameters below
  QueryParameters query;
  RequestExtras extra;
  RequestBody body;
  std::optional<CancelToken> cancelToken;
  // For a caller that keeps the last body it read (a poll): a JSON answer keeps its text beside
  // the decoded value, and an accepted answer of exactly knownBody is not decoded again.
  bool keepBodyText = false;
  std::shared_ptr<const std::string> knownBody;

  // The URL with the query parameters appended, as sent.
  std::string fullUrl() const;
  // Adds "Range: bytes=from-to" (to inclusive; open-ended without it).
  void setRange(uint64_t from, std::optional<uint64_t> to = std::nullopt);
};

using RequestPtr = std::shared_ptr<RequestOptions>;

// Per-request options; absent values fall back to the client's defaults.
struct Options {
  std::optional<std::string> method;
  HttpHeaders headers;  // replace base headers of the same name
  RequestExtras extra;
  std::optional<HttpDuration> connectTimeout;
  std::optional<HttpDuration> sendTimeout;
  std::optional<HttpDuration> receiveTimeout;
  StatusFilter validateStatus;
  std::optional<ResponseType> responseType;
  std::optional<bool> followRedirects;
  std::optional<CancelToken> cancelToken;
  bool keepBodyText = false;
  std::shared_ptr<const std::string> knownBody;
};

// Base defaults, then the per-request options over them.
RequestPtr resolveRequest(const BaseOptions& base, std::string url, const Options& options,
                          RequestBody body = {}, QueryParameters query = {});

}  // namespace quelvo
