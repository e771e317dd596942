#pragma once
// One payment transaction of the account, as the backend's transaction history sends it: six
// texts kept exactly as sent (no trimming, no reading of the amount or the date).
#include <nlohmann/json.hpp>
#include <string>

namespace quelvo {

struct Transaction {
  std::string id;
  std::string amount;
  std::string currency;
  std::string type;
  std::string dateAdded;
  std::string status;

  // An absent or null key reads as the empty text; any other type than a string throws
  // RecordTypeError.
  static Transaction fromJson(const nlohmann::json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const Transaction&) const = default;
};

}  // namespace quelvo
