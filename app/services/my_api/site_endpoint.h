#pragma once
// SiteEndpoint: the web site's bases (payment and account pages): the main site and the mirror
// site, and the order a selection tries them in (a base the backend named goes first).
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

class SiteEndpoint {
 public:
  // The main site, then the mirror site when configured; no trailing slashes, no repeats.
  static std::vector<std::string> candidates();
  // The server's choice first when it is a candidate, then the other candidates in order.
  static std::vector<std::string> _preferenceOrder();

  // The site base in use (the main site until a selection or restore moves it).
  static const std::string& _current();
  static void _setCurrent(std::string base);
  static const std::optional<std::string>& serverChoice();
  static void setServerChoice(std::optional<std::string> base);

  static void resetForTest();

  struct State;
};

}  // namespace quelvo
