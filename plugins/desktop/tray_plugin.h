#pragma once
// The tray through ayatana-appindicator, with a GtkMenu built from the items.
#include <memory>

#include "platform/tray.h"

typedef struct _GtkWidget GtkWidget;

namespace quelvo::desktop {

class IndicatorTray : public TrayService {
 public:
  // The menu last built (null before the first), and whether an icon exists.
  virtual GtkWidget* menuWidget() const = 0;
  virtual bool hasIndicator() const = 0;
};

std::shared_ptr<IndicatorTray> makeIndicatorTray();

}  // namespace quelvo::desktop
