#pragma once
// The split routing card of a service's settings: whether split routing runs through this service
// (the switch), the service's split scheme, and the way into the location split editor. Edits and
// scheme loads carry generations: a newer one, an account change or another service object makes
// older work end at its next check.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "services/split_routing/split_exits.h"
#include "widgets/element.h"
#include "widgets/notice_origin.h"

namespace quelvo {

struct LocationSplitSectionOptions {
  ActiveServicePtr service;
  std::function<void()> onChanged;                               // the editor saved
  std::function<void(const std::any&)> onServiceSettingsResult;  // handed to the editor
};

class LocationSplitSection : public StatefulWidget {
 public:
  explicit LocationSplitSection(LocationSplitSectionOptions o) : o(std::move(o)) {}
  LocationSplitSectionOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LocationSplitSection"; }
};
Widget MakeLocationSplitSection(LocationSplitSectionOptions options);

class LocationSplitSectionState : public State<LocationSplitSection> {
 public:
  void initState() override;
  void didUpdateWidget(const LocationSplitSection& old) override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // A wish of on or off sets the entry before the editor opens; none leaves it.
  Task<void> edit(std::optional<bool> wish);

  bool enabled = false;
  bool editing = false;
  int64_t editGeneration = 0;
  std::optional<std::string> errorText;
  std::optional<NoticeOrigin> errorOrigin;
  std::function<bool()> errorCurrent;
  std::optional<SplitExits> scheme;
  std::vector<TrafficPreset> schemePresets;
  int64_t loadGeneration = 0;

 private:
  Task<void> _loadScheme();
  void _retireEdit();
  bool _errorShown() const;

  Subscription accountRevision_;
};

}  // namespace quelvo
