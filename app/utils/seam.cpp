/*
 * Keeps one process-wide table of live seams, keyed by the seam's address. A seam enters through
 * declared, is flagged by installed and leaves through gone; defaultsInPlace reports those still
 * unflagged. Each of the four takes the mutex for its whole run, so they may be called from
 * different threads.
 */
#include "utils/seam.h"

#include <map>
#include <mutex>
#include <set>

namespace quelvo::seam_table {
namespace {

struct Entry {
  // Borrowed, not copied: the text must outlive the entry, as a string literal does.
  const char* name;
  bool installed;
};

struct Seams {
  std::mutex mutex;
  std::map<const void*, Entry> live;
};

// Never freed: seams of static tables go at exit, in any order.
Seams& seams() {
  static auto* s = new Seams();
  return *s;
}

}  // namespace

void declared(const void* seam, const char* name, bool installed) {
  Seams& s = seams();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.live[seam] = Entry{name, installed};
}

void installed(const void* seam) {
  Seams& s = seams();
  const std::lock_guard<std::mutex> lock(s.mutex);
  // An address that was not declared is ignored, since there is no name to enter for it.
  if (const auto it = s.live.find(seam); it != s.live.end()) it->second.installed = true;
}

void gone(const void* seam) {
  Seams& s = seams();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.live.erase(seam);
}

std::vector<std::string> defaultsInPlace() {
  Seams& s = seams();
  const std::lock_guard<std::mutex> lock(s.mutex);
  std::set<std::string> names;
  for (const auto& [seam, entry] : s.live)
    if (!entry.installed) names.emplace(entry.name);
  return {names.begin(), names.end()};
}

}  // namespace quelvo::seam_table
