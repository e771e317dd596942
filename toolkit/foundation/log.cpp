/*
 * Turns each log call into at most one line at the sink. The text is joined with its sign and tag,
 * scrubbed, compared with recently written lines, and only then handed on. The sink, the clock,
 * the minimum level and the throttle's memory sit in one process-wide state, so a swapped sink or
 * a cleared throttle affects every logger, and LogCapture relies on exactly that.
 */
#include "foundation/log.h"

#include <fmt/format.h>

#include <cstdio>
#include <deque>
#include <unordered_map>

#include "foundation/scrub.h"

namespace quelvo {
namespace {

using Clock = std::chrono::steady_clock;

void writeToStderr(LogLevel, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

struct Seen {
  Clock::time_point writtenAt;
  size_t suppressed = 0;
};

struct LogState {
  LogSink sink = writeToStderr;
  LogClock clock = [] { return Clock::now(); };
  LogLevel minimum = LogLevel::debug;
  std::unordered_map<std::string, Seen> seen;
  std::deque<std::string> order;  // oldest first, for forgetting beyond the memory bound
};

LogState& state() {
  static LogState s;
  return s;
}

// The level's digit goes in front, so the same text at debug ("0...") and at error ("3...") is
// throttled separately.
std::string throttleKey(LogLevel level, std::string_view line) {
  std::string key(1, static_cast<char>('0' + static_cast<int>(level)));
  key += line;
  return key;
}

// `seen` and `order` hold the same keys, so the key must not be remembered yet. Writing a line
// again later does not move it in `order`: the line first seen longest ago is forgotten first.
void remember(LogState& s, std::string key, Clock::time_point now) {
  if (s.order.size() >= kLogThrottleMemory) {
    s.seen.erase(s.order.front());
    s.order.pop_front();
  }
  s.seen.emplace(key, Seen{now, 0});
  s.order.push_back(std::move(key));
}

}  // namespace

LogSink setLogSink(LogSink sink) {
  auto& s = state();
  LogSink previous = std::move(s.sink);
  s.sink = sink ? std::move(sink) : LogSink(writeToStderr);
  return previous;
}

LogClock setLogClock(LogClock clock) {
  auto& s = state();
  LogClock previous = std::move(s.clock);
  s.clock = clock ? std::move(clock) : LogClock([] { return Clock::now(); });
  return previous;
}

void setLogLevel(LogLevel minimum) { state().minimum = minimum; }

void resetLogThrottle() {
  auto& s = state();
  s.seen.clear();
  s.order.clear();
}

void logLine(LogLevel level, std::string_view line) {
  auto& s = state();
  if (level < s.minimum) return;
  std::string text = scrubText(line);
  const auto now = s.clock();
  std::string key = throttleKey(level, text);
  if (auto it = s.seen.find(key); it != s.seen.end()) {
    Seen& seen = it->second;
    if (now - seen.writtenAt < kLogRepeatWindow) {
      ++seen.suppressed;
      return;
    }
    // Written at 0 s, held back at 3 s and 7 s, the line comes out at 12 s with "(repeated 2 more
    // times)". The count is added after the key was made, so it does not make the line a new one.
    if (seen.suppressed > 0) text += fmt::format(" (repeated {} more times)", seen.suppressed);
    seen = Seen{now, 0};
  } else {
    remember(s, std::move(key), now);
  }
  s.sink(level, text);
}

void Logger::write(LogLevel level, std::string_view text) const {
  std::string line;
  line.reserve(sign_.size() + tag_.size() + text.size() + 4);
  if (!sign_.empty()) {
    line += sign_;
    line += ' ';
  }
  const bool bracketed = !tag_.empty() && tag_.front() == '[';
  if (!tag_.empty()) {
    if (!bracketed) line += '[';
    line += tag_;
    if (!bracketed) line += ']';
    line += ' ';
  }
  line += text;
  logLine(level, line);
}

LogCapture::LogCapture() {
  resetLogThrottle();
  previous_ = setLogSink([this](LogLevel, std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() {
  // The installed sink points at this object, so it must be replaced before `lines_` goes. Nested
  // captures have to end in reverse order.
  setLogSink(std::move(previous_));
  resetLogThrottle();
}

bool LogCapture::contains(std::string_view part) const {
  for (const auto& line : lines_) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quelvo
