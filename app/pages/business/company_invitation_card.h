#pragma once
// One pending company invitation: join after the account-checked consent dialog, or decline. The
// card belongs to the account revision it was created at and shows nothing after a change.
#include <functional>
#include <nlohmann/json.hpp>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeCompanyInvitationCard(nlohmann::json invitation, std::function<void()> onDone = {},
                                 Key key = {});

// The consent dialog for the account at `revision`: true only for "Join" while that account is
// still signed in; after a change it only says so.
Task<bool> showCompanyConsentDialog(BuildContext& context, int64_t revision);

// The company name of an invitation record, empty when absent.
std::string invitationCompanyName(const nlohmann::json& invitation);

}  // namespace quelvo
