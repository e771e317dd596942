#pragma once
// The local time zone of the desktop.
#include <string>

namespace quelvo {

class LocalTimeZone {
 public:
  static constexpr const char* kServiceName = "time_zone";
  virtual ~LocalTimeZone() = default;
  // The IANA name ("Europe/Berlin"); "UTC" when the system names none.
  virtual std::string identifier() = 0;
};

}  // namespace quelvo
