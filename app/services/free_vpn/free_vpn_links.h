#pragma once
// The link that opens the free page, quelvovpn://free and nothing else. Taking it raises a
// pending flag that the application shell follows once the navigator is ready.
#include <string>

#include "foundation/notifier.h"

namespace quelvo {

class FreeVpnLinks {
 public:
  // Scheme "quelvovpn", host "free", and no path, user information, port, query or fragment.
  static bool accepts(const std::string& link);
  // Raises the pending flag and answers true for an accepted link; otherwise changes nothing.
  static bool consider(const std::string& link);
  // The shell's flag; true while a free link waits to be opened.
  static ValueNotifier<bool>& pending();
};

}  // namespace quelvo
