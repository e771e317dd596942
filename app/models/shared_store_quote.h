#pragma once
// The backend's quote of a shared VPN bought through an app store. The store route is inactive on
// this desktop, so only the members that name the quote are read.
#include <string>

#include "models/record_json.h"

namespace quelvo {

struct SharedStoreQuote {
  std::string provider;  // "apple" or "google_play"
  std::string territory;
  std::string pricingId;
  std::string productId;
  std::string price;
  std::string currency;
  std::string quoteId;
  bool available = false;

  static SharedStoreQuote fromJson(const RecordJson& object);

  bool operator==(const SharedStoreQuote&) const = default;
};

}  // namespace quelvo
