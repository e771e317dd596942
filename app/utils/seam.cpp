#include "utils/seam.h"

#include <mutex>
#include <set>

namespace quelvo::seam_table {
namespace {

struct Names {
  std::mutex mutex;
  std::set<std::string, std::less<>> declared;
  std::set<std::string, std::less<>> installed;
};

Names& names() {
  static Names n;
  return n;
}

}  // namespace

void declared(const char* name) {
  Names& n = names();
  const std::lock_guard<std::mutex> lock(n.mutex);
  if (n.declared.find(std::string_view(name)) == n.declared.end()) n.declared.emplace(name);
}

void installed(const char* name) {
  Names& n = names();
  const std::lock_guard<std::mutex> lock(n.mutex);
  if (n.installed.find(std::string_view(name)) == n.installed.end()) n.installed.emplace(name);
}

std::vector<std::string> defaultsInPlace() {
  Names& n = names();
  const std::lock_guard<std::mutex> lock(n.mutex);
  std::vector<std::string> out;
  for (const auto& name : n.declared)
    if (!n.installed.contains(name)) out.push_back(name);
  return out;
}

}  // namespace quelvo::seam_table
