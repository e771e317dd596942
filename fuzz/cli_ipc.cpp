// The command-line client's daemon reply lines and the ipc records inside them: strict decoders
// answer an error or a record, and a record written back reads back to the same text.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "internal/base/json.h"
#include "internal/ipc/client.h"
#include "internal/ipc/records.h"

using namespace quelvovpn;

namespace {

template <class R>
void roundTrip(const base::Json& data) {
  R record;
  if (fromJSON(data, record)) return;
  const std::string once = base::encodeCompact(ipc::toJSON(record));
  auto again = base::parseJSON(once);
  FUZZ_CHECK(again.ok());
  R reread;
  FUZZ_CHECK(!fromJSON(*again, reread));
  FUZZ_CHECK(base::encodeCompact(ipc::toJSON(reread)) == once);
}

template <class R>
void list(const base::Json& data) {
  std::vector<R> records;
  if (fromJSON(data, records)) return;
  for (const R& r : records) (void)base::encodeCompact(ipc::toJSON(r));
}

void records(const base::Json& data) {
  roundTrip<ipc::ConnectParams>(data);
  roundTrip<ipc::StatusResult>(data);
  roundTrip<ipc::VersionResult>(data);
  roundTrip<ipc::Protocol>(data);
  roundTrip<ipc::Route>(data);
  roundTrip<ipc::RouteParams>(data);
  roundTrip<ipc::AuthLoginParams>(data);
  list<ipc::Protocol>(data);
  list<ipc::Route>(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line = fuzz::text(data, size);
  auto response = ipc::decodeResponse(line);
  if (!fuzz::shallow(line)) return 0;
  if (response.ok()) {
    if (response->Err) (void)response->Err->text();
    records(response->Data);
  }
  // The records on their own, as a request's params reach the same decoders.
  if (auto whole = base::parseJSON(line); whole.ok()) records(*whole);
  return 0;
}
