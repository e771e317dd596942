#pragma once
// The one entry through which a notice's button opens the remembered test cart in the home
// page's keep flow; the home hooks register the opener while they are attached.
#include <functional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class NopayTestCartLink {
 public:
  using Fallback = std::function<void()>;
  using Opener = std::function<Task<bool>(bool shared, std::string source, Fallback fallback)>;

  // False at once without an opener, and false when the opener fails.
  static Task<bool> open(Fallback fallback, bool shared, std::string source);
  static Opener& opener();
  // Makes the checkout kit's notice button open carts through this link.
  static void install();
};

}  // namespace quelvo
