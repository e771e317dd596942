#pragma once
// The one piece of advice a connection check ends with, in the check's own order.

namespace quelvo {

enum class ConnectionCheckAdvice {
  none,
  checkDeviceNetwork,
  connect,
  switchToKestrix,
  changeLocation,
  contactSupport,
  reconnect,
  fixSplitTunneling,
  chooseVpn,
};

}  // namespace quelvo
