/*
 * Implements lookups over a captured request and builders for a scripted answer. Header lookups
 * share one case-insensitive name match, and cookies and the bearer token are read through them,
 * while query and path parameters need an exact name. Absence is reported as nullopt, so an empty
 * value stays distinguishable from a missing one. JSON answers are serialised to text when built,
 * and the chainable setters then add headers or a delay to the same object.
 */
#include "fakes/http_exchange.h"

#include <strings.h>

namespace quelvo::fakes {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // strncasecmp gets an explicit length because a string_view need not end in a null byte; the
  // size check first also keeps a mere prefix from matching.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return std::nullopt;
}

std::vector<std::string> FakeRequest::headerValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) out.push_back(v);
  return out;
}

std::optional<std::string> FakeRequest::param(std::string_view name) const {
  for (const auto& [k, v] : queryParams)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<std::string> FakeRequest::pathParam(std::string_view name) const {
  for (const auto& [k, v] : pathParams)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<std::string> FakeRequest::cookie(std::string_view name) const {
  // Names are case-sensitive and the first match wins. Each piece is cut at its first "=" only, so
  // "a=1; b=x=y" yields "x=y" for "b"; a piece without "=" is skipped.
  for (const auto& line : headerValues("Cookie")) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      const auto piece = trim(rest.substr(0, semi));
      // Without a further ";" the rest becomes empty, which ends the loop after this last piece.
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      const auto eq = piece.find('=');
      if (eq != std::string_view::npos && trim(piece.substr(0, eq)) == name)
        return std::string(trim(piece.substr(eq + 1)));
    }
  }
  return std::nullopt;
}

std::optional<std::string> FakeRequest::bearer() const {
  const auto auth = header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // The scheme must be spelled exactly "Bearer " and at least one character must follow, so a
  // header holding only the prefix counts as no token.
  if (!auth || auth->size() <= kPrefix.size() || auth->compare(0, kPrefix.size(), kPrefix) != 0)
    return std::nullopt;
  return auth->substr(kPrefix.size());
}

nlohmann::json FakeRequest::json() const {
  // With exceptions off, bad input gives a discarded value, for which is_object() is false; check
  // that before reading keys.
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

FakeResponse FakeResponse::json(int status, const nlohmann::json& body) {
  FakeResponse r;
  r.status = status;
  r.body = body.dump();
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string contentType) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  // An empty contentType sends no such header at all.
  if (!contentType.empty()) r.headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

FakeResponse FakeResponse::success(const nlohmann::json& data, int status) {
  return json(status, successEnvelope(data));
}

FakeResponse FakeResponse::refusal(int status, std::string message, std::string errorCode) {
  return json(status, refusalEnvelope(message, errorCode));
}

FakeResponse FakeResponse::hang() {
  FakeResponse r;
  r.kind = Kind::Hang;
  return r;
}

FakeResponse FakeResponse::closeEarly() {
  FakeResponse r;
  r.kind = Kind::Close;
  return r;
}

FakeResponse& FakeResponse::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeResponse& FakeResponse::setCookie(std::string cookie) {
  return header("Set-Cookie", std::move(cookie));
}

FakeResponse& FakeResponse::retryAfter(int seconds) {
  return header("Retry-After", std::to_string(seconds));
}

FakeResponse& FakeResponse::after(std::chrono::milliseconds wait) {
  delay = wait;
  return *this;
}

nlohmann::json successEnvelope(const nlohmann::json& data) {
  return {{"status", "success"}, {"data", data}};
}

nlohmann::json refusalEnvelope(std::string_view message, std::string_view errorCode) {
  nlohmann::json body = {{"status", "error"}, {"message", message}};
  // The key is left out rather than sent empty, so a client sees a refusal without a code.
  if (!errorCode.empty()) body["error_code"] = errorCode;
  return body;
}

}  // namespace quelvo::fakes
