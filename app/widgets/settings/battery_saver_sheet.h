#pragma once
// The battery saver sheet: explains the premium protocol's battery saver and carries the same
// switch as the settings page's row. It only shows the page's state, following it while open, and
// hands a toggle back to the page's callback; it stores and applies nothing itself, so a change
// started here goes on after the sheet closes.
#include <functional>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {

// The page's state and callback are borrowed: once the page is gone the sheet shows the last state
// and no longer calls back.
Widget BatterySaverSheet(const ValueNotifier<BatterySaverState>& state,
                         std::function<void(bool)> onChanged);

// Opens the sheet over the page; ends when it closes.
Task<void> showBatterySaverSheet(BuildContext& context, std::function<void(bool)> onChanged,
                                 const ValueNotifier<BatterySaverState>& state);

}  // namespace quelvo
