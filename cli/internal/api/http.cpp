/*
 * Runs one HTTP request per call on libcurl, which is loaded at run time into a table of function
 * pointers. exchange() sets up a fresh easy handle, drives it through a multi handle so that the
 * context's wake descriptor can break the wait, and frees both before it returns. Meanwhile
 * onHeader and onBody fill the response through a Transfer on exchange's stack. Whether a head had
 * arrived decides which of the two error fields a failure lands in; an HTTP status such as 500 is
 * not an error here.
 */
#include "internal/api/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "internal/base/format.h"
#include "internal/base/strings.h"

namespace quelvovpn::api {
namespace {

// libcurl and the thirty libraries behind it are loaded with the first exchange, not at start:
// commands that only talk to the daemon (status, connect) never pay for them.
struct Curl {
  // Each member repeats the C signature of the libcurl function that loadCurl binds to it by name.
  // dlsym gives an untyped address, so a wrong signature would not be caught at load.
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

// The loaded library, or null with the reason in *why.
const Curl* loadCurl(std::string* why) {
  static std::once_flag once;
  static Curl curl;
  static bool loaded = false;
  static std::string failure;
  // Runs once for all threads, and a failed load is final: later calls return null with the same
  // reason and do not try again.
  std::call_once(once, [] {
    void* lib = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failure = e ? e : "not found";
      return;
    }
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      all = all && fn != nullptr;
    };
    bind(curl.global_init, "curl_global_init");
    bind(curl.easy_init, "curl_easy_init");
    bind(curl.easy_setopt, "curl_easy_setopt");
    bind(curl.easy_cleanup, "curl_easy_cleanup");
    bind(curl.easy_strerror, "curl_easy_strerror");
    bind(curl.multi_init, "curl_multi_init");
    bind(curl.multi_add_handle, "curl_multi_add_handle");
    bind(curl.multi_remove_handle, "curl_multi_remove_handle");
    bind(curl.multi_perform, "curl_multi_perform");
    bind(curl.multi_poll, "curl_multi_poll");
    bind(curl.multi_info_read, "curl_multi_info_read");
    bind(curl.multi_cleanup, "curl_multi_cleanup");
    bind(curl.slist_append, "curl_slist_append");
    bind(curl.slist_free_all, "curl_slist_free_all");
    if (!all) {
      failure = std::string(kCurlLibrary) + " lacks a function this program needs";
      return;
    }
    // Global set-up belongs inside the once-block, since the first exchanges may start on several
    // probe threads together.
    curl.global_init(CURL_GLOBAL_DEFAULT);
    loaded = true;
  });
  if (!loaded && why) *why = failure;
  return loaded ? &curl : nullptr;
}

struct Transfer {
  const HttpRequest* req = nullptr;
  HttpResponse* resp = nullptr;
  // Set at the blank line that ends a head with a status of 200 or more; exchange() uses it to
  // choose between sendError and readError.
  bool headDone = false;
  bool capped = false;
  int pendingStatus = 0;
};

// Gets one header line per call, line end included. Returning anything but the full size would
// make libcurl abort the transfer, so lines that do not parse are passed over.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // Takes the three characters after the first space: "HTTP/2 200" and "HTTP/1.1 200 OK" both
    // give 200. A line with no space gives 0, which never completes a head.
    const auto sp = line.find(' ');
    t->pendingStatus =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    // A new status line starts a new head, so cookies from an earlier, interim one are dropped.
    t->resp->cookies.clear();
  } else if (line == "\r\n" || line == "\n") {
    // Interim 1xx heads are followed by the real one.
    if (t->pendingStatus >= 200) {
      t->resp->status = t->pendingStatus;
      t->headDone = true;
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    if (base::toLower(line.substr(0, colon)) == "set-cookie") {
      if (auto c = parseSetCookie(base::trimSpace(line.substr(colon + 1))))
        t->resp->cookies.push_back(*c);
    }
  }
  return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  // The inner min keeps this unsigned subtraction from wrapping. With maxBody 10 and 8 bytes held,
  // room is 2: a chunk of 5 adds 2 bytes and sets capped, while a chunk of exactly 2 fits and the
  // transfer goes on.
  const std::size_t room = t->req->maxBody - std::min(t->req->maxBody, t->resp->body.size());
  if (len > room) {
    t->resp->body.append(data, room);
    t->capped = true;
    return 0;  // stops the transfer; the body read so far is the body
  }
  t->resp->body.append(data, len);
  return len;
}

base::Error curlError(const Curl& curl, CURLcode code, const char* detail) {
  std::string text =
      detail && *detail ? std::string(detail) : std::string(curl.easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return base::newError(text);
}

}  // namespace

// Attributes after the first ';' are dropped and only the first '=' splits: sid="a=b"; Path=/
// gives sid and a=b. A header with no '=' in its first part, or with an empty name, gives nothing.
std::optional<std::pair<std::string, std::string>> parseSetCookie(std::string_view header) {
  const auto semi = header.find(';');
  const std::string_view pair = header.substr(0, semi);
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string name = base::trimSpace(pair.substr(0, eq));
  std::string value = base::trimSpace(pair.substr(eq + 1));
  if (name.empty()) return std::nullopt;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::make_pair(std::move(name), std::move(value));
}

HttpOutcome exchange(const base::Context& ctx, const HttpRequest& req) {
  HttpOutcome out;
  if (auto err = ctx.err()) {
    out.sendError = err;
    return out;
  }
  std::string why;
  const Curl* lib = loadCurl(&why);
  if (!lib) {
    out.sendError = base::newError("HTTP is unavailable: " + why);
    return out;
  }
  const Curl& curl = *lib;
  CURL* e = curl.easy_init();
  CURLM* m = curl.multi_init();
  if (!e || !m) {
    if (e) curl.easy_cleanup(e);
    if (m) curl.multi_cleanup(m);
    out.sendError = base::newError("could not start an HTTP transfer");
    return out;
  }
  Transfer t{&req, &out.response};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : req.headers)
    headers = curl.slist_append(headers, (k + ": " + v).c_str());
  // The empty value tells libcurl to leave out "Expect: 100-continue", which it can otherwise add
  // to larger bodies and then wait on.
  headers = curl.slist_append(headers, "Expect:");
  curl.easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  // CUSTOMREQUEST only changes the method's name; without NOBODY libcurl would wait for a body
  // that a HEAD reply never carries.
  if (req.method == "HEAD") curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
  const bool sendsBody =
      req.body || req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
  if (sendsBody) {
    // An empty POST still says "Content-Length: 0"; curl's form content type is never sent.
    static const char kEmpty[] = "";
    // libcurl keeps this pointer and does not copy the bytes, so req.body must stay unchanged
    // until the handle is cleaned up. The explicit size lets a body hold NUL bytes.
    curl.easy_setopt(e, CURLOPT_POSTFIELDS, req.body ? req.body->data() : kEmpty);
    curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(req.body ? req.body->size() : 0));
    bool typed = false;
    for (const auto& [k, v] : req.headers) typed = typed || base::toLower(k) == "content-type";
    if (!typed) headers = curl.slist_append(headers, "Content-Type:");
  }
  curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  if (!req.cookie.empty()) curl.easy_setopt(e, CURLOPT_COOKIE, req.cookie.c_str());
  curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl.easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl.easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl.multi_add_handle(m, e);

  const int wake = ctx.wakeFd();
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  for (;;) {
    int running = 0;
    curl.multi_perform(m, &running);
    if (running == 0) break;
    curl_waitfd extra{wake, CURL_WAIT_POLLIN, 0};
    // Wakes on socket activity, on the context's descriptor or after a second at most, so
    // cancellation is still noticed when wake is negative and the descriptor is left out.
    curl.multi_poll(m, &extra, wake >= 0 ? 1 : 0, 1000, nullptr);
    if (ctx.done()) {
      cancelled = true;
      break;
    }
  }
  if (!cancelled) {
    int left = 0;
    while (CURLMsg* msg = curl.multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  // The easy handle leaves the multi handle before either is freed, and the header list goes last
  // because the easy handle still points at it.
  curl.multi_remove_handle(m, e);
  curl.easy_cleanup(e);
  curl.multi_cleanup(m);
  curl.slist_free_all(headers);

  if (cancelled) {
    (t.headDone ? out.readError : out.sendError) = ctx.err();
    return out;
  }
  // onBody's stop at the cap comes back as a write error; it counts as success, with the cut body
  // as the result.
  if (result == CURLE_WRITE_ERROR && t.capped) result = CURLE_OK;
  if (result != CURLE_OK) {
    (t.headDone ? out.readError : out.sendError) = curlError(curl, result, errbuf);
  }
  return out;
}

// Covers only the codes listed: 206, though a standard code, gives an empty string.
std::string statusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Request Entity Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace quelvovpn::api
