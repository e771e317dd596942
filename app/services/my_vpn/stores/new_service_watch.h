#pragma once
// Per account (token owner): which paid services its list has shown, when a service first
// appeared after the first sighting, and which new services were already offered. The home screen
// selects a newly appeared paid service once, within 72 h, unless the customer chose one himself.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNewServiceWatchKey = "new_service_watch.v1";
inline constexpr int64_t kNewServiceWindowMs = 259'200'000;  // 72 h

class NewServiceWatch {
 public:
  struct OwnerState {
    bool baseline = false;
    std::set<std::string> known;
    std::map<std::string, int64_t> appeared;
    std::set<std::string> offered;
  };

  static NewServiceWatch& instance();

  // Reads the stored watch once per process.
  Task<void> load();
  void observe(const std::string& owner, const std::vector<std::string>& paidIds);
  // The first listed id that appeared within 72 h and was not offered yet.
  std::optional<std::string> candidate(const std::string& owner,
                                       const std::vector<std::string>& paidIds) const;
  void markOffered(const std::string& owner, const std::string& serviceId);
  void customerChose(const std::string& owner);

  const OwnerState* owner(const std::string& owner) const;
  // The stored form of every owner.
  std::string text() const;

  static void resetForTest();

 private:
  void save();

  std::map<std::string, OwnerState> owners_;
  bool loaded_ = false;
};

}  // namespace quelvo
