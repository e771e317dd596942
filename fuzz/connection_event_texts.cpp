// Free texts the connection events send (engine failures, journal lines, envelopes): nothing
// crashes, the caps hold and the classifiers only ever answer their own vocabulary.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

using namespace quelvo;

// Gives the whole input to the scrubber and the classifiers, then cuts it at newlines for the
// journal readers. Where an answer is optional, nothing at all passes; an answer that is given
// must keep to its allowed words, range or length. A broken bound aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);

  const std::string scrubbed = ConnectionEvents::scrub(text);
  const auto detail = ConnectionEvents::_cap(scrubbed, 160);
  // Room for 160 characters of up to four UTF-8 bytes each, 640 bytes in all. The cap must also
  // give a value for every input, empty text included.
  FUZZ_CHECK(detail && detail->size() <= 160 * 4);

  const auto code = KestrixAttemptFacts::errorCode(text);
  FUZZ_CHECK(!code.empty() && code.size() <= 64);
  if (const auto cut = KestrixAttemptFacts::sshSilentCut(text)) {
    FUZZ_CHECK(*cut == "silent" || *cut == "answered_then_silent");
  }
  if (const auto port = KestrixAttemptFacts::endpointPort(text)) {
    FUZZ_CHECK(*port >= 1 && *port <= 65535);
  }
  if (const auto tag = KestrixVPNProtocol::androidStartFailureOf(text)) {
    FUZZ_CHECK(!tag->empty() && tag->size() <= 24);
  }
  (void)KestrixVPNProtocol::customerMessageKey(text);
  (void)kestrix_start_problem::fromDetail(text);

  std::vector<std::string> lines;
  size_t from = 0;
  // Equality is let in so that the end of the text still yields a line: empty input gives one
  // empty line, and "a\n" gives "a" and then an empty one. The list is therefore never empty.
  while (from <= text.size()) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  const auto excerpt = ConnectionEvents::journalExcerpt(lines, WallTime{}, 3000);
  FUZZ_CHECK(excerpt.size() <= 3000);
  FUZZ_CHECK(excerpt.find("://") == std::string::npos);
  if (const auto reason = ConnectionEvents::stopReason(lines)) {
    FUZZ_CHECK(reason->size() <= 160 * 4);
  }
  (void)ConnectionEvents::carrierCause(lines, std::nullopt);
  return 0;
}
