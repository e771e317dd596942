/*
 * Supplies the release key in force: the pair built in by the macros, unless an override has
 * stored another one. Overrides swap a shared optional and raise a shared counter, which the
 * signature check compares to know when to parse the key again.
 */
#include "services/update/release_key.h"

namespace quelvo {

namespace {
#ifndef QUELVO_RELEASE_KEY
#define QUELVO_RELEASE_KEY                                                                         \
  "BGsmCgwBEACx46ZNQBBma499aRRW37QOGVarl393sJtMjQffrNq47qIXCa7V/"                                  \
  "rK88DOINiLFv3unUA673D9k5s+INyk1fyH+U4XB5BR3m/"                                                  \
  "rINg+"                                                                                          \
  "IqiFLeIqSPoR2RJTmkkhggQmQ0qwpt1eVXFO6Yg0IXUi02qaxNhGBbwKhcC62xDrSXn3YpDFsSYl5AYrSHiGKFOWC0bGd0" \
  "7itvTShinLr3T+fxCVfcyZaubYFrG7KolFm29Hku1od6If2KGiHxJbSHDJGIrUwHyXK1hgCkF4xszfwfFrCRd2+"        \
  "ypGmkOuWYrytJD2H+g3Yf6CUh80LQ0fK8IbwvgC/KInacpoDHGj6bqgMuYWaCF1SWoBtbJ/+lqvRO8UK160rSc1JAvNx/"  \
  "qRrBJ5/"                                                                                        \
  "YX+iM+k8qReKy4bhQGg9e9j6aN1WcQCSPp3LTtIGyUtm0pedF29sqhb+nHDXy1JOCCKltnEKETQzoJj09+"             \
  "tAZfbTDsXvuDAWqMAHIwfotCUM8F7jsFO22Qz+"                                                         \
  "iuHxKZ33TcyfEgwmNSRTliX9nQR0ksUaS3NLMYVlTzVhsBABteVJQpYbyDP3N2YtuSNVPOWm5r0PoCCFHW0M49prmmnKck" \
  "aWYRoWrtT/wMT13dB8VAh+py9uzfzogKbVwgeFkjKqkmE16OD2ICnmOBWTjWNmRRcLDPlHTcxcYrAynGWrv2ag0QARAQAB"
#endif
#ifndef QUELVO_RELEASE_FINGERPRINT
// Must belong to the key above: RsaKey::parse compares the two, so replacing just one makes every
// signature fail.
#define QUELVO_RELEASE_FINGERPRINT "BCE5D62E3C6D297836EDE886363E6804AB286094"
#endif

std::optional<ReleaseKey>& overridden() {
  static std::optional<ReleaseKey> key;
  return key;
}
unsigned generation = 0;
}  // namespace

ReleaseKey ReleaseKey::current() {
  if (overridden()) return *overridden();
  return {QUELVO_RELEASE_KEY, QUELVO_RELEASE_FINGERPRINT};
}

// The initializer saves the old value before the body replaces it, so nested overrides must end in
// reverse order.
ReleaseKeyOverride::ReleaseKeyOverride(ReleaseKey key) : previous_(overridden()) {
  overridden() = std::move(key);
  ++generation;
}

ReleaseKeyOverride::~ReleaseKeyOverride() {
  overridden() = previous_;
  // Counts up here too: after 0 and 1 the restored key gets 2, so a copy parsed at 1 is stale.
  ++generation;
}

unsigned releaseKeyGeneration() { return generation; }

}  // namespace quelvo
