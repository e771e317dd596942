// Company invitation links: any text is answered without a crash, an accepted token is a join
// token, and the same token in the app form is accepted again.
#include <string>

#include "features/business/business_links.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const auto token = BusinessLinks::tokenFromUri(text);
  if (!token) return 0;
  FUZZ_CHECK(BusinessLinks::isJoinToken(*token));
  FUZZ_CHECK(BusinessLinks::tokenFromUri("quelvovpn://business/join?token=" + *token) == token);
  return 0;
}
