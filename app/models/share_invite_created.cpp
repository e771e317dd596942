/*
 * Reads the created invitation's id and address through the share_json readers, taking "id" when
 * "invite_id" is absent or null and 0 when the id is unreadable.
 */
#include "models/share_invite_created.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/service_share.h"

namespace quelvo {

ShareInviteCreated ShareInviteCreated::fromJson(const nlohmann::json& object) {
  ShareInviteCreated out;
  const nlohmann::json* id = jsonMember(object, "invite_id");
  if (id == nullptr || id->is_null()) id = jsonMember(object, "id");
  out.inviteId = share_json::integer(id);
  out.url = share_json::text(jsonMember(object, "url"));
  return out;
}

}  // namespace quelvo
