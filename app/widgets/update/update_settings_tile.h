#pragma once
// The update row of the settings list: the version and the updater's phase in one line and the
// next action; in the phase ready with a command it adds the status card below itself.
#include <string>

#include "foundation/notifier.h"
#include "widgets/element.h"

namespace quelvo {

Widget updateSettingsTile();

}  // namespace quelvo
