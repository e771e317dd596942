/*
 * Sends the account's calls to the JSON API and keeps the session tokens they need. Do fixes a
 * call's token generation and hands it to attempt, which moves to another base after a network
 * failure; request performs one HTTP exchange and sorts the result into payload, APIError or
 * TransportFailure. A 401 leads Do through refreshFor, itself a nested Do, and then to one more
 * attempt. Tokens, generation and current base are shared under mu_, which is released before
 * network traffic and callbacks, so code that waited must compare the generation again before it
 * stores tokens.
 */
#include "internal/api/client.h"

#include <algorithm>

#include "internal/api/http.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/strings.h"
#include "kestrix/core/scrub/scrub.h"

namespace quelvovpn::api {

const base::Error ErrSessionChanged =
    base::newError("account session changed while the request was in flight");
const base::Error ErrNotSignedIn = base::newError("not signed in");

std::string APIError::text() const {
  if (!Message.empty()) return Message;
  return base::sprintf("backend returned HTTP %d", Status);
}

namespace {

// The build's API bases: the primary, then the fall-backs in the order they are tried.
const std::vector<std::string> kDefaultBases = {
    "https://api.quelvovpn.com",
    "https://api.quelvovpn.net",
    "https://api.quelvo.app",
    "https://api-eu.quelvovpn.com",
    "https://api-asia.quelvovpn.com",
    "https://edge.quelvovpn.net",
    "https://www.quelvovpn.com/backend",
};

std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool resendable(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// Cuts to at most n bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  // s is longer than n here, so s[end] exists. Continuation bytes have the form 10xxxxxx: with "é"
  // (C3 A9) and n = 1, s[1] is A9, so end steps back to 0 and the whole character is dropped.
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string formEscape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// data points into the Json given to readEnvelope, so that Json must outlive the envelope.
// hasFreeVpn is optional because an absent flag must leave the client's last known value alone.
struct Envelope {
  std::string status, message, errorCode;
  std::optional<bool> hasFreeVpn;
  const Json* data = nullptr;
};

// Lenient: a body that is not JSON, or fields of other types, leave the envelope empty.
Envelope readEnvelope(const Json& j) {
  Envelope e;
  if (!j.is_object()) return e;
  auto text = [&](const char* k, std::string& out) {
    if (auto it = j.find(k); it != j.end() && it->is_string()) out = it->get<std::string>();
  };
  text("status", e.status);
  text("message", e.message);
  text("error_code", e.errorCode);
  if (auto it = j.find("has_free_vpn"); it != j.end() && it->is_boolean())
    e.hasFreeVpn = it->get<bool>();
  // A "data" key holding null still sets the pointer, so the payload becomes null rather than the
  // whole reply.
  if (auto it = j.find("data"); it != j.end()) e.data = &*it;
  return e;
}

}  // namespace

std::vector<std::string> builtinBases() {
  const std::string env = base::getEnv(kBasesEnv);
  if (env.empty()) return kDefaultBases;
  std::vector<std::string> out;
  for (auto& b : base::splitList(env)) out.push_back(trimSlashes(b));
  return out;
}

base::Error checkBase(std::string_view b) {
  std::string_view rest;
  bool https;
  if (b.rfind("https://", 0) == 0) {
    https = true;
    rest = b.substr(8);
  } else if (b.rfind("http://", 0) == 0) {
    https = false;
    rest = b.substr(7);
  } else {
    return base::errorf("API base %q is not an http(s) URL", std::string(b));
  }
  std::string_view hostPort = rest.substr(0, rest.find('/'));
  if (hostPort.empty()) return base::errorf("API base %q has no host", std::string(b));
  if (https) return nullptr;
  std::string_view host = hostPort;
  // A bracketed IPv6 host holds colons itself, so it is cut after "]": "[::1]:8080" has "]" at
  // index 4 and gives "[::1]". With no "]", npos + 1 wraps to 0 and the empty host is refused
  // below.
  if (host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (isLoopbackHost(base::toLower(host))) return nullptr;
  return base::errorf(
      "refusing the plain-http API base %q: only https, or http on this machine, may carry the "
      "session",
      std::string(b));
}

Client::Client(std::string b, Identity identity, Options options)
    : clock_(options.clock ? *options.clock : base::realClock()),
      probe_(options.probe ? options.probe : ProbeFn(probeEndpoint)),
      onRecheckDone_(std::move(options.onRecheckDone)),
      identity_(std::move(identity)),
      base_(trimSlashes(std::move(b))),
      lifetime_(base::withCancel(base::Context::background(clock_))) {
  const auto builtins = options.builtins ? *options.builtins : builtinBases();
  // Candidates start with the chosen base, then the rest in list order: choosing C from A, B, C
  // gives C, A, B. Alternatives that checkBase refuses are left out; the chosen one stays, with
  // its refusal kept in baseError_.
  if (std::find(builtins.begin(), builtins.end(), base_) != builtins.end()) {
    endpoints_.push_back(base_);
    for (const auto& other : builtins) {
      if (other != base_ && !checkBase(other)) endpoints_.push_back(other);
    }
  } else {
    endpoints_ = {base_};
  }
  baseError_ = checkBase(base_);
}

std::unique_ptr<Client> Client::New(std::string b, Identity identity) {
  return New(std::move(b), std::move(identity), {});
}

std::unique_ptr<Client> Client::New(std::string b, Identity identity, Options options) {
  return std::unique_ptr<Client>(new Client(std::move(b), std::move(identity), std::move(options)));
}

Client::~Client() {
  // Cancelling comes first so that the join need not wait for the re-check to run its course. A
  // std::thread still joinable when destroyed would terminate the program.
  lifetime_.cancel();
  if (recheck_.joinable()) recheck_.join();
}

void Client::SetTokens(const std::string& access, const std::string& refresh) {
  std::unique_lock lock(mu_);
  access_ = access;
  refresh_ = refresh;
  ++generation_;
}

std::pair<std::string, std::string> Client::Tokens() const {
  std::shared_lock lock(mu_);
  return {access_, refresh_};
}

std::string Client::Base() const {
  std::shared_lock lock(mu_);
  return base_;
}

std::uint64_t Client::Generation() const {
  std::shared_lock lock(mu_);
  return generation_;
}

bool Client::HasFreeVpn() const {
  std::shared_lock lock(mu_);
  return hasFreeVpn_;
}

void Client::OnTokens(TokensFn fn) {
  std::unique_lock lock(mu_);
  onTokens_ = std::move(fn);
}

std::vector<std::string> Client::Endpoints() const {
  std::lock_guard lock(selectMu_);
  return endpoints_;
}

// Comparison and replacement share one exclusive lock, so of two calls started in generation 4 the
// first makes it 5, and the second, still bringing 4, gets ErrSessionChanged.
base::Result<std::pair<std::string, std::string>> Client::adoptSession(
    std::uint64_t gen, const std::optional<std::string>& access,
    const std::optional<std::string>& refresh) {
  std::unique_lock lock(mu_);
  if (gen != generation_) return ErrSessionChanged;
  if (access) access_ = *access;
  if (refresh) refresh_ = *refresh;
  ++generation_;
  return std::make_pair(access_, refresh_);
}

void Client::notifyTokens() {
  TokensFn fn;
  std::pair<std::string, std::string> t;
  {
    std::shared_lock lock(mu_);
    fn = onTokens_;
    t = {access_, refresh_};
  }
  if (fn) fn(t.first, t.second);
}

// Empty values are dropped: {"a": "", "b": "x y"} on "/p" gives "/p?b=x+y", and when nothing is
// left the path gets no "?".
std::string Client::Query(std::string_view path, const std::map<std::string, std::string>& params) {
  std::string q;
  for (const auto& [k, v] : params) {
    if (v.empty()) continue;
    if (!q.empty()) q += '&';
    q += formEscape(k) + "=" + formEscape(v);
  }
  if (q.empty()) return std::string(path);
  return std::string(path) + "?" + q;
}

base::Error Client::Do(const base::Context& ctx, std::string_view method, std::string_view path,
                       const std::optional<Json>& body, Json* out, const CallOptions& options) {
  // Fixed before the first send and kept through refresh and retry, so a sign-in halfway through
  // cannot lend its tokens to this call.
  const std::uint64_t gen = options.generation ? *options.generation : Generation();
  base::Error err = attempt(ctx, method, path, body, out, options, gen);
  const auto* apiErr = base::as<APIError>(err);
  // retried stops the recursion: refreshFor calls Do with it set, so a 401 on the refresh itself
  // is returned as it is.
  if (!apiErr || apiErr->Status != 401 || !options.authenticated || options.retried) return err;
  const base::Error refreshErr = refreshFor(ctx, gen);
  if (!refreshErr) {
    CallOptions again = options;
    again.retried = true;
    // The same generation still fits, because refreshFor stores the new access token without
    // starting another. This second attempt is made for POST and DELETE too, since the backend
    // answered the first with a 401.
    again.generation = gen;
    return attempt(ctx, method, path, body, out, again, gen);
  }
  if (base::is(refreshErr, ErrSessionChanged)) return refreshErr;
  // A refresh that never reached the backend says nothing about the session: report the
  // network (or the interrupt), not an expired session.
  if (base::as<TransportFailure>(refreshErr) || ctx.done())
    return base::errorf("renewing the session: %w", refreshErr);
  // The refresh was refused, brought no access token or had no refresh token to send; the caller
  // sees the first 401, not the refresh's own error.
  return err;
}

base::Error Client::attempt(const base::Context& ctx, std::string_view method,
                            std::string_view path, const std::optional<Json>& body, Json* out,
                            const CallOptions& options, std::uint64_t gen) {
  if (auto err = prepareEndpoint(ctx)) return err;
  std::string used = Base();
  base::Error err = request(ctx, used, method, path, body, out, options, gen);
  // Each failed base is added and handed to switchEndpoint; an empty answer ends the loop with the
  // last network error. A complete reply, even a 500, leads to no switch.
  std::set<std::string> tried;
  while (base::as<TransportFailure>(err) && !ctx.done()) {
    tried.insert(used);
    const std::string next = switchEndpoint(ctx, tried, used);
    if (next.empty()) break;
    // A call that may change data on the backend is never sent twice; the switch stays.
    if (!resendable(method)) break;
    used = next;
    err = request(ctx, used, method, path, body, out, options, gen);
  }
  return err;
}

base::Error Client::request(const base::Context& ctx, const std::string& b, std::string_view method,
                            std::string_view path, const std::optional<Json>& body, Json* out,
                            const CallOptions& options, std::uint64_t gen) {
  // Checked before the request is built, so a client whose base was refused sends neither password
  // nor token, whichever base b is.
  if (baseError_) return baseError_;
  HttpRequest req;
  req.method = std::string(method);
  req.url = b + std::string(path);
  req.timeout = options.timeout ? *options.timeout : std::chrono::milliseconds(kExchangeTimeout);
  req.maxBody = kMaxBodyBytes;
  if (body) {
    req.body = base::encodeCompact(*body);
    req.headers.emplace_back("Content-Type", "application/json");
  }
  req.headers.emplace_back("Accept", "application/json");
  req.headers.emplace_back("X-Client-Features", "split_block");
  if (!identity_.Platform.empty())
    req.headers.emplace_back("X-Client-Platform", identity_.Platform);
  if (!identity_.Version.empty()) req.headers.emplace_back("X-Client-Version", identity_.Version);
  if (!identity_.Install.empty()) req.headers.emplace_back("X-Client-Install", identity_.Install);
  if (!identity_.Device.empty()) req.headers.emplace_back("X-Client-Device", identity_.Device);
  req.headers.emplace_back(
      "User-Agent", "QuelvoVPN-CLI/" + (identity_.Version.empty() ? "dev" : identity_.Version) +
                        " (" + (identity_.Platform.empty() ? "unknown" : identity_.Platform) + ")");
  {
    // Generation, bearer and cookie are read under one lock, so the tokens sent belong to gen. The
    // lock ends before exchange, which may wait as long as the timeout.
    std::shared_lock lock(mu_);
    if (generation_ != gen) return ErrSessionChanged;
    if (options.authenticated && !access_.empty())
      req.headers.emplace_back("Authorization", "Bearer " + access_);
    if (options.refreshCookie && !refresh_.empty()) req.cookie = "refresh_token=" + refresh_;
  }
  const std::string m(method), p(path);
  HttpOutcome outcome = exchange(ctx, req);
  if (outcome.sendError) {
    return base::makeError<TransportFailure>(base::errorf("%s %s: %w", m, p, outcome.sendError));
  }
  const HttpResponse& resp = outcome.response;
  const bool ok2xx = resp.status >= 200 && resp.status <= 299;
  if (outcome.readError) {
    const base::Error read = base::errorf("%s %s: reading the reply: %w", m, p, outcome.readError);
    // A broken 2xx body counts as a network failure, so attempt may try another base. A 502 whose
    // body breaks off gives a plain error and keeps the base, unless the context has ended.
    if (ok2xx || ctx.done()) return base::makeError<TransportFailure>(read);
    return read;
  }
  // Runs before the status is judged, so a new refresh token is kept even when it comes with an
  // error reply.
  if (auto err = captureCookies(resp.cookies, gen)) return err;

  Json parsed;
  bool isJson = false;
  if (!resp.body.empty()) {
    if (auto j = base::parseJSON(resp.body); j.ok()) {
      parsed = std::move(*j);
      isJson = true;
    }
  }
  const Envelope env = isJson ? readEnvelope(parsed) : Envelope{};
  if (env.hasFreeVpn) {
    std::unique_lock lock(mu_);
    hasFreeVpn_ = *env.hasFreeVpn;
  }
  // An envelope can report an error under HTTP 200; the APIError then carries 200, so Do does not
  // take it for a 401. The message falls back from the envelope to the trimmed body, then to the
  // status text.
  if (!ok2xx || env.status == "error") {
    std::string message = env.message;
    if (message.empty()) {
      message = base::trimSpace(resp.body);
      if (message.size() > 300) message = cutUtf8(message, 300) + "...";
    }
    if (message.empty()) message = statusText(resp.status);
    // The text is printed; it may quote the request's secrets back.
    return base::makeError<APIError>(resp.status, kestrix::core::scrub::scrubText(message),
                                     env.errorCode);
  }
  // With no out the body need not be JSON, so a 2xx HTML page counts as success. An empty body
  // leaves *out untouched, so callers should pass a fresh Json.
  if (out) {
    if (env.data) {
      *out = *env.data;
    } else if (!resp.body.empty()) {
      if (!isJson) {
        // The parser's own words (line, column, last byte read) tell a user nothing.
        auto j = base::parseJSON(resp.body);
        if (j.error().text() == "nested too deeply")
          return base::errorf("%s %s: decoding the reply: %w", m, p, j.error());
        return base::errorf("%s %s: the backend's reply is not JSON", m, p);
      }
      *out = std::move(parsed);
    }
  }
  return nullptr;
}

// Stores a rotated refresh token without starting a new generation, since the call it came with
// still runs under gen and may yet retry or adopt. A stale gen fails the whole request, even after
// a 2xx reply.
base::Error Client::captureCookies(const std::vector<std::pair<std::string, std::string>>& cookies,
                                   std::uint64_t gen) {
  bool changed = false;
  TokensFn fn;
  std::pair<std::string, std::string> t;
  {
    std::unique_lock lock(mu_);
    if (generation_ != gen) return ErrSessionChanged;
    for (const auto& [name, value] : cookies) {
      if (name != "refresh_token" || value.empty())
        continue;  // a cleared cookie does not clear the session
      if (value != refresh_) changed = true;
      refresh_ = value;
    }
    fn = onTokens_;
    t = {access_, refresh_};
  }
  if (changed && fn) fn(t.first, t.second);
  return nullptr;
}

base::Error Client::refreshFor(const base::Context& ctx, std::uint64_t gen) {
  {
    std::shared_lock lock(mu_);
    if (gen != generation_) return ErrSessionChanged;
    if (refresh_.empty()) return ErrNotSignedIn;
  }
  Json out;
  CallOptions opts;
  opts.refreshCookie = true;
  opts.retried = true;
  opts.generation = gen;
  if (auto err = Do(ctx, "POST", "/api/refresh-token", std::nullopt, &out, opts)) return err;
  std::string access;
  if (out.is_object()) {
    if (auto it = out.find("access_token"); it != out.end() && it->is_string())
      access = it->get<std::string>();
  }
  if (access.empty()) return base::newError("refresh returned no access token");
  TokensFn fn;
  std::string refresh;
  {
    std::unique_lock lock(mu_);
    // The lock was free during the exchange, so the generation is checked again before the access
    // token is stored. refresh_ is read this late because captureCookies may have replaced it
    // meanwhile.
    if (gen != generation_) return ErrSessionChanged;
    access_ = access;
    refresh = refresh_;
    fn = onTokens_;
  }
  if (fn) fn(access, refresh);
  return nullptr;
}

}  // namespace quelvovpn::api
