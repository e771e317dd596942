#pragma once
// The value of a plan of several months against paying the monthly base price every month.
#include <cstddef>
#include <optional>
#include <vector>

namespace quelvo {

struct PlanSaving {
  double perMonth = 0;
  int percent = 0;  // whole percent saved, at least 1
  bool operator==(const PlanSaving&) const = default;
};

// None for a one-month plan, a missing or non-positive price, or a saving under 1 %.
std::optional<PlanSaving> planSaving(std::optional<double> monthlyBase, int months,
                                     std::optional<double> total);

struct PlanValueInput {
  std::optional<double> monthlyBase;
  int months = 1;
  std::optional<double> total;
};

// The index of the plan with the lowest per-month price (prices within 0.0001 tie, and the
// longer plan wins a tie); none when no plan saves anything.
std::optional<size_t> bestSavingTerm(const std::vector<PlanValueInput>& plans);

}  // namespace quelvo
