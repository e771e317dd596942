#pragma once
// Looks the door TXT record up over DNS-over-HTTPS (JSON form) through the trial's HTTP
// sender, so the lookup waits for the reconnect hold like every other trial request. All
// resolvers are asked at once; the first text wins.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/api/nopay_http.h"
#include "features/nopay/doors/nopay_door_list.h"

namespace quelvo {

inline constexpr std::chrono::seconds kNopayTxtLookupTimeout{4};

class NopayDoorTxtResolver : public NopayTxtLookup {
 public:
  // The record name and resolvers of NopayConfig::current() unless given.
  NopayDoorTxtResolver(std::shared_ptr<NopayHttpSender> sender, std::string recordName = {},
                       std::vector<std::string> resolvers = {},
                       Duration timeout = kNopayTxtLookupTimeout);

  Task<std::optional<std::string>> lookup() override;
  // The TXT texts of one answer joined with ",", or none.
  static std::optional<std::string> parseAnswer(const NopayHttpResponse& response);

 private:
  std::shared_ptr<NopayHttpSender> sender_;
  std::string recordName_;
  std::vector<std::string> resolvers_;
  Duration timeout_;
};

}  // namespace quelvo
