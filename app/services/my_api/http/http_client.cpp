/*
 * Sends a request through the interceptor chain and the transport, and ends in a decoded response
 * or an error. The get and post helpers set the method and go through request, which resolves URL,
 * options and body against the base options and passes the result to fetch. From there the request
 * handlers run first, then sendAndDecode, then either the response handlers or the error handlers.
 * Base options, transport and interceptor list are shared by every request of one client.
 */
#include "services/my_api/http/http_client.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "services/my_api/http/http_overrides.h"

namespace quelvo {

HttpClient::HttpClient(BaseOptions base, std::shared_ptr<HttpTransport> transport)
    : base_(std::move(base)), transport_(std::move(transport)) {}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

void HttpClient::setTransport(std::shared_ptr<HttpTransport> transport) {
  transport_ = std::move(transport);
}

// The transport is made on the first call and then kept, so an override installed later has no
// effect on this client until setTransport(nullptr) clears the slot.
const std::shared_ptr<HttpTransport>& HttpClient::transport() {
  if (!transport_) transport_ = createDefaultTransport();
  return transport_;
}

RequestPtr HttpClient::resolve(std::string url, const Options& options, RequestBody body,
                               QueryParameters query) const {
  return resolveRequest(base_, std::move(url), options, std::move(body), std::move(query));
}

Task<HttpResponse> HttpClient::request(std::string url, Options options, RequestBody body,
                                       QueryParameters query) {
  return fetch(resolve(std::move(url), options, std::move(body), std::move(query)));
}

Task<HttpResponse> HttpClient::get(std::string url, Options options, QueryParameters query) {
  options.method = "GET";
  return request(std::move(url), std::move(options), {}, std::move(query));
}

Task<HttpResponse> HttpClient::post(std::string url, RequestBody body, Options options) {
  options.method = "POST";
  return request(std::move(url), std::move(options), std::move(body));
}

Task<HttpResponse> HttpClient::fetch(RequestPtr request) {
  // Works on a copy: adding an interceptor while this coroutine is suspended could reallocate the
  // vector and break the loops below. A request keeps the chain it started with.
  const auto chain = interceptors_;
  for (const auto& interceptor : chain) co_await interceptor->onRequest(request);

  std::optional<HttpClientError> error;
  std::optional<HttpResponse> response;
  try {
    response = co_await sendAndDecode(request);
  } catch (const HttpClientError& e) {
    // The error is only stored here, because C++ does not allow co_await inside a catch handler;
    // the error handlers run after the block. Exceptions of other types leave fetch without
    // reaching them.
    error = e;
  }
  if (response) {
    for (const auto& interceptor : chain) {
      response = co_await interceptor->onResponse(std::move(*response));
    }
    co_return std::move(*response);
  }
  // Each handler receives what the one before it threw, and the first that answers ends the loop.
  // With three handlers, if the second answers, the third never runs, and this call does not pass
  // that answer through onResponse.
  for (const auto& interceptor : chain) {
    try {
      co_return co_await interceptor->onError(*error);
    } catch (const HttpClientError& e) {
      error = e;
    }
  }
  throw *error;
}

bool hasDotSegment(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (start == std::string_view::npos) return false;
  // Without a query or fragment the length is npos minus start, which substr cuts to the rest of
  // the string.
  const std::string_view path = url.substr(start, url.find_first_of("?#", start) - start);
  size_t from = 1;
  // The bound includes path.size() so that the empty segment after a trailing slash is a valid
  // last step: "/a/" yields "a", then "" at position 3, and from becomes 4.
  while (from <= path.size()) {
    const size_t end = std::min(path.find('/', from), path.size());
    const std::string_view segment = path.substr(from, end - from);
    if (segment == "." || segment == "..") return true;
    from = end + 1;
  }
  return false;
}

Task<HttpResponse> HttpClient::sendAndDecode(RequestPtr request) {
  // Paths carry ids from the backend and from links; a "." or ".." among them would be folded
  // away by the URL parser and send the request to another endpoint.
  if (hasDotSegment(request->url)) {
    throw HttpClientError(HttpErrorKind::unknown, request, {},
                          "The request path holds a \".\" or \"..\" segment");
  }
  auto transport = this->transport();  // keep it alive across the wait
  HttpResponse response = co_await transport->send(request);
  // Must be set before decoding: decodeResponseBody takes the response type, the known body and
  // the status check from the request, and returns at once without one.
  response.request = request;
  // Decoding comes before the status check, so the error for a rejected status carries the decoded
  // body too.
  decodeResponseBody(response);
  if (!request->validateStatus(response.status)) {
    const int status = response.status;
    throw HttpClientError(
        HttpErrorKind::badResponse, request, {},
        fmt::format("The server answered status {} {}, which this request does not accept", status,
                    response.reasonPhrase),
        std::move(response));
  }
  co_return response;
}

// Parameters are cut off and case is ignored: "Application/Problem+JSON; charset=utf-8" becomes
// "application/problem+json" and matches by its suffix. The size check keeps a bare "+json" from
// matching.
bool isJsonContentType(std::string_view contentType) {
  std::string t = lowerAscii(contentType.substr(0, contentType.find(';')));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t == "application/json" || t == "text/json" ||
         (t.size() > 5 && t.compare(t.size() - 5, 5, "+json") == 0);
}

// Each early return leaves text as it arrived, and a streamed body is left to whoever reads the
// stream.
void decodeResponseBody(HttpResponse& response) {
  if (!response.request || response.stream) return;
  if (response.request->responseType != ResponseType::Json) return;
  const auto type = response.headers.get("Content-Type");
  if (!type || !isJsonContentType(*type) || response.text.empty()) return;
  const auto& known = response.request->knownBody;
  // The shortcut needs an accepted status as well, so a rejected answer with the same text is
  // still parsed.
  if (known && response.request->validateStatus(response.status) && response.text == *known) {
    response.sameAsKnown = true;
    return;
  }
  auto parsed = parseJsonBounded(response.text);
  // A body that claims JSON but does not parse stays text; readers treat it as not JSON.
  if (parsed.is_discarded()) return;
  // Shared and const, so copies of the response passed along the chain use one parsed document.
  response.json = std::make_shared<const nlohmann::json>(std::move(parsed));
  if (!response.request->keepBodyText) response.text.clear();
}

}  // namespace quelvo
