#pragma once
// SiteEndpoint: the web site's bases (payment and account pages): the main site and the mirror
// site, and the order a selection tries them in (a base the backend named goes first).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"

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

  // ---- selection (site_endpoint_select.cpp) ----
  // After the restore: the current base while a selection finished less than 120 s ago, else a
  // new selection.
  static Task<std::string> ready();
  // Single flight: every caller during a selection shares it.
  static Task<std::string> select();
  // Once per process; later calls join the first run.
  static Task<void> restore();
  // Forgets the account-bound choice (times, generation, the selection in flight).
  static void accountChanged();
  // On resume: the next ready() selects again and asks the backend again.
  static void forgetChoiceTimes();
  static std::string url(const std::string& path);
  // The backend's choice for the account; MyAPI::fetchSiteBase at start-up.
  using ServerBaseSource = std::function<Task<std::optional<std::string>>()>;
  static void setServerBaseSource(ServerBaseSource source);
  // GET "<base>/site.webmanifest": the product's own manifest (one same-origin redirect followed).
  static Task<bool> _probe(std::string base);

  static void resetForTest();

  struct State;
  static State& _state();
};

}  // namespace quelvo
