#pragma once
// The editor of a share's speed cap (mode buttons, Mbps fields checked as typed, save with the
// host's action), the cap badge of a share card, the note that caps bind the premium protocol only
// and the hint to recreate a device whose protocol cannot take a cap.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/speed_limit.h"
#include "widgets/basic.h"

namespace quelvo {

// Saves a value; answers the failure text, none when it was saved.
using SpeedLimitSaveAction = std::function<Task<std::optional<std::string>>(SpeedLimit)>;

struct SpeedLimitEditorOptions {
  Key key;
  SpeedLimit value = kUnlimitedSpeedLimit;
  std::vector<SpeedLimitMode> modes{SpeedLimitMode::unlimited, SpeedLimitMode::limit};
  std::optional<std::string> inheritLabel;
  SpeedLimitSaveAction onSave;
  // Parts are keyed "<prefix>-mode-<mode>", "-download", "-upload", "-error", "-saved", "-save".
  std::string keyPrefix = "speed-limit";
};

Widget MakeSpeedLimitEditor(SpeedLimitEditorOptions options);

// The translated text of a field error.
std::string speedLimitInputErrorText(SpeedLimitInputError error);

// A small purple pill with a speed icon and the label on one line.
Widget SpeedLimitBadge(std::string label, Key key = {});
// A boxed note: caps take effect on the premium protocol only.
Widget SpeedLimitKestrixNote(Key key = {});
// Plain light text without an action; with one an amber, underlined, TV-focusable link.
Widget SpeedLimitRecreateHint(std::function<void()> onRecreate = nullptr, Key key = {});

}  // namespace quelvo
