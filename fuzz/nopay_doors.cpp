// The door TXT text, a DNS-over-HTTPS answer and the door cache: any text gives trusted doors
// only, an answer a text or none, and a cache the list reads back never fails the load and never
// pins an untrusted host.
#include <string>

#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/doors/nopay_door_txt_resolver.h"
#include "foundation/scheduler.h"
#include "fuzz_input.h"
#include "services/prefs/prefs.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  ScopedFakeScheduler clock;
  NopayDoorList list({"qvdoor.com", "qvdoor.net"}, {"gate", "porta"});
  const NopayDoorTrust trust({"qvdoor.com", "qvdoor.net"});
  for (const auto& door : list.parseTxt(text)) {
    FUZZ_CHECK(trust.isTrusted(door) && !door.pinned() && door.id == 0);
  }

  NopayHttpResponse answer;
  answer.status = 200;
  answer.body = nopayDecodeBody(text);
  if (const auto txt = NopayDoorTxtResolver::parseAnswer(answer)) {
    for (const auto& door : list.parseTxt(*txt)) FUZZ_CHECK(trust.isTrusted(door));
  }

  Prefs::resetForTest({{kNopayDoorsCacheKey, text}});
  Task<void> loading = list.load();
  clock.runUntilIdle();
  FUZZ_CHECK(loading.done());
  loading.get();
  for (const auto& door : list.doors()) {
    FUZZ_CHECK(trust.isTrusted(door));
    if (list.pins().hasPin(door.host)) FUZZ_CHECK(door.pinned());
  }
  FUZZ_CHECK(list.pins().length() <= list.doors().size());
  Prefs::resetForTest();
  return 0;
}
