// The updater's detached OpenPGP signatures: any armour over any document answers true or false,
// never throws and never reads past its input. The input is the armour, then a NUL and the
// document (empty when there is no NUL).
#include "services/update/release_signature.h"

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [armour, document] = fuzz::splitAtNul(fuzz::text(data, size));
  (void)ReleaseSignature::verify(document, armour);
  return 0;
}
