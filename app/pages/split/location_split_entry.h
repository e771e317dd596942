#pragma once
// The way into the location split editor from a service's settings: a button that loads the
// account's configuration and opens the editor with that service as the page's own.
#include <any>
#include <functional>

#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

struct LocationSplitEntryOptions {
  ActiveServicePtr service;
  std::function<void()> onChanged;                               // the editor saved
  std::function<void(const std::any&)> onServiceSettingsResult;  // handed to the editor
};

class LocationSplitEntry : public StatefulWidget {
 public:
  explicit LocationSplitEntry(LocationSplitEntryOptions o) : o(std::move(o)) {}
  LocationSplitEntryOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LocationSplitEntry"; }
};
Widget MakeLocationSplitEntry(LocationSplitEntryOptions options);

}  // namespace quelvo
