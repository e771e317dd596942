/*
 * Prepares outside text for the connection events in two ways. `scrub` replaces secrets inside a
 * text and keeps the rest, while the journal functions drop a suspicious line whole.
 * `journalExcerpt` filters lines, picks them by time or from the tail and fits them to a limit
 * from the newest backwards. `carrierCause` searches such an excerpt, whereas `stopReason` reads
 * the lines directly, newest first.
 */
#include <ctime>
#include <string>
#include <vector>

#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/my_vpn/events/connection_event_parts.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/separated_text.h"

// The texts the connection events carry: scrubbed details, journal excerpts and the reasons read
// from them.

namespace quelvo {

namespace {

constexpr auto kJournalStampSlack = std::chrono::seconds(2);
constexpr auto kLineTimeAhead = std::chrono::seconds(86'400);
// Far wider than an excerpt for sending, since this text is searched and not sent whole.
constexpr size_t kCarrierCauseChars = 1'048'576;

WallTime connectionEventTextsNow() { return scheduler().wallNow(); }

// ---- patterns ----

struct Patterns {
  Regex bearer;
  Regex namedSecret;
  Regex secretWords;
  Regex stamp;
};

// Outside text may be any bytes: as UTF-8 patterns a line with invalid UTF-8 matched nothing, so
// its secrets went out unscrubbed.
const Patterns& patterns() {
  const RegexOptions caseless{.caseless = true, .raw = true};
  const RegexOptions bytes{.raw = true};
  // Compiled once, on first use. Group 1 of the first two patterns keeps the matched word, which
  // `scrub` puts back in front of the mark.
  static const Patterns compiled{
      Regex::compile("\\b(bearer)\\s+\\S+", caseless).value(),
      Regex::compile("\\b(token|key|password|secret)\\s*[=:]\\s*\\S+", caseless).value(),
      Regex::compile("private|secret|passw|token|bearer|cookie|authoriz|seed|-----begin|://|"
                     "\\bkey\\s*[=:]",
                     caseless)
          .value(),
      Regex::compile("^(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ", bytes).value()};
  return compiled;
}

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// \w as the e-mail pattern reads it; bytes of multi-byte characters count as word characters.
bool isWord(unsigned char c) {
  return isAsciiDigit(c) || isAsciiLetter(c) || c == '_' || c >= 0x80;
}
bool isLocalChar(unsigned char c) { return isWord(c) || c == '.' || c == '+' || c == '-'; }
bool isHostChar(unsigned char c) { return isWord(c) || c == '-'; }
bool isDomainChar(unsigned char c) { return isWord(c) || c == '.' || c == '-'; }
bool isRunChar(unsigned char c) {
  return isAsciiDigit(c) || isAsciiLetter(c) || c == '+' || c == '/' || c == '=' || c == '_' ||
         c == '-';
}

// Asking for both kinds lets a long plain word, a long number or a row of dashes through.
bool isKeyLike(std::string_view text) {
  bool digit = false;
  bool letter = false;
  for (const unsigned char c : text) {
    digit = digit || isAsciiDigit(c);
    letter = letter || isAsciiLetter(c);
  }
  return digit && letter;
}

// "[\w.+\-]+@[\w\-]+\.[\w.\-]+" in one pass: the host part never holds "." and "@" is in no
// part, so the leftmost match of each "@" is found without trying every start.
std::string replaceEmails(std::string_view text) {
  std::string out;
  size_t copied = 0;
  size_t from = 0;
  while (true) {
    const size_t at = text.find('@', from);
    if (at == std::string_view::npos) break;
    size_t start = at;
    while (start > copied && isLocalChar(static_cast<unsigned char>(text[start - 1]))) --start;
    size_t end = at + 1;
    while (end < text.size() && isHostChar(static_cast<unsigned char>(text[end]))) ++end;
    const bool hasHost = end > at + 1;
    bool matched = false;
    if (start < at && hasHost && end < text.size() && text[end] == '.') {
      size_t domainEnd = end + 1;
      while (domainEnd < text.size() && isDomainChar(static_cast<unsigned char>(text[domainEnd]))) {
        ++domainEnd;
      }
      // At least one character must follow the dot: "a@b." stays as it is.
      if (domainEnd > end + 1) {
        out.append(text.substr(copied, start - copied));
        out.append("<email>");
        copied = domainEnd;
        from = domainEnd;
        matched = true;
      }
    }
    // `copied` stays put, so the text around this "@" is still carried over later.
    if (!matched) from = at + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// "[A-Za-z0-9+/=_\-]{24,}" runs that hold a digit and a letter.
std::string replaceKeyLikeRuns(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!isRunChar(static_cast<unsigned char>(text[i]))) {
      out.push_back(text[i++]);
      continue;
    }
    // "=" belongs to a run, so a name before it counts too: "id=" and 21 letters and digits make a
    // run of 24 and are replaced together.
    size_t end = i;
    while (end < text.size() && isRunChar(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view run = text.substr(i, end - i);
    out.append(run.size() >= 24 && isKeyLike(run) ? std::string_view("<redacted>") : run);
    i = end;
  }
  return out;
}

bool holdsKeyLikeRun(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && isRunChar(static_cast<unsigned char>(text[end]))) ++end;
    if (end - i >= 24 && isKeyLike(text.substr(i, end - i))) return true;
    // The character at `end` is not a run character, so it can be skipped; the step also keeps the
    // loop moving when the run was empty.
    i = end + 1;
  }
  return false;
}

// Matches words anywhere, even inside longer ones, and any "://". "key" needs a sign after it:
// "key: 5" makes a line unusable, "key 5" does not.
bool unusableLine(std::string_view line) {
  return patterns().secretWords.matches(line) || holdsKeyLikeRun(line);
}

// Characters (code points), as the excerpt's limit counts them.
size_t charCount(std::string_view text) {
  size_t count = 0;
  // Counts the bytes that do not continue a UTF-8 character: the bytes C3 A9 of "é" count as one.
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string cut(std::string_view text, size_t n) {
  // `_cap` answers none just for an absent text, so there is a value to dereference here.
  return *ConnectionEvents::_cap(std::string(text), n);
}

std::string withoutStamp(std::string_view line) {
  if (const auto m = patterns().stamp.match(line)) return std::string(line.substr(m->end()));
  return std::string(line);
}

}  // namespace

namespace event_parts {

VpnEventProps idOrNull(const std::optional<std::string>& value) {
  return value ? VpnEventProps(*value) : VpnEventProps();
}
}  // namespace event_parts

// ---- texts ----

std::string ConnectionEvents::scrub(std::string_view text) {
  const auto& p = patterns();
  std::string out = replaceEmails(text);
  // Bearer goes before the named secrets. In "token: Bearer abc" the other order would take
  // "Bearer" for the token's value and leave "abc" standing.
  out = p.bearer.replace(out, [](const RegexMatch& m) { return m.group(1) + " <redacted>"; });
  out = p.namedSecret.replace(out, [](const RegexMatch& m) { return m.group(1) + "=<redacted>"; });
  return replaceKeyLikeRuns(out);
}

std::optional<std::string> ConnectionEvents::_cap(const std::optional<std::string>& text,
                                                  size_t n) {
  if (!text) return std::nullopt;
  // Trimmed before the cut, so surrounding blanks do not use up the limit.
  return firstChars(trimText(*text), n);
}

std::optional<WallTime> ConnectionEvents::_lineTime(std::string_view line, WallTime at) {
  const auto m = patterns().stamp.match(line);
  if (!m) return std::nullopt;
  const auto number = [&](size_t group) { return std::stoi(m->group(group)); };
  const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(at);
  // The stamp has no year, so the year comes from `at` in local time, the same zone in which
  // mktime reads the fields below.
  std::tm local{};
  localtime_r(&nowSeconds, &local);
  const auto dated = [&](int year) -> std::optional<WallTime> {
    std::tm t{};
    t.tm_year = year;
    t.tm_mon = number(1) - 1;
    t.tm_mday = number(2);
    t.tm_hour = number(3);
    t.tm_min = number(4);
    t.tm_sec = number(5);
    // Lets mktime work out whether summer time applies on that day.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
  };
  auto time = dated(local.tm_year);
  // A stamp more than a day ahead is taken for last year's: "12-31" read on 1 January would
  // otherwise lie almost a year in the future. A smaller lead keeps the current year.
  if (time && *time - at > kLineTimeAhead) time = dated(local.tm_year - 1);
  return time;
}

std::string ConnectionEvents::journalExcerpt(const std::vector<std::string>& lines,
                                             std::optional<WallTime> since, size_t limit) {
  std::vector<std::string> kept;
  for (const auto& raw : lines) {
    const std::string line = trimText(raw);
    // Dropped before anything is counted, so the tail below consists of usable lines.
    if (line.empty() || unusableLine(line)) continue;
    kept.push_back(firstChars(line, kJournalLineChars));
  }
  const WallTime at = connectionEventTextsNow();
  bool stamped = false;
  if (since) {
    for (const auto& line : kept) stamped = stamped || _lineTime(line, at).has_value();
  }
  std::vector<std::string> chosen;
  // Without a start time, or when no kept line has a readable stamp, the last lines are taken.
  // Once one line is stamped, the time decides and unstamped lines fall out.
  if (!since || !stamped) {
    const size_t from = kept.size() > kJournalTailLines ? kept.size() - kJournalTailLines : 0;
    chosen.assign(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end());
  } else {
    // The slack admits lines stamped shortly before the start: for a start at 10:00:05, one of
    // 10:00:03 still counts.
    const WallTime earliest = *since - kJournalStampSlack;
    for (const auto& line : kept) {
      const auto time = _lineTime(line, at);
      if (time && *time >= earliest) chosen.push_back(line);
    }
  }
  size_t total = 0;
  // Walks from the newest line back, so the oldest are the ones lost. Each line but the last costs
  // one more for its line break: with a limit of 10 and lines of 4, 5 and 4 characters, the last
  // takes 4, the middle one 6, and the first no longer fits. A newest line over the limit leaves
  // nothing.
  size_t first = chosen.size();
  while (first > 0) {
    const size_t add = charCount(chosen[first - 1]) + (first == chosen.size() ? 0 : 1);
    if (total + add > limit) break;
    total += add;
    --first;
  }
  return joinedPieces(
      std::vector<std::string>(chosen.begin() + static_cast<std::ptrdiff_t>(first), chosen.end()),
      "\n");
}

std::optional<std::string> ConnectionEvents::stopReason(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (unusableLine(*it)) continue;
    // The stamp pattern is anchored at the start, so leading blanks have to go first.
    const std::string line = trimText(withoutStamp(trimText(*it)));
    if (const size_t at = line.find("stopping: "); at != std::string::npos) {
      // 10 is the length of "stopping: ". From "stopping: idle, memory 12" this leaves "idle".
      std::string reason = line.substr(at + 10);
      if (const size_t memory = reason.find(", memory "); memory != std::string::npos) {
        reason.resize(memory);
      }
      return cut(reason, kEventDetailChars);
    }
    // These lines have no set place for a reason, so the whole line without its stamp is the
    // answer. The newest line of either kind wins, even if an older one says "stopping: ".
    if (line.find("revoked") != std::string::npos ||
        line.find("carrier down") != std::string::npos) {
      return cut(line, kEventDetailChars);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionEvents::carrierCause(const std::vector<std::string>& lines,
                                                          std::optional<WallTime> since) {
  constexpr std::string_view kCause = "carrier down, cause ";
  // Going through the excerpt applies its line filter and start time to the search as well.
  const auto excerpt = separatedCopies(journalExcerpt(lines, since, kCarrierCauseChars), '\n');
  for (auto it = excerpt.rbegin(); it != excerpt.rend(); ++it) {
    const size_t at = it->find(kCause);
    if (at == std::string::npos) continue;
    std::string cause = it->substr(at + kCause.size());
    // Keeps the latest cause: "carrier down, cause timeout, first cause reset" gives "timeout".
    if (const size_t first = cause.find(", first cause"); first != std::string::npos) {
      cause.resize(first);
    }
    return cause;
  }
  return std::nullopt;
}

}  // namespace quelvo
