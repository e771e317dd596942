#include "models/plan_monthly_value.h"

#include <cmath>

namespace quelvo {
namespace {

constexpr double kPlanPriceTie = 0.0001;

}  // namespace

std::optional<PlanSaving> planSaving(std::optional<double> monthlyBase, int months,
                                     std::optional<double> total) {
  if (months <= 1 || !total || !monthlyBase) return std::nullopt;
  if (!std::isfinite(*total) || *total <= 0 || !std::isfinite(*monthlyBase) || *monthlyBase <= 0)
    return std::nullopt;
  const double full = *monthlyBase * months;
  if (*total >= full) return std::nullopt;
  // The small addition keeps 96 of 120 at 20 % (0.2 × 100 is 19.999… in binary).
  const double percent = std::floor((1 - *total / full) * 100 + 1e-9);
  if (percent < 1) return std::nullopt;
  return PlanSaving{*total / months, static_cast<int>(percent)};
}

std::optional<size_t> bestSavingTerm(const std::vector<PlanValueInput>& plans) {
  std::optional<size_t> best;
  PlanSaving bestSaving;
  for (size_t i = 0; i < plans.size(); ++i) {
    const auto saving = planSaving(plans[i].monthlyBase, plans[i].months, plans[i].total);
    if (!saving) continue;
    const bool replaces = !best || saving->perMonth < bestSaving.perMonth - kPlanPriceTie ||
                          (std::fabs(saving->perMonth - bestSaving.perMonth) <= kPlanPriceTie &&
                           plans[i].months > plans[*best].months);
    if (replaces) {
      best = i;
      bestSaving = *saving;
    }
  }
  return best;
}

}  // namespace quelvo
