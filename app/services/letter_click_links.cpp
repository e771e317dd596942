/*
 * Recognises links of the click counter, asks the counter where they lead and opens the result.
 * consider() decides from the link's text alone whether the link is taken and spawns the slow
 * part. handle() fetches the answer through the replaceable fetch slot, boils it down to a
 * destination and a reason, sends one event, and then reopens the destination in the application
 * or launches the browser. The repeat memory and the fetch slot are process-wide and are emptied
 * by resetForTest().
 */
#include "services/letter_click_links.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_response.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/soup_transport.h"
#include "services/purchase_entry.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "services/web_link.h"

namespace quelvo {
namespace {

constexpr Logger kLetterClickLog("LetterClickLinks");
constexpr auto kLetterClickLimit = std::chrono::seconds(8);
constexpr auto kLetterClickRepeat = std::chrono::seconds(10);
constexpr std::string_view kLetterClickPrefix = "/__api/m/t/c/";

struct LetterClickMemory {
  std::optional<std::string> lastToken;
  std::optional<MonoTime> lastAt;
};

LetterClickMemory& letterClickMemory() {
  static LetterClickMemory m;
  return m;
}

// The path of a link the counter may own: https, no user info, port 443 or none, a counter host.
std::optional<std::string> letterClickCounterPath(const std::optional<std::string>& link) {
  if (!link) return std::nullopt;
  // G_URI_FLAGS_ENCODED leaves percent escapes in the path as written, so the prefix and length
  // checks see the raw text: "%61" counts as three characters and does not pass for "a".
  GUri* uri = g_uri_parse(link->c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> path;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const int port = g_uri_get_port(uri);
  if (scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0 &&
      g_uri_get_userinfo(uri) == nullptr && (port == -1 || port == 443) && host != nullptr) {
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    const auto& hosts = EndpointConfig::current().letterClickHosts;
    // The whole host must match an entry as it is listed; a subdomain counts when it is listed
    // itself.
    if (std::find(hosts.begin(), hosts.end(), lower) != hosts.end()) {
      path = g_uri_get_path(uri);
    }
  }
  g_uri_unref(uri);
  return path;
}

// The 32 characters after the prefix, when the path is exactly that.
std::optional<std::string> letterClickTail(const std::string& path) {
  if (!path.starts_with(kLetterClickPrefix)) return std::nullopt;
  std::string tail = path.substr(kLetterClickPrefix.size());
  // The prefix is 13 characters, so a fitting path has exactly 45. A slash after a full token
  // makes the tail 33 long and fails on length; 31 characters and a slash make 32, which the
  // search for "/" catches.
  if (tail.size() != 32 || tail.find('/') != std::string::npos) return std::nullopt;
  return tail;
}

LetterClickLinks::Fetch& letterClickFetchSlot() {
  static LetterClickLinks::Fetch slot;
  return slot;
}

}  // namespace

std::optional<std::string> LetterClickLinks::tokenOf(const std::optional<std::string>& link) {
  const auto path = letterClickCounterPath(link);
  if (!path) return std::nullopt;
  const auto tail = letterClickTail(*path);
  if (!tail) return std::nullopt;
  // Capitals are refused: a tail with "A" to "F" is no token, but it still passes
  // _isCounterShaped(), so consider() opens it in the browser without asking the counter.
  const bool hex = std::all_of(tail->begin(), tail->end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!hex) return std::nullopt;
  return tail;
}

bool LetterClickLinks::_isCounterShaped(const std::optional<std::string>& link) {
  const auto path = letterClickCounterPath(link);
  return path && letterClickTail(*path);
}

bool LetterClickLinks::consider(const std::optional<std::string>& link, Reopen reopen) {
  if (const auto token = tokenOf(link)) {
    auto& m = letterClickMemory();
    const auto now = scheduler().now();
    // A repeat does not move lastAt, so the window runs from the last handled click: with clicks
    // on one token at 0, 6 and 11 s, the second is swallowed and the third handled.
    if (m.lastToken == token && m.lastAt && now - *m.lastAt < kLetterClickRepeat) return true;
    // Remembered before the spawn, so a second call made while the counter is still being asked
    // already counts as a repeat.
    m.lastToken = token;
    m.lastAt = now;
    spawn(handle(*link, std::move(reopen)), "letter link");
    return true;
  }
  if (_isCounterShaped(link)) {
    _event("fallback", _label(*link), "token_shape");
    // The link is a parameter and not a capture: a coroutine lambda's captures live in the lambda
    // object, which is gone after this statement, while its parameters live in the coroutine's
    // frame.
    spawn(
        [](std::string l) -> Task<void> {
          auto opening = _openInBrowser(std::move(l));
          co_await opening;
        }(*link),
        "letter link fallback");
    return true;
  }
  return false;
}

// The label goes into telemetry, so just a short plain value of the "t" parameter gets through:
// "t=Welcome_1" gives "welcome_1", while an empty value, one with a space or one of 33 characters
// gives "link".
std::string LetterClickLinks::_label(const std::string& link) {
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  std::string label = "link";
  if (uri == nullptr) return label;
  if (const char* query = g_uri_get_query(uri)) {
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params != nullptr) {
      if (const auto* t = static_cast<const char*>(g_hash_table_lookup(params, "t"))) {
        std::string lower = t;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        const bool fits =
            !lower.empty() && lower.size() <= 32 &&
            std::all_of(lower.begin(), lower.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            });
        if (fits) label = lower;
      }
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(uri);
  return label;
}

// Filled on first use and again after resetForTest(). The reference lets a test put its own
// function in the slot.
LetterClickLinks::Fetch& LetterClickLinks::_fetch() {
  auto& slot = letterClickFetchSlot();
  if (!slot) slot = [](std::string link) { return _defaultFetch(std::move(link)); };
  return slot;
}

Task<std::pair<std::optional<std::string>, int>> LetterClickLinks::_defaultFetch(std::string link) {
  // A session of its own: no cookie jar, no Authorization, nothing of the backend pipeline.
  SoupSession* session = HttpSessionFactory::create();
  SoupTransport transport(session);
  g_object_unref(session);
  auto request = std::make_shared<RequestOptions>();
  request->method = "GET";
  request->url = link;
  request->headers.set("Accept", "application/json");
  request->connectTimeout = kLetterClickLimit;
  request->receiveTimeout = kLetterClickLimit;
  // A redirect comes back with its own status, which handle() reports as, for example, "http_302".
  request->followRedirects = false;
  request->validateStatus = acceptEveryStatus;
  request->responseType = ResponseType::Stream;
  std::exception_ptr error;
  std::pair<std::optional<std::string>, int> answer{std::string(), 0};
  try {
    auto sending = transport.send(request);
    HttpResponse response = co_await sending;
    answer.second = response.status;
    std::string body;
    bool over = false;
    if (response.stream) {
      while (true) {
        auto reading = response.stream->read();
        const std::optional<std::string> chunk = co_await reading;
        if (!chunk) break;
        body += *chunk;
        // Checked after each chunk, so the body held is at most the limit plus one chunk. Exactly
        // 65536 bytes still pass; one more drops the body but keeps the status.
        if (body.size() > kLetterClickBodyLimit) {
          over = true;
          break;
        }
      }
      response.stream->close();
    } else {
      body = response.text;
      over = body.size() > kLetterClickBodyLimit;
    }
    answer.first = over ? std::nullopt : std::optional<std::string>(std::move(body));
  } catch (...) {
    // Held until the transport is closed, so that close() runs after success, failure and
    // cancellation alike.
    error = std::current_exception();
  }
  transport.close();
  if (error) std::rethrow_exception(error);
  co_return answer;
}

Task<bool> LetterClickLinks::_openInBrowser(std::string link) {
  try {
    auto opening = launchUrl(std::move(link), LaunchMode::externalApplication);
    const bool opened = co_await opening;
    co_return opened;
  } catch (...) {
    rethrowIfCancelled();
    kLetterClickLog.debug("LetterClickLinks: browser unavailable: {}",
                          describeCurrentException().logLine());
  }
  co_return false;
}

void LetterClickLinks::_event(const std::string& result, const std::string& label,
                              const std::string& reason) {
  AppActionEvents::send(
      "ui_action",
      {{"action", "letter_link"}, {"result", result}, {"label", label}, {"reason", reason}});
}

Task<void> LetterClickLinks::handle(std::string link, Reopen reopen) {
  const std::string label = _label(link);
  std::optional<std::string> destination;
  std::string reason;
  try {
    // The request limits connecting and receiving separately, so 6 s of each would pass both; this
    // bounds the whole exchange to 8 s. An empty answer means the time ran out.
    auto asking = withTimeout(_fetch()(link), kLetterClickLimit);
    const auto answer = co_await asking;
    if (!answer) {
      reason = "timeout";
    } else if (answer->second != 200) {
      // The status is judged before the body, so an oversized 404 answer is reported as "http_404"
      // and not as "bad_body".
      reason = "http_" + std::to_string(answer->second);
    } else if (!answer->first) {
      reason = "bad_body";
    } else {
      std::string parseError;
      const nlohmann::json body = parseJsonBounded(*answer->first, &parseError);
      if (body.is_discarded()) {
        reason = "error";
      } else {
        // JSON that parses but holds no usable address, such as [1] or {"url": 5}, ends as
        // "bad_body"; text that does not parse is "error".
        const nlohmann::json* url = body.is_object() ? jsonMember(body, "url") : nullptr;
        if (url != nullptr && url->is_string() && isWebLink(url->get<std::string>())) {
          destination = url->get<std::string>();
          reason = "ok";
        } else {
          reason = "bad_body";
        }
      }
    }
  } catch (const HttpClientError& e) {
    const bool timedOut = e.kind() == HttpErrorKind::connectionTimeout ||
                          e.kind() == HttpErrorKind::receiveTimeout ||
                          e.kind() == HttpErrorKind::sendTimeout;
    reason = timedOut ? "timeout" : "error";
  } catch (...) {
    rethrowIfCancelled();
    reason = "error";
  }
  if (destination && purchaseEntryFromUri(*destination)) {
    _event("order", label, reason);
    // With an empty Reopen the event is still sent, but nothing opens.
    if (reopen) reopen(*destination, "letter");
    co_return;
  }
  if (!destination) {
    _event("fallback", label, reason);
    auto opening = _openInBrowser(link);
    co_await opening;
    co_return;
  }
  _event("browser", label, reason);
  auto opening = _openInBrowser(*destination);
  co_await opening;
}

void LetterClickLinks::resetForTest() {
  letterClickMemory() = {};
  letterClickFetchSlot() = nullptr;
}

}  // namespace quelvo
