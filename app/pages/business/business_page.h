#pragma once
// The accounts page: the personal accounts saved on this device with the signed-in one marked and
// its companies beneath, a timed switch to another saved account (the tunnel stopped first, at
// most 25 s), adding an account by signing in to another, and the pending company invitations.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class BusinessPage : public StatefulWidget {
 public:
  // Run just before the signed-in account changes.
  std::function<void()> onAccountChanging;
  static std::chrono::milliseconds switchTimeout;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "BusinessPage"; }
};
Widget MakeBusinessPage(std::function<void()> onAccountChanging = {});

// The company invitation strip on home.
void installBusinessPageSeams();
class PageRegistry;
// The company accounts page, which the settings hub's company entry opens.
void installBusinessPages(PageRegistry& pages);

// Stands in for a company's details after the account changed.
Widget CompanyAccountChanged();

// One account switch: the steps reached and how long each took since the one before.
class SwitchTiming {
 public:
  SwitchTiming();
  void mark(const std::string& step);
  // Logs "ACCOUNT_SWITCH total=<ms>ms <entries>" (throttled) and gives "ms" and "steps".
  nlohmann::ordered_json props() const;
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  int64_t elapsedMs() const;
  MonoTime started_;
  std::vector<std::string> entries_;
  int64_t lastMs_ = 0;
};

}  // namespace quelvo
