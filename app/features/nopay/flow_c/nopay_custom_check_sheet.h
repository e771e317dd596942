#pragma once
// The test drive's sheet for sites of the user's own: the typed address is requested through the
// trial's tunnel (the model's own probe client, never the account's session), at most five per
// trial; the answers of this sheet are listed newest first, by host only.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_engine_widget.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/text_field.h"

namespace quelvo {

// The trial's custom checks as the sheet uses them: the live engine's B/C model, or an engine
// that is itself one (the tests' fake); none for the inert engine.
class NopayCustomChecks {
 public:
  virtual ~NopayCustomChecks() = default;
  virtual int customChecksLeft() const = 0;
  // Counts one check and requests the site with the model's limit.
  virtual Task<NopayCheckResult> checkSite(std::string text) = 0;
};
std::shared_ptr<NopayCustomChecks> nopayCustomChecks(NopayEngine& engine);

// Completes when the sheet is closed.
Task<void> showNopayCustomCheck(BuildContext& context, NopayEngine& engine);

class NopayCustomCheckBodyState;
class NopayCustomCheckBody
    : public NopayEngineWidget<NopayCustomCheckBody, NopayCustomCheckBodyState> {
 public:
  using NopayEngineWidget::NopayEngineWidget;
  std::string typeName() const override { return "NopayCustomCheckBody"; }
};

class NopayCustomCheckBodyState : public State<NopayCustomCheckBody> {
 public:
  Widget build(BuildContext& context) override;
  Task<void> _check();

  TextEditingController _field;
  std::vector<std::pair<std::string, NopayCheckResult>> _results;
  bool _busy = false;
  std::optional<std::string> _error;

 private:
  std::shared_ptr<NopayCustomChecks> checks();
  Widget resultRow(const std::pair<std::string, NopayCheckResult>& row) const;
};

}  // namespace quelvo
