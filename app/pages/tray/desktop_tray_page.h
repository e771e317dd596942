#pragma once
// The tray and autostart settings: one switch per setting, each applied through the tray (which
// rolls a failed change back), plus a quit button when no tray can hold the application.
#include "widgets/widget.h"

namespace quelvo {

class DesktopTrayPage : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
};

Widget makeDesktopTrayPage();

}  // namespace quelvo
