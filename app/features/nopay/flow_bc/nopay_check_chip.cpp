/*
 * Draws one check as a rounded pill whose tint, border and mark follow from the chip's state. The
 * colour is picked first and shared by the box and the mark, then the mark is chosen, and an
 * unverified chip is wrapped with a hint at the end. Nothing is kept between calls, so a changed
 * state shows once the caller builds the chip again.
 */
#include "features/nopay/flow_bc/nopay_check_chip.h"

#include <optional>
#include <utility>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Pending and unverified share the neutral colour. They leave by break and there is no default,
// which lets a compiler warn about a state added later.
Color nopayChipColor(NopayChipState state) {
  switch (state) {
    case NopayChipState::ok:
    case NopayChipState::applied:
      return nopay_palette::green;
    case NopayChipState::failed:
      return nopay_palette::red;
    case NopayChipState::pending:
    case NopayChipState::unverified:
      break;
  }
  return nopay_palette::greyBlue;
}

}  // namespace

Widget NopayCheckChip(NopayCheckChipOptions o) {
  const NopayChipState state = o.chip.state;
  const Color color = nopayChipColor(state);
  const bool pending = state == NopayChipState::pending;
  const std::string name = npCheckName(o.chip.category, o.country);
  Widgets row{Text(name, {.style = {.size = 12.5,
                                    .weight = FontWeight::medium,
                                    .color = pending ? nopay_palette::greyBlue : Colors::white},
                          .maxLines = 1,
                          .overflow = TextOverflow::ellipsis})};
  // Stays empty for a pending chip when waiting is set, and the row then holds the name alone.
  std::optional<Widget> mark;
  switch (state) {
    case NopayChipState::ok:
    case NopayChipState::applied:
      mark = Icon(Icons::check, {.size = 14, .color = color});
      break;
    case NopayChipState::failed:
      mark = Icon(Icons::close, {.size = 14, .color = color});
      break;
    case NopayChipState::unverified:
      mark = Icon(app_icons::question, {.size = 14, .color = color});
      break;
    case NopayChipState::pending:
      if (!o.waiting) mark = Spinner({.color = color, .thickness = 1.6, .size = 11});
      break;
  }
  if (mark) row.push_back(*mark);
  Widget chip =
      Container({.key = Key("nopay-chip-" + std::string(nopayCheckConfirmName(o.chip.category))),
                 .padding = EdgeInsets::symmetric(10, 4),
                 .decoration = BoxDecoration{.color = color.withAlpha(0.13),
                                             .border = {1, color.withAlpha(0.55)},
                                             .radius = BorderRadius::circular(999)},
                 .child = Row(std::move(row), {.mainAxisSize = MainAxisSize::min, .spacing = 5})});
  // The other states are returned bare. For unverified, the spoken label joins the name and the
  // hint, and the hint is also the tooltip.
  if (state != NopayChipState::unverified) return chip;
  const std::string hint = npTr("check_unverified");
  return Semantics({.label = name + ", " + hint,
                    .child = GestureDetector({.opaque = false, .tooltip = hint, .child = chip})});
}

}  // namespace quelvo
