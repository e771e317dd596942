#pragma once
// Which store the gift purchase page's store branch pays through. The program names `other`: the
// App Store side, whose offer maps are always empty on this desktop, so the branch stays unused.
#include <functional>

#include "utils/store_platform.h"

namespace quelvo {

class GiftStoreRoute {
 public:
  static StorePlatform platform();
  // Tests drive the Google Play side; reset restores the program's answer.
  static void setPlatformForTest(std::function<StorePlatform()> answer);
  static void resetForTest();
};

}  // namespace quelvo
