#pragma once
// How a checkout attempt ended. The member name is what telemetry records as the attempt's kind.
namespace quelvo {

enum class CheckoutOutcome { success, cancel, closed, external, failed };

}  // namespace quelvo
