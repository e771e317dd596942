// AccountInfo: any backend answer gives a record (it never fails), and what it writes reads back
// to the same text.
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "models/account_info_model.h"
#include "models/record_json.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  // The backend's answer arrives as plain JSON and is converted to the ordered form.
  const nlohmann::json plain = nlohmann::json::parse(input, nullptr, false);
  if (plain.is_discarded()) return 0;
  const AccountInfo info = AccountInfo::fromJson(plain);
  (void)info.storeCatalogFailed();
  (void)info.allowsGatewayCheckout();
  if (!fuzz::shallow(input)) return 0;
  const RecordJson written = info.toJson();
  FUZZ_CHECK(AccountInfo::fromJson(RecordJson::parse(written.dump())).toJson().dump() ==
             written.dump());
  return 0;
}
