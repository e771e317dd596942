/*
 * Turns a typed device count into a number of slots: sharingCapacitySlots checks that the
 * calculator applies, has sharingCapacityDevices read the text, then divides by the key limit,
 * rounding up.
 */
#include "widgets/share_load/sharing_capacity.h"

#include <algorithm>

#include "models/lenient_text.h"

namespace quelvo {

bool sharingCapacityShown(const ShareLoad& load) {
  return load.kestrixCountSemantics == kSharingCapacitySemantics && load.kestrixKeyLimit &&
         load.kestrixKeyWindowHours && *load.kestrixKeyLimit > 0;
}

int64_t sharingCapacityDevices(std::string_view raw) {
  const std::string text = trimText(raw);
  if (text.empty()) return 0;
  int64_t count = 0;
  for (const char ch : text) {
    // One stray character voids the whole count, so "12a" and "-5" both give 0.
    if (ch < '0' || ch > '9') return 0;
    // Held just above the largest count, so long digit runs cannot overflow.
    count = std::min<int64_t>(count * 10 + (ch - '0'), kSharingCapacityMaxDevices + 1);
  }
  return count;
}

std::optional<int64_t> sharingCapacitySlots(const ShareLoad& load, std::string_view text) {
  if (!sharingCapacityShown(load)) return std::nullopt;
  const int64_t devices = sharingCapacityDevices(text);
  if (devices < 1 || devices > kSharingCapacityMaxDevices) return std::nullopt;
  // Present and above 0, as sharingCapacityShown has just confirmed.
  const int64_t limit = *load.kestrixKeyLimit;
  // Rounds up in whole numbers: 10 devices at a limit of 4 give 13 / 4 = 3.
  return (devices + limit - 1) / limit;
}

}  // namespace quelvo
