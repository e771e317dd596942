#pragma once
// One check of the trial's tunnel as a small pill: its name and a mark of its state. Shared by
// the trial card and the picking page.
#include <string>

#include "features/nopay/home/nopay_home_view.h"
#include "widgets/element.h"

namespace quelvo {

struct NopayCheckChipOptions {
  NopayChip chip;
  // The direct country's name, for the local-direct check.
  std::string country;
  // Checks have not begun: a pending chip shows no spinner.
  bool waiting = false;
};
// Keyed "nopay-chip-<category>".
Widget NopayCheckChip(NopayCheckChipOptions options);

}  // namespace quelvo
