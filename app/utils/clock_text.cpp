/*
 * Splits a time point into calendar fields, local or UTC, and hands them to one shared strftime
 * step.
 */
#include "utils/clock_text.h"

#include <ctime>

namespace quelvo {
namespace {

std::string clockTextOf(const std::tm& fields, const char* pattern) {
  char text[64];
  // strftime returns 0 when the text and its terminator do not fit in 64 bytes; the buffer is then
  // unspecified, so building from the length gives an empty string.
  const size_t length = std::strftime(text, sizeof text, pattern, &fields);
  return std::string(text, length);
}

}  // namespace

std::tm localClockFields(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string localClockText(std::chrono::system_clock::time_point at, const char* pattern) {
  return clockTextOf(localClockFields(at), pattern);
}

std::string utcClockText(std::chrono::system_clock::time_point at, const char* pattern) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return clockTextOf(utc, pattern);
}

}  // namespace quelvo
