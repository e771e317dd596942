#pragma once
// What the fixer's page is given and the route it is registered under; on its own so that the
// page does not take in home's headers.
#include <functional>
#include <memory>
#include <string>

#include "features/autofix/autofix_controller.h"
#include "utils/app_routes.h"

namespace quelvo {

struct AutofixPageArgs {
  std::shared_ptr<AutofixController> controller;
  std::string locationLabel;
  std::function<void(std::string)> openAssistantWithDraft;
  std::function<void()> openConnectionCheck;
};

}  // namespace quelvo
