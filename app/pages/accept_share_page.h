#pragma once
// The page of a share invitation: who shares what, a sign-in first when needed, and the claim.
// Closes with true after a successful claim and with false after a dismissal; both forget the
// pending token.
#include <chrono>
#include <memory>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kAcceptShareCloseDelay = std::chrono::milliseconds(900);
inline constexpr std::size_t kAcceptShareRows = 6;
inline constexpr std::size_t kAcceptShareProtocols = 4;

Widget MakeAcceptSharePage(const std::string& token);

// The avatar's letter: the first letter or digit of the masked e-mail, upper-cased; "?" for none.
std::string acceptShareAvatarLetter(const std::string& ownerEmailMasked);

}  // namespace quelvo
