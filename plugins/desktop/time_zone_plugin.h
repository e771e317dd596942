#pragma once
#include <string>

#include "platform/time_zone.h"

namespace quelvo::desktop {

// The zone from TZ, else from the link /etc/localtime (or the given path) into the zoneinfo tree.
class SystemTimeZone : public LocalTimeZone {
 public:
  explicit SystemTimeZone(std::string localtimePath = "/etc/localtime")
      : localtimePath_(std::move(localtimePath)) {}
  std::string identifier() override;

 private:
  std::string localtimePath_;
};

}  // namespace quelvo::desktop
