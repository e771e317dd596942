#pragma once
// The tray's part of the start-up: whether it is up, showing the window and starting it.
namespace quelvo {

void installTrayStartupSeams();

}  // namespace quelvo
