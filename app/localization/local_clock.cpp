/*
 * Splits an instant into local calendar parts and formats them with strftime.
 */
#include "localization/local_clock.h"

namespace quelvo {

std::tm localParts(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string localTimeText(std::chrono::system_clock::time_point time, const char* format) {
  const std::tm local = localParts(time);
  char text[64];
  // A result of 0 means the text did not fit or was empty; the buffer's content is then
  // unspecified and must not be read.
  if (std::strftime(text, sizeof text, format, &local) == 0) return {};
  return text;
}

}  // namespace quelvo
