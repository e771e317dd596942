#include "kestrix/core/scrub/scrub.h"

#include <algorithm>
#include <array>

namespace kestrix::core::scrub {
namespace {

// Every pass is a hand-written scanner that looks at each byte a bounded number of times: log
// lines carry backend and daemon error texts of any size, and a backtracking pattern over them
// can take minutes. Matching is byte-wise, so invalid UTF-8 never lets a secret slip through.

constexpr std::string_view kRedacted = "<redacted>";
constexpr size_t kOpaqueRunMin = 32;
constexpr size_t kOpaqueSegmentMin = 16;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isLetter(c); }
bool isWord(char c) { return isAlnum(c) || c == '_'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithCaseless(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// What ends an unquoted value, a bearer value included: blanks, list and pair separators,
// quotes (an escaped one too), and brackets, so JSON and markup around a value stay.
bool endsValue(std::string_view text, size_t at) {
  const char c = text[at];
  if (c == '\\') return at + 1 < text.size() && text[at + 1] == '"';
  return isSpace(c) || c == ',' || c == ';' || c == '&' || c == '"' || c == '\'' || c == '<' ||
         c == '>' || c == '(' || c == ')' || c == '{' || c == '}' || c == '[' || c == ']';
}

// "bearer" and then everything up to the end of the value: "Bearer password=hunter2" keeps
// nothing of what follows the word.
std::string scrubBearer(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t i = 0; i < text.size();) {
    if (!startsWithCaseless(text, i, "bearer") || (i > 0 && isWord(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i + 6;
    const size_t blanks = j;
    while (j < text.size() && isBlank(text[j])) ++j;
    size_t end = j;
    while (end < text.size() && !endsValue(text, end)) ++end;
    if (j == blanks || end == j) {
      i += 6;
      continue;
    }
    out.append(text.substr(copied, j - copied));
    out.append(kRedacted);
    copied = i = end;
  }
  out.append(text.substr(copied));
  return out;
}

bool isNameChar(char c) { return isWord(c) || c == '.' || c == '-'; }

// The name run ends in token, key, password, passwd, pwd or secret (an "s" allowed), then any
// number of "_word"/"-word" parts: refresh_token, api-key-v2, Secrets.
bool isSecretName(std::string_view run) {
  static constexpr std::array<std::string_view, 6> kWords = {"token",  "key", "password",
                                                             "passwd", "pwd", "secret"};
  auto endsWithWord = [&](size_t end) {
    for (std::string_view w : kWords) {
      for (size_t plural = 0; plural < 2; ++plural) {
        const size_t len = w.size() + plural;
        if (end < len) continue;
        if (plural && lower(run[end - 1]) != 's') continue;
        if (startsWithCaseless(run, end - len, w)) return true;
      }
    }
    return false;
  };
  size_t end = run.size();
  for (;;) {
    if (endsWithWord(end)) return true;
    size_t p = end;
    while (p > 0 && isAlnum(run[p - 1])) --p;
    if (p == end || p == 0 || (run[p - 1] != '_' && run[p - 1] != '-')) return false;
    end = p - 1;
  }
}

// The end of a value that opens at `at` (one of the quoted, escaped-quoted, list or bare forms),
// and the quote marks to keep around the mask; npos when no value is there.
struct ValueSpan {
  size_t end = std::string_view::npos;
  std::string_view open, close;
};

ValueSpan valueAt(std::string_view text, size_t at) {
  ValueSpan v;
  if (at >= text.size()) return v;
  const char c = text[at];
  if (c == '"') {
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return {i + 1, "\"", "\""};
      }
    }
  }
  if (c == '\\' && at + 1 < text.size() && text[at + 1] == '"') {
    for (size_t i = at + 2; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"')
        return {i + 2, "\\\"", "\\\""};
    }
  }
  if (c == '\'') {
    if (auto close = text.find('\'', at + 1); close != std::string_view::npos)
      return {close + 1, "'", "'"};
  }
  if (c == '[') {
    if (auto close = text.find(']', at + 1); close != std::string_view::npos)
      return {close + 1, "[", "]"};
  }
  size_t end = at;
  while (end < text.size() && !endsValue(text, end)) ++end;
  if (end > at) v.end = end;
  return v;
}

// name, an optional closing quote of the name, ":" or "=" on the same line, then the value.
std::string scrubSecretValues(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!isNameChar(text[i]) || (i > 0 && isWord(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t nameEnd = i;
    while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
    if (!isSecretName(text.substr(i, nameEnd - i))) {
      i = nameEnd;
      continue;
    }
    size_t j = nameEnd;
    if (j < text.size() && text[j] == '\\' && j + 1 < text.size() &&
        (text[j + 1] == '"' || text[j + 1] == '\'')) {
      j += 2;
    } else if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      ++j;
    }
    while (j < text.size() && isBlank(text[j])) ++j;
    if (j >= text.size() || (text[j] != ':' && text[j] != '=')) {
      i = nameEnd;
      continue;
    }
    ++j;
    while (j < text.size() && isBlank(text[j])) ++j;
    const ValueSpan value = valueAt(text, j);
    if (value.end == std::string_view::npos) {
      i = nameEnd;
      continue;
    }
    out.append(text.substr(copied, j - copied));
    out.append(value.open);
    out.append(kRedacted);
    out.append(value.close);
    copied = i = value.end;
  }
  out.append(text.substr(copied));
  return out;
}

bool isUrlBase64(char c) { return isAlnum(c) || c == '_' || c == '-'; }

// "eyJ" at a word start, two dot-separated base64url parts and an optional third.
std::string scrubJwts(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!startsWithCaseless(text, i, "eyj") || (i > 0 && isWord(text[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i + 3;
    while (j < text.size() && isUrlBase64(text[j])) ++j;
    const size_t firstEnd = j;
    if (firstEnd == i + 3 || j >= text.size() || text[j] != '.') {
      i = std::max(firstEnd, i + 1);
      continue;
    }
    size_t k = j + 1;
    while (k < text.size() && isUrlBase64(text[k])) ++k;
    if (k == j + 1) {
      i = firstEnd;
      continue;
    }
    if (k < text.size() && text[k] == '.') {
      ++k;
      while (k < text.size() && isUrlBase64(text[k])) ++k;
    }
    out.append(text.substr(copied, i - copied));
    out.append(kRedacted);
    copied = i = k;
  }
  out.append(text.substr(copied));
  return out;
}

bool isLocalChar(char c) {
  return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isLabelChar(char c) { return isAlnum(c) || c == '-'; }

// The end of the longest domain after an "@" at `at`: labels joined by dots, the last one
// starting with two letters or more (only those letters belong to it); npos when there is none.
size_t domainEnd(std::string_view text, size_t at) {
  size_t end = std::string_view::npos;
  size_t p = at + 1;
  size_t label = p;
  while (p < text.size() && isLabelChar(text[p])) ++p;
  if (p == label) return end;
  while (p < text.size() && text[p] == '.') {
    label = ++p;
    size_t letters = p;
    while (letters < text.size() && isLetter(text[letters])) ++letters;
    while (p < text.size() && isLabelChar(text[p])) ++p;
    if (letters - label >= 2) end = letters;
    if (p == label) break;
  }
  return end;
}

std::string scrubEmails(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at < copied) continue;
    size_t start = at;
    while (start > copied && isLocalChar(text[start - 1])) --start;
    if (start == at) continue;
    const size_t end = domainEnd(text, at);
    if (end == std::string_view::npos) continue;
    out.append(text.substr(copied, start - copied));
    out.append("<email>");
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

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
    segment = isAlnum(c) ? segment + 1 : 0;
    longest = std::max(longest, segment);
  }
  if (allHex) return true;
  return digit && letter && longest >= kOpaqueSegmentMin;
}

bool isRunChar(char c) { return isAlnum(c) || c == '+' || c == '/' || c == '_' || c == '-'; }

std::string scrubOpaqueRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!isRunChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && isRunChar(text[end])) ++end;
    if (end - i >= kOpaqueRunMin) {
      for (int pad = 0; pad < 2 && end < text.size() && text[end] == '='; ++pad) ++end;
      if (looksOpaque(text.substr(i, end - i))) {
        out.append(text.substr(copied, i - copied));
        out.append(kRedacted);
        copied = end;
      }
    }
    i = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string scrubText(std::string_view text) {
  std::string out = scrubBearer(text);
  out = scrubSecretValues(out);
  out = scrubJwts(out);
  out = scrubEmails(out);
  return scrubOpaqueRuns(out);
}

}  // namespace kestrix::core::scrub
