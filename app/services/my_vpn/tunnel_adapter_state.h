#pragma once
// The tunnel adapter's state as a live probe of the connection check sees it.
namespace quelvo {

enum class TunnelAdapterState { unknown, noAddress, noDns };

}  // namespace quelvo
