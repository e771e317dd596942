#pragma once
// A string list in the preferences, read and written without raising: a failure is logged and
// leaves the list (or the stored entry) as it was.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/log.h"
#include "foundation/task.h"

namespace quelvo {

Task<void> readStoredStringList(std::string key, std::vector<std::string>* into, Logger log);
Task<void> writeStoredStringList(std::string key, std::vector<std::string> list, Logger log);

// A store's one read of its string list: the first load() starts it, every load() waits for it.
// Unless the store went meanwhile, loaded() turns true and `apply` gets the stored entries (none
// after a failed read).
class StoredStringListLoad {
 public:
  Task<void> load(std::string key, Logger log, std::function<void(std::vector<std::string>)> apply);
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  std::optional<Task<void>> loading_;
  LifetimeGuard guard_;
};

}  // namespace quelvo
