#pragma once
// The answer to making a share invitation: its id and the address to pass on.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quelvo {

struct ShareInviteCreated {
  int64_t inviteId = 0;  // "invite_id", else "id"
  std::string url;       // "" when absent

  static ShareInviteCreated fromJson(const nlohmann::json& object);
};

}  // namespace quelvo
