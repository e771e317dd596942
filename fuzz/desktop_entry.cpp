// The readers of the desktop's program list: a desktop file's text, its Exec line and control
// group paths. Any text gives an entry or nothing, and what they give is bounded by the input.
#include <string>

#include "fuzz_input.h"
#include "services/split_routing/linux_programs.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const ProgramEnvironment env{{"LANG", "de_AT.UTF-8"}};
  if (const auto entry = LinuxPrograms::parseDesktopEntry(text, env)) {
    FUZZ_CHECK(!entry->name.empty() && !entry->exec.empty());
    FUZZ_CHECK(entry->exec.size() <= size);
  }
  size_t total = 0;
  for (const auto& arg : LinuxPrograms::splitExec(text)) total += arg.size();
  FUZZ_CHECK(total <= size);
  if (const auto id = LinuxPrograms::flatpakFromCgroup(text)) FUZZ_CHECK(!id->empty());
  if (const auto snap = LinuxPrograms::snapFromCgroup(text)) FUZZ_CHECK(!snap->empty());
  return 0;
}
