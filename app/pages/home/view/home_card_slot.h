#pragma once
// The one home card under the ring: a pure precedence over which cards apply.
#include <optional>

namespace quelvo {

enum class HomeCard { trial, operation, autofix, suspended, splitExit, missingExit, pairEntry };

struct HomeCardFacts {
  bool trial = false;
  bool operation = false;
  bool autofix = false;
  bool suspended = false;
  bool splitExits = false;  // signed in with down split exits
  bool missingExit = false;
  bool pairEntry = false;
};

struct HomeCardChoice {
  std::optional<HomeCard> card;
  // The split-exit strip follows the operation, autofix and suspended cards.
  bool splitStrip = false;
  bool operator==(const HomeCardChoice&) const = default;
};

HomeCardChoice chooseHomeCard(const HomeCardFacts& f);

}  // namespace quelvo
