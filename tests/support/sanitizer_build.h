// Whether this test program runs under AddressSanitizer. Its allocation stacks are unwound the
// slow way, so a real-time walk through thousands of records or a long road in a real window can
// outlast a test's limit there; those cases skip themselves and run in the ci tree instead
// (tests/ci_walks.txt, run by scripts/test).
#pragma once

namespace quelvo::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace quelvo::testing
