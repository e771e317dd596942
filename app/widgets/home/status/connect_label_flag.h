#pragma once
// Which connect label layout the build shows.
#include <string>
#include <string_view>

#include "foundation/notifier.h"

namespace quelvo {

enum class ConnectLabelVariant { off, a, b, c };

std::string toString(ConnectLabelVariant v);

class ConnectLabelFlag {
 public:
  // Trimmed and lower-cased, tested in order: "a"; "c"; "off" or "0"; "b", "on", "true", "1" or
  // empty; anything else is off.
  static ConnectLabelVariant parse(std::string_view text);
  // Parsed once from the build's setting; nothing writes it later.
  static const ValueNotifier<ConnectLabelVariant>& variant();
};

}  // namespace quelvo
