#pragma once
// The one-time notice before the first connection to a company service whose traffic is recorded
// (activity audit): asked once per account revision, organization and notice version; the version
// the user accepted travels with the premium requests and the daemon connect. Memory only.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

inline constexpr int64_t kCorporateDefaultRetentionDays = 7;

// The policy's "activity_audit" is not an object, or a version is not an integer.
class CorporatePolicyMalformed : public std::runtime_error {
 public:
  explicit CorporatePolicyMalformed(const std::string& what) : std::runtime_error(what) {}
};

// What the dialog shows; the texts are already in the interface language.
struct CorporateNoticeContent {
  std::string title;
  std::string body;  // paragraphs separated by one empty line
  std::string refuse;
  std::string accept;
};

class CorporateActivityNotice {
 public:
  // True when connecting may go on; may show the notice and wait for the user without limit.
  static Task<bool> ensure(ActiveServicePtr service, nlohmann::json policy,
                           int64_t accountRevision);
  // The version accepted for the service under that revision; 0 when none.
  static int64_t acceptedVersion(const std::string& serviceId, int64_t accountRevision);
  static bool enabled(const nlohmann::json& policy);
  static std::string description(bool russian, int64_t retentionDays);
  static CorporateNoticeContent content(bool russian, const std::string& name,
                                        int64_t retentionDays);

  // Shows the notice and answers the user's choice (false when it cannot be shown). The default
  // is installed by the notice's dialog module; a presenter set here replaces it.
  using Presenter = std::function<Task<bool>(CorporateNoticeContent content)>;
  static void setPresenter(Presenter presenter);
  static void setDefaultPresenter(Presenter presenter);

  static void resetForTest();
};

}  // namespace quelvo
