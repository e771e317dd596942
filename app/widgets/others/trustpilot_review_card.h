#pragma once
// The review card of the About page: a title, a description and a button that opens the public
// review page in an application of its own; when that fails, a snack bar says so.
#include <string>

#include "widgets/element.h"

namespace quelvo {

// The public review page (a deployment setting).
std::string trustpilotProfileUri();

struct TrustpilotReviewCardOptions {
  std::string title;
  std::string description;
  std::string action;
  std::string unavailable;
};

Widget TrustpilotReviewCard(TrustpilotReviewCardOptions options);

}  // namespace quelvo
