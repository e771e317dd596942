#pragma once
// The UTC times the fake backend, the simulator and the tests write, in the backend's own form:
// "2026-12-29T10:00:00Z", or with milliseconds "2026-12-29T10:00:00.250Z".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace quelvo::fakes {

inline std::string isoTime(std::chrono::system_clock::time_point at) {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

inline std::string isoTimeMs(std::chrono::system_clock::time_point at) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(at);
  std::string text = isoTime(ms);
  const auto part = (ms - std::chrono::floor<std::chrono::seconds>(ms)).count();
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(part));
  text.pop_back();
  return text + millis;
}

inline std::string isoTimeMs(int64_t epochMs) {
  return isoTimeMs(std::chrono::system_clock::time_point(std::chrono::milliseconds(epochMs)));
}

}  // namespace quelvo::fakes
