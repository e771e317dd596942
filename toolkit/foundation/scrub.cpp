#include "foundation/scrub.h"

#include <glib.h>

#include "foundation/regex.h"

namespace quelvo {
namespace {

constexpr std::string_view kRedacted = "<redacted>";
constexpr size_t kOpaqueRunMin = 32;
constexpr size_t kOpaqueSegmentMin = 16;

// Byte-wise matching: invalid UTF-8 in a log line must never make a secret slip through.
const RegexOptions kOptions{.caseless = true, .raw = true};

// The patterns are constants: one that does not compile is a programming error.
Regex compiled(std::string_view pattern) {
  auto r = Regex::compile(pattern, kOptions);
  if (!r) g_error("scrub pattern: %s", r.error().message.c_str());
  return std::move(r).value();
}

const Regex& bearerPattern() {
  static const Regex r = compiled(R"(\b(bearer)(\s+)[A-Za-z0-9\-._~+/]+=*)");
  return r;
}

// name, closing quote of the name, separator, then the value in one of its forms.
const Regex& secretValuePattern() {
  static const Regex r = compiled(
      R"((?<![A-Za-z0-9_])([A-Za-z0-9_.-]*(?:token|key|password|passwd|pwd|secret)s?(?:[_-][A-Za-z0-9]+)*))"
      R"((\\?["']?)(\s*[:=]\s*))"
      R"((?:("(?:[^"\\]|\\.)*")|(\\"[^"]*?\\")|('[^']*')|(\[[^\]]*\])|([^\s,;&"'<>(){}\[\]]+)))");
  return r;
}

const Regex& jwtPattern() {
  static const Regex r =
      compiled(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]*)?)");
  return r;
}

const Regex& emailPattern() {
  static const Regex r =
      compiled(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})");
  return r;
}

const Regex& runPattern() {
  static const Regex r = compiled(R"((?<![A-Za-z0-9+/_-])[A-Za-z0-9+/_-]{32,}={0,2})");
  return r;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A hex digest, or a random-looking mix of letters and digits with one long unbroken stretch.
// UUIDs and snake_case identifiers (short segments) and plain words stay readable.
bool looksOpaque(std::string_view run) {
  while (!run.empty() && run.back() == '=') run.remove_suffix(1);
  if (run.size() < kOpaqueRunMin) return false;
  bool allHex = true, digit = false, letter = false;
  size_t segment = 0, longest = 0;
  for (const char c : run) {
    allHex = allHex && isHex(c);
    digit = digit || isDigit(c);
    letter = letter || isLetter(c);
    segment = (isDigit(c) || isLetter(c)) ? segment + 1 : 0;
    longest = std::max(longest, segment);
  }
  if (allHex) return true;
  return digit && letter && longest >= kOpaqueSegmentMin;
}

// Quotes around a value stay, so JSON remains JSON.
std::string maskValue(const RegexMatch& m) {
  std::string out = m.group(1) + m.group(2) + m.group(3);
  if (m.matched(4)) return out + "\"" + std::string(kRedacted) + "\"";
  if (m.matched(5)) return out + "\\\"" + std::string(kRedacted) + "\\\"";
  if (m.matched(6)) return out + "'" + std::string(kRedacted) + "'";
  if (m.matched(7)) return out + "[" + std::string(kRedacted) + "]";
  return out + std::string(kRedacted);
}

}  // namespace

std::string scrubText(std::string_view text) {
  std::string out = bearerPattern().replace(
      text, [](const RegexMatch& m) { return m.group(1) + m.group(2) + std::string(kRedacted); });
  out = secretValuePattern().replace(out, maskValue);
  out = jwtPattern().replace(out, kRedacted);
  out = emailPattern().replace(out, "<email>");
  out = runPattern().replace(out, [](const RegexMatch& m) {
    return looksOpaque(m.text()) ? std::string(kRedacted) : m.text();
  });
  return out;
}

}  // namespace quelvo
