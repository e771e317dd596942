// Times scrubText over 1 MB inputs built to make a backtracking matcher slow.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scrub.h"

// Runs each input through quelvo::scrubText once, prints size and time, and answers by exit code:
// 0 if the slowest run stayed under 100 ms, 1 if not, 2 if the password survived.
int main() {
  constexpr size_t kSize = 1 << 20;
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"dots + secret", std::string(kSize, '.') + " password=hunter2"},
      {"letters + secret", std::string(kSize, 'a') + "token=abc123"},
      {"digits + secret", std::string(kSize, '7') + " secret: x"},
      {"late @", std::string(kSize, 'a') + "@"},
      {"dotted local part + @", std::string(kSize / 2, 'a') + std::string(kSize / 2, '.') + "@x"},
      {"bearer words",
       [] {
         // Appends whole 7-byte words, so the text ends at 1,048,579 bytes, 3 past kSize.
         std::string s;
         while (s.size() < kSize) s += "bearer ";
         return s;
       }()},
  };
  int worst = 0;
  for (const auto& [name, text] : inputs) {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = quelvo::scrubText(text);
    // The cast drops fractions: 99.9 ms counts as 99 and still passes.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%-24s %8zu bytes  %5lld ms\n", name, text.size(), static_cast<long long>(ms));
    if (ms > worst) worst = static_cast<int>(ms);
    // Only the first input contains this string; a hit skips the remaining inputs.
    if (out.find("hunter2") != std::string::npos) return 2;
  }
  return worst < 100 ? 0 : 1;
}
