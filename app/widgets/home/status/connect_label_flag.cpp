/*
 * Turns the build's setting text into a label variant and hands the result out through one
 * notifier shared by the whole process.
 */
#include "widgets/home/status/connect_label_flag.h"

#include "models/lenient_text.h"
#include "models/wire_name_table.h"

#ifndef QUELVO_CONNECT_LABEL
// A build that defines this itself must give a string literal, since parse takes text.
#define QUELVO_CONNECT_LABEL ""
#endif

namespace quelvo {

std::string toString(ConnectLabelVariant v) {
  static constexpr MemberNames<4> kNames{"off", "a", "b", "c"};
  return memberText("ConnectLabelVariant", kNames, v, "off");
}

ConnectLabelVariant ConnectLabelFlag::parse(std::string_view text) {
  const std::string t = normalisedName(text);
  if (t == "a") return ConnectLabelVariant::a;
  if (t == "c") return ConnectLabelVariant::c;
  if (t == "off" || t == "0") return ConnectLabelVariant::off;
  if (t == "b" || t == "on" || t == "true" || t == "1" || t.empty()) return ConnectLabelVariant::b;
  return ConnectLabelVariant::off;
}

const ValueNotifier<ConnectLabelVariant>& ConnectLabelFlag::variant() {
  // Created on first use and never deleted, so the returned reference stays valid even while other
  // statics are destroyed at exit.
  static auto* v = new ValueNotifier<ConnectLabelVariant>(parse(QUELVO_CONNECT_LABEL));
  return *v;
}

}  // namespace quelvo
