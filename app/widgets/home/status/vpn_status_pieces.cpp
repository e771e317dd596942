/*
 * Supplies the pieces the status views share: the dot and spinner, the translated texts for a
 * phase, the text style and the test for scripts without letter case.
 */
#include "localization/interface_language.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/home/status/vpn_status_widgets.h"

namespace quelvo::status_pieces {

Widget dot(Color color, double size, Key key) {
  return Container(
      {.key = std::move(key),
       .width = size,
       .height = size,
       .decoration = BoxDecoration{.color = color,
                                   .circle = true,
                                   .shadows = {{.color = color.withAlpha(0.45), .blur = 8}}}});
}

Widget spinner(Color color, double size, Key key) {
  return Spinner({.key = std::move(key), .color = color, .thickness = 2, .size = size});
}

// Any phase but connecting gets the disconnecting text, so callers rule out on and off first, as
// phaseTitle does.
std::string busyText(ConnectLabelPhase phase) {
  return tr(phase == ConnectLabelPhase::connecting ? "connect_label_busy_connecting"
                                                   : "connect_label_busy_disconnecting");
}

std::string phaseTitle(ConnectLabelPhase phase) {
  if (phase == ConnectLabelPhase::on) return tr("connect_label_c_title_on");
  if (phase == ConnectLabelPhase::off) return tr("connect_label_c_title_off");
  return busyText(phase);
}

// The on phase would get the busy hint here; the status block asks for a hint only when the phase
// is not on.
std::string phaseHint(ConnectLabelPhase phase) {
  return tr(phase == ConnectLabelPhase::off ? "connect_label_c_sub_off"
                                            : "connect_label_c_sub_busy");
}

// The height is a multiple of the size: size 20 gives a 25 px line.
TextStyle text(Color color, double size, FontWeight w) {
  return {.family = "Raleway", .size = size, .weight = w, .color = color, .height = 1.25};
}

bool caseless() {
  const std::string code = interfaceLanguageCode();
  return code == "ar" || code == "ur";
}

}  // namespace quelvo::status_pieces
