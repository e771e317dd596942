#pragma once
// Services of every kind for the location sheet's tests.
#include <memory>
#include <string>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "models/active_service.h"

namespace quelvo::sheet_test {

inline WallTime at(const std::string& iso) { return parseLenientDate(iso)->time; }

// A personal service in Norway (Oslo) unless fill changes it.
template <class Fill>
ActiveServicePtr service(std::string id, Fill fill) {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.location = "no-osl";
  f.flag = "NO";
  f.countryNames = {{"en", "Norway"}};
  f.cityNames = {{"en", "Oslo"}};
  f.ipv4 = "10.1.2.3";
  f.dateRenews = "2031-05-01T00:00:00Z";
  fill(f);
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}
inline ActiveServicePtr service(std::string id) {
  return service(std::move(id), [](ActiveServiceFields&) {});
}

}  // namespace quelvo::sheet_test
