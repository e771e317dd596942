/*
 * Splits a journal line into stamp, message and trailing key=value items, and joins journal lines
 * into a size-limited draft. Parsing peels the line from the left: trim, stamp, then words up to
 * the first item. Text that doesn't fit this shape is not rejected but kept whole as the message,
 * so nothing but spacing and one trailing comma gets lost.
 */
#include "widgets/settings/kestrix_journal_entry.h"

namespace quelvo {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isKeyChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
         c == '-' || c == '/';
}

std::string_view trimmed(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && isSpace(s[begin])) ++begin;
  while (end > begin && isSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// The length of a "MM-DD hh:mm:ss[.f+]" stamp at the start of s, or 0.
size_t stampLength(std::string_view s) {
  // A 0 in the shape stands for any digit and other characters must match exactly. Ranges are not
  // checked, so "99-99 99:99:99" counts as a stamp.
  static constexpr std::string_view kShape = "00-00 00:00:00";
  if (s.size() < kShape.size()) return 0;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == '0' ? !isDigit(s[i]) : s[i] != kShape[i]) return 0;
  }
  size_t n = kShape.size();
  // A dot counts only with a digit after it.
  if (n + 1 < s.size() && s[n] == '.' && isDigit(s[n + 1])) {
    n += 2;
    while (n < s.size() && isDigit(s[n])) ++n;
  }
  return n;
}

// Where "=" splits a key=value token, or npos when the token is no item.
size_t itemSplit(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && isKeyChar(token[i])) ++i;
  // Splits at the first "=": "a=b=c" gives key "a" and value "b=c", "a=" has an empty value, and
  // "=b" is no item.
  return i > 0 && i < token.size() && token[i] == '=' ? i : std::string_view::npos;
}

}  // namespace

KestrixJournalEntry KestrixJournalEntry::parse(std::string_view line) {
  KestrixJournalEntry entry;
  std::string_view rest = trimmed(line);
  // The stamp needs a space and more text behind it; a line that is just a stamp stays the
  // message.
  if (const size_t stamp = stampLength(rest);
      stamp > 0 && stamp < rest.size() && isSpace(rest[stamp])) {
    entry.time = std::string(rest.substr(0, stamp));
    rest = trimmed(rest.substr(stamp));
  }

  std::vector<std::string_view> tokens;
  for (size_t i = 0; i < rest.size();) {
    while (i < rest.size() && isSpace(rest[i])) ++i;
    const size_t start = i;
    while (i < rest.size() && !isSpace(rest[i])) ++i;
    if (i > start) tokens.push_back(rest.substr(start, i - start));
  }
  size_t first = 0;
  while (first < tokens.size() && itemSplit(tokens[first]) == std::string_view::npos) ++first;
  // Items count only after at least one word and when they run to the end: "link up, mtu=1280"
  // splits into "link up" and one field, while "mtu=1280 set" stays whole.
  bool split = first > 0 && first < tokens.size();
  for (size_t i = first; split && i < tokens.size(); ++i) {
    split = itemSplit(tokens[i]) != std::string_view::npos;
  }
  if (!split) {
    entry.message = std::string(rest);
    return entry;
  }
  for (size_t i = 0; i < first; ++i) {
    if (i > 0) entry.message += ' ';
    entry.message += tokens[i];
  }
  if (!entry.message.empty() && entry.message.back() == ',') entry.message.pop_back();
  for (size_t i = first; i < tokens.size(); ++i) {
    const size_t at = itemSplit(tokens[i]);
    entry.fields.emplace_back(std::string(tokens[i].substr(0, at)),
                              std::string(tokens[i].substr(at + 1)));
  }
  return entry;
}

std::string kestrixDiagnosticsOskelDraft(const std::vector<std::string>& lines,
                                         const std::string& intro) {
  std::string draft = intro;
  size_t bytes = intro.size();
  // Stops at the first line that doesn't fit instead of trying shorter older ones, so the draft
  // has no gaps. With an intro of 100 bytes, a newest line of 7499 still fits, as its line break
  // brings the sum to exactly 7600.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    bytes += it->size() + 1;
    if (bytes > kKestrixDraftByteLimit) break;
    draft += '\n';
    draft += *it;
  }
  return draft;
}

}  // namespace quelvo
