/*
 * Resolves a UserText through tr, passing arguments only when there are any.
 */
#include "services/my_api/user_text.h"

#include "localization/translations.h"

namespace quelvo {

std::string UserText::display() const {
  return resolve([](std::string_view k, const Args& a) { return a.empty() ? tr(k) : tr(k, a); });
}

}  // namespace quelvo
