#pragma once

#include <fmt/core.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

enum class LogLevel { debug, info, warn, error };

// An identical line (same level and text) within this window after it was written is counted,
// not written; the next one written after the window carries the count.
constexpr auto kLogRepeatWindow = std::chrono::seconds(10);
// How many distinct recent lines the throttle remembers.
constexpr size_t kLogThrottleMemory = 256;

using LogSink = std::function<void(LogLevel, std::string_view line)>;
using LogClock = std::function<std::chrono::steady_clock::time_point()>;

// Where finished lines go (standard error by default). Answers the previous sink.
LogSink setLogSink(LogSink sink);
// The clock of the throttle (the steady clock by default). Answers the previous clock.
LogClock setLogClock(LogClock clock);
// Lines below this level are dropped (default: debug, everything is written).
void setLogLevel(LogLevel minimum);
// Forgets the lines seen so far, so the next of each is written.
void resetLogThrottle();

// Writes one whole line: scrubbed, throttled, then handed to the sink. For lines that carry their
// tag in the text already ("[STARTUP] gate failed: ...").
void logLine(LogLevel level, std::string_view line);

// A tagged logger, one per module or flow: `constexpr Logger kLog("API");` writes "[API] text",
// and `kLog.sign("❌").debug(...)` writes "❌ [API] text". The formatted text is scrubbed.
class Logger {
 public:
  // `tag` with or without its brackets: "API", "[API]", "daemon", "HomePageState".
  constexpr explicit Logger(std::string_view tag, std::string_view sign = {})
      : tag_(tag), sign_(sign) {}

  constexpr Logger sign(std::string_view sign) const { return Logger(tag_, sign); }

  template <typename... A>
  void debug(fmt::format_string<A...> format, A&&... args) const {
    write(LogLevel::debug, fmt::format(format, std::forward<A>(args)...));
  }
  template <typename... A>
  void info(fmt::format_string<A...> format, A&&... args) const {
    write(LogLevel::info, fmt::format(format, std::forward<A>(args)...));
  }
  template <typename... A>
  void warn(fmt::format_string<A...> format, A&&... args) const {
    write(LogLevel::warn, fmt::format(format, std::forward<A>(args)...));
  }
  template <typename... A>
  void error(fmt::format_string<A...> format, A&&... args) const {
    write(LogLevel::error, fmt::format(format, std::forward<A>(args)...));
  }

  void write(LogLevel level, std::string_view text) const;

 private:
  std::string_view tag_;
  std::string_view sign_;
};

// Test helper: collects every line written while it lives (instead of standard error) and starts
// with a fresh throttle, so lines of an earlier test do not hide lines of this one.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view part) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace quelvo
