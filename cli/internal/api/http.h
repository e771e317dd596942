#pragma once
// One HTTP exchange on libcurl, bound to a cancellation context: no redirects followed, no
// cookie engine (cookies are set and read by hand), a time-out for the whole exchange and a
// cap on the body read.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/errors.h"

namespace quelvovpn::api {

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::string cookie;  // the Cookie header's value, empty for none
  std::chrono::milliseconds timeout{45000};
  std::size_t maxBody = 16u << 20;  // the rest of a longer body is not read
};

struct HttpResponse {
  int status = 0;
  std::string body;
  // (name, value) of every Set-Cookie header, in order.
  std::vector<std::pair<std::string, std::string>> cookies;
};

struct HttpOutcome {
  // The request could not be sent or the reply's head did not arrive.
  base::Error sendError;
  // The head arrived but reading the body failed.
  base::Error readError;
  HttpResponse response;
};

HttpOutcome exchange(const base::Context& ctx, const HttpRequest& req);

// The standard reason phrase of a status code ("Bad Gateway"), empty when unknown.
std::string statusText(int status);

// (name, value) of one Set-Cookie header value; the value's surrounding quotes removed.
std::optional<std::pair<std::string, std::string>> parseSetCookie(std::string_view header);

}  // namespace quelvovpn::api
