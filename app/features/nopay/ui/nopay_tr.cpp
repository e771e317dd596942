/*
 * Makes the trial's display texts by handing keys and named arguments to tr, and turns seconds and
 * times into short forms.
 */
#include "features/nopay/ui/nopay_tr.h"

#include "utils/clock_text.h"

namespace quelvo {

namespace {

std::string nopayTrTwoDigits(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

}  // namespace

std::string npTr(std::string_view key, const TrNamedArgs& args) {
  const std::string full = "nopay.a." + std::string(key);
  return args.empty() ? tr(full) : tr(full, args);
}

std::string npPrice(const NopayPriceLine& line) {
  const std::string text = line.args.empty() ? tr(line.key) : tr(line.key, line.args);
  // Getting the key itself back is taken as having no translation.
  if (text == line.key) return line.textRu();
  return text;
}

std::string npCountdown(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // 125 gives "02:05" and 6000 gives "100:00", since padding adds digits but never cuts them.
  return nopayTrTwoDigits(seconds / 60) + ":" + nopayTrTwoDigits(seconds % 60);
}

std::string npClock(std::chrono::system_clock::time_point time) {
  return localClockText(time, "%H:%M");
}

std::string npDuration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // The parts go in unpadded, unlike in npCountdown: 125 gives m "2" and s "5".
  return npTr("dur_min_sec",
              {{"m", std::to_string(seconds / 60)}, {"s", std::to_string(seconds % 60)}});
}

std::string npCheckName(NopayCheckCategory category, std::string_view country) {
  switch (category) {
    case NopayCheckCategory::foreign:
      return npTr("check_foreign");
    case NopayCheckCategory::video:
      return npTr("check_video");
    case NopayCheckCategory::social:
      return npTr("check_social");
    case NopayCheckCategory::messenger:
      return npTr("check_messenger");
    case NopayCheckCategory::localDirect:
      return npTr("check_direct", {{"country", std::string(country)}});
    case NopayCheckCategory::speed:
      return npTr("check_speed");
  }
  // Reached only by a value that no case handles. The switch has no default label, which lets
  // compilers warn when a new category lacks a case.
  return npTr("check_foreign");
}

}  // namespace quelvo
