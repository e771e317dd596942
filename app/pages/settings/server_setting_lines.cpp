/*
 * Builds the small status lines for a setting that is being applied, with texts and keys supplied
 * by the caller and no state kept here.
 */
#include "pages/settings/server_setting_lines.h"

#include <utility>

#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/text.h"

namespace quelvo {

// The row keeps rowKey in both phases while the text's key switches between applyingKey and
// appliedKey, so the phase can be told from the keys alone.
Widget serverSettingApplyStatus(bool applying, std::string text, const char* applyingKey,
                                const char* appliedKey, const char* rowKey) {
  Widget mark = applying ? Spinner({.thickness = 2, .size = 14})
                         : Icon(Icons::checkCircle, {.size = 16, .color = kSettingsGreen});
  return Row({mark, SizedBox(8, 0),
              Expanded(Text(std::move(text),
                            {.key = Key(applying ? applyingKey : appliedKey),
                             .style = {.size = 13,
                                       .color = applying ? app_colors::muted : kSettingsGreen}}))},
             {.key = Key(rowKey)});
}

Widget serverSettingErrorText(std::string text, const char* key) {
  return Text(
      std::move(text),
      {.key = Key(key), .style = {.size = 13, .color = app_colors::errorText, .height = 1.3}});
}

}  // namespace quelvo
