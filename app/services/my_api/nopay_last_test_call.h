#pragma once
// The answer of MyAPI::nopayLastTest. my_api holds no trial types: the trial reads the body.
#include <nlohmann/json.hpp>
#include <optional>

namespace quelvo {

struct NopayLastTestReply {
  // The "data" object of the answer, else the answer when it is an object.
  std::optional<nlohmann::json> body;
  int status = 0;
};

}  // namespace quelvo
