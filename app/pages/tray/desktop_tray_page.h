#pragma once
// The tray and autostart settings: one switch per setting, each applied through the tray (which
// rolls a failed change back), plus a quit button when no tray can hold the application, and the
// connection alerts switch of the owner's notification settings (kept on this device).
#include <memory>
#include <string>

#include "widgets/widget.h"

namespace quelvo {

Widget makeDesktopTrayPage();

}  // namespace quelvo
