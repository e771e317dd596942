/*
 * Turns the client's defaults and a caller's partial options into one shared RequestOptions with
 * its settings filled in, so a transport needs no fallback of its own. The query stays apart from
 * the URL until fullUrl() joins them, and a body is held either as JSON or as raw bytes.
 */
#include "services/my_api/http/request_options.h"

#include <nlohmann/json.hpp>

#include "services/my_api/uri_component.h"

namespace quelvo {

bool defaultStatusFilter(int status) { return status >= 200 && status <= 299; }
bool acceptEveryStatus(int) { return true; }

RequestBody RequestBody::ofJson(const nlohmann::json& value) {
  RequestBody b;
  // The value is copied once into shared, constant storage: copies of the body share it, and later
  // changes by the caller do not reach it.
  b.json = std::make_shared<const nlohmann::json>(value);
  return b;
}

RequestBody RequestBody::ofRaw(std::string bytes, std::string contentType) {
  RequestBody b;
  b.raw = std::move(bytes);
  b.rawContentType = std::move(contentType);
  return b;
}

std::string RequestOptions::fullUrl() const {
  if (query.empty()) return url;
  std::string out = url;
  // A URL that already has a query is continued: "/a?x=1" with y=2 becomes "/a?x=1&y=2".
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : query) {
    out += sep;
    out += encodeUriSegment(k);
    out += '=';
    out += encodeUriSegment(v);
    sep = '&';
  }
  return out;
}

void RequestOptions::setRange(uint64_t from, std::optional<uint64_t> to) {
  std::string value = "bytes=" + std::to_string(from) + "-";
  if (to) value += std::to_string(*to);
  headers.set("Range", value);
}

RequestPtr resolveRequest(const BaseOptions& base, std::string url, const Options& options,
                          RequestBody body, QueryParameters query) {
  auto r = std::make_shared<RequestOptions>();
  r->method = options.method.value_or("GET");
  r->url = std::move(url);
  r->query = std::move(query);
  r->headers = base.headers;
  r->headers.merge(options.headers);
  r->extra = options.extra;
  r->body = std::move(body);
  r->connectTimeout = options.connectTimeout.value_or(base.connectTimeout);
  r->sendTimeout = options.sendTimeout.value_or(base.sendTimeout);
  r->receiveTimeout = options.receiveTimeout.value_or(base.receiveTimeout);
  // An empty filter means "not given". The last fallback covers a base whose own filter was
  // cleared, so validateStatus can be called without a check.
  r->validateStatus = options.validateStatus ? options.validateStatus : base.validateStatus;
  if (!r->validateStatus) r->validateStatus = defaultStatusFilter;
  r->responseType = options.responseType.value_or(base.responseType);
  r->followRedirects = options.followRedirects.value_or(base.followRedirects);
  r->cancelToken = options.cancelToken;
  r->keepBodyText = options.keepBodyText;
  r->knownBody = options.knownBody;
  return r;
}

}  // namespace quelvo
