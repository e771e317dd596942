/*
 * Normalises a service's flag and accepts it by length alone: " DE " gives "de", while "deu" or an
 * empty flag gives none.
 */
#include "models/service_flag_code.h"

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

std::optional<std::string> serviceFlagCode(const ActiveService& service) {
  std::string code = lowerAscii(trimAscii(service.flag, kLineBlanks));
  if (code.size() != 2) return std::nullopt;
  return code;
}

}  // namespace quelvo
