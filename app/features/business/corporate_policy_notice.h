#pragma once
// The card on a company service's server settings: the company controls routes and blocks, whether
// it records connections, the policy's name, its rule count and, on request, its rules with their
// destinations. Texts are built in (Russian for the "ru" interface, English otherwise).
#include <nlohmann/json.hpp>
#include <string>

#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

inline const char* const kPolicyNoticeRetryKey = "corporate-policy-retry";
inline const char* const kPolicyNoticeRoutesKey = "corporate-policy-routes";
inline const char* const kPolicyNoticeProgressKey = "corporate-policy-progress";

struct CorporatePolicyTexts {
  std::string title, body, failed, retry, logging, viewRoutes, block, direct, country;
};

class CorporatePolicyNotice : public StatefulWidget {
 public:
  explicit CorporatePolicyNotice(ActiveServicePtr service) : service(std::move(service)) {}
  ActiveServicePtr service;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "CorporatePolicyNotice"; }

  static CorporatePolicyTexts texts(bool russian);
  // The label of a rule, from the policy's presets and the interface language code.
  static std::string ruleName(const nlohmann::json& policy, const nlohmann::json& rule,
                              const std::string& language);
  static std::string destinationText(const nlohmann::json& destination, bool russian);
  static std::string rulesCountText(size_t count, bool russian);
};

Widget CorporatePolicyNoticeCard(ActiveServicePtr service);

}  // namespace quelvo
