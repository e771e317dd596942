/*
 * Measures a download from a leased point by counting body bytes against a clock. create builds
 * the trust context first, then the session that uses it, then the HTTP client over that session,
 * and a client is ready only after all three. download sends one request with the current cancel
 * token, refuses an unsuitable head, then reads chunk by chunk until the body ends or the time is
 * used up. Hitting the time limit, cutting off a body and closing share abortConnections, which
 * cancels that token and aborts the session.
 */
#include "features/best_location/speed_point_client.h"

#include <libsoup/soup.h>

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/soup_transport.h"
#include "services/my_api/tls_trust_anchors.h"
#include "utils/whole_decimal.h"

namespace quelvo {

namespace {

// Holds one of three results: a chunk, an error, or neither, which means the body has ended. A
// read that ran out of time is not represented here; download sees that as an empty optional
// around the whole struct.
struct ReadOutcome {
  std::optional<std::string> chunk;
  std::exception_ptr error;
};

// A read whose failure is a value, so that a read left behind at the cap reports nothing.
Task<ReadOutcome> readSafely(std::shared_ptr<BodyStream> stream) {
  try {
    auto reading = stream->read();
    auto chunk = co_await reading;
    co_return ReadOutcome{std::move(chunk), nullptr};
  } catch (...) {
    // Cancellation has to keep unwinding the coroutine; only other failures become a value.
    rethrowIfCancelled();
    co_return ReadOutcome{std::nullopt, std::current_exception()};
  }
}

// A missing header, or one that is not a whole decimal number, counts as a mismatch, so a body of
// undeclared length is refused.
bool lengthIs(const HttpResponse& response, int64_t count) {
  auto header = response.headers.get("content-length");
  if (!header) return false;
  const std::optional<int64_t> value = wholeDecimal<int64_t>(*header);
  return value && *value == count;
}

std::chrono::microseconds since(MonoTime start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(scheduler().now() - start);
}

}  // namespace

// Leaves session_ null and client_ empty; create fills them in, and the null checks on session_
// cover an object that never got that far.
SpeedPointClient::SpeedPointClient(std::string url, std::string token)
    : url_(std::move(url)), token_(std::move(token)) {}

std::shared_ptr<SpeedPointClient> SpeedPointClient::create(const SpeedPoint& point) {
  auto trust = TlsTrustContext::anchorsOnly(SpeedPoint::certificateBlocks(point.certificatePem));
  if (!trust) throw SpeedPointError("invalid_grant");
  auto self = std::make_shared<SpeedPointClient>(point.url, point.token);
  self->trust_ = std::move(trust);
  // The factory's configurers (the app's trust context among them) run first; the point's own
  // database replaces theirs.
  self->session_ = HttpSessionFactory::create();
  soup_session_set_tls_database(self->session_, self->trust_->database());
  // Without the decoder the bytes counted are the bytes sent, which keeps them comparable with
  // content-length and the requested count.
  soup_session_remove_feature_by_type(self->session_, SOUP_TYPE_CONTENT_DECODER);
  g_object_set(self->session_, "idle-timeout", kSpeedIdleTimeoutSeconds, nullptr);
  BaseOptions base;
  base.connectTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedConnectLimit);
  base.sendTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedHeadLimit);
  base.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedStallLimit);
  base.followRedirects = false;
  base.responseType = ResponseType::Stream;
  self->client_ = std::make_shared<HttpClient>(std::move(base),
                                               std::make_shared<SoupTransport>(self->session_));
  return self;
}

SpeedPointClient::~SpeedPointClient() {
  close();
  if (session_) g_object_unref(session_);
}

void SpeedPointClient::abortConnections() {
  current_.cancel("speed point closed");
  // A cancelled token would fail every later request that carries it. The fresh one keeps the
  // client usable after a download was cut by its limit; only closed_ refuses new downloads for
  // good.
  current_ = CancelToken();
  if (session_) soup_session_abort(session_);
}

void SpeedPointClient::close() {
  if (closed_) return;
  closed_ = true;
  abortConnections();
}

Task<SpeedPointClient::Result> SpeedPointClient::download(int64_t count, Check check,
                                                          OnChunk onChunk,
                                                          std::optional<Duration> limit) {
  // Keeps the client, and with it the session, alive while this coroutine is suspended, even if
  // the caller drops its own reference.
  auto self = shared_from_this();
  if (closed_) throw SpeedPointError("cancelled");
  check();
  const MonoTime began = scheduler().now();
  // Dereferences limit, so it may be called only when a limit was given.
  auto leftOfLimit = [&] {
    return std::chrono::duration_cast<Duration>(*limit - (scheduler().now() - began));
  };
  if (limit && leftOfLimit() <= Duration::zero()) throw SpeedPointError("speed_limit");
  Options options;
  options.headers.set("authorization", "Bearer " + token_);
  options.headers.set("accept-encoding", "identity");
  options.cancelToken = current_;
  auto request = client_->get(url_ + "/download", options, {{"bytes", std::to_string(count)}});
  HttpResponse response;
  if (limit) {
    auto head = withTimeout(std::move(request), leftOfLimit());
    auto answered = co_await head;
    if (!answered) {
      // The timed-out request may still be running on the session, so it is aborted before the
      // error goes out.
      abortConnections();
      throw SpeedPointError("speed_limit");
    }
    response = std::move(*answered);
  } else {
    response = co_await request;
  }
  auto stream = response.stream;
  check();
  // The declared length must equal count before a byte is read, so an error page or a shorter file
  // is never measured as a speed.
  if (response.status != 200 || !lengthIs(response, count) ||
      response.headers.get("content-encoding") || !stream) {
    if (stream) stream->close();
    throw SpeedPointError("invalid_download");
  }
  // With a limit the wait for the head is part of the measured time; without one the clock starts
  // once the head is in.
  const MonoTime start = limit ? began : scheduler().now();
  const auto cap = limit ? std::chrono::duration_cast<std::chrono::microseconds>(*limit)
                         : std::chrono::duration_cast<std::chrono::microseconds>(kSpeedMeasuredCap);
  Result result;
  while (true) {
    std::optional<ReadOutcome> outcome;
    if (limit) {
      // Each read gets only what remains: with a limit of 10 s and a head that took 2 s, the first
      // read may wait 8 s, and a read starting at 9 s may wait 1 s.
      const auto left = std::chrono::duration_cast<Duration>(cap - since(start));
      if (left <= Duration::zero()) break;
      auto reading = withTimeout(readSafely(stream), left);
      outcome = co_await reading;
      if (!outcome) break;
    } else {
      // A stall is the client's receive limit; the time cap is looked at as each chunk comes.
      auto reading = readSafely(stream);
      outcome = co_await reading;
    }
    if (outcome->error) {
      // The cap closed the stream under the read: the bytes so far are the result.
      if (limit && since(start) >= cap) break;
      std::rethrow_exception(outcome->error);
    }
    if (!outcome->chunk) break;
    check();
    result.bytes += static_cast<int64_t>(outcome->chunk->size());
    if (result.bytes > count) {
      stream->close();
      throw SpeedPointError("budget_exceeded");
    }
    result.elapsed = since(start);
    onChunk(result.bytes, result.elapsed);
    // The chunk that crosses the cap is already counted. One arriving at 16 s adds its bytes and
    // ends the loop with about 16 s elapsed, so bytes and time still belong together.
    if (!limit && since(start) >= cap) break;
  }
  // Under a limit the time is clipped, because a timer can fire slightly late and would otherwise
  // report more than the limit.
  result.elapsed = limit ? std::min(since(start), cap) : since(start);
  // Both conditions matter: a body that arrived whole is not marked as capped even when it
  // finished right at the cap.
  if (result.bytes < count && since(start) >= cap) {
    result.capped = true;
    stream->close();
    abortConnections();
  }
  co_return result;
}

}  // namespace quelvo
