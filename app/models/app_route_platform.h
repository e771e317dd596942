#pragma once
// Which kind of application ids a route preset's packages hold on this device. No wire form.
namespace quelvo {

enum class AppRoutePlatform {
  android,
  windows,  // program paths with back slashes; nothing on this desktop selects it
  linux,
  unsupported,
};

}  // namespace quelvo
