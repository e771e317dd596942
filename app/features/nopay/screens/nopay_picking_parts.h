#pragma once
// The picking page's pieces, shared by its files: the palette, the probe list and its sheet.
#include <cstdint>
#include <functional>

#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/nopay_palette.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/home/service_place_flag.h"

namespace quelvo {

namespace nopay_pick {
inline constexpr Color kText = Color::rgb(0xD5DDEE);
inline constexpr Color kDim = Color::rgb(0x5D6B8A);
inline constexpr Color kNode = kPlaceDiscFill;
}  // namespace nopay_pick

// Green up to 99 ms, amber above.
Color nopayProbeTimeColor(int64_t ms);
// Nothing without single probes; the progress while searching; then the summary, the rows and
// the link to all of them.
Widget nopayProbeList(const NopayPickView& pick, std::function<void()> showAll);
// The tall sheet of every single probe.
Task<void> showNopayAllProbes(BuildContext& context, NopayPickView pick);

}  // namespace quelvo
