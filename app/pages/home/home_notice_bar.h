#pragma once
// Home's one notice snack bar: tunnel-health notices and the other short notices of home. Every
// notice lives at most 12 s, also one with an action; a new one replaces the one shown.
#include <optional>
#include <string>

#include "pages/home/home_context.h"
#include "widgets/snack_bar.h"

namespace quelvo {

inline constexpr auto kTunnelNoticeLife = std::chrono::seconds(12);

class HomeNoticeBar {
 public:
  explicit HomeNoticeBar(HomeContext& context) : ctx_(context) {}

  void _showTunnelHealthNotice(std::string text, std::optional<SnackBarAction> action);
  void _clearTunnelHealthSnackBar();
  bool showing() const { return bar_.isOpen(); }

 private:
  SnackBarHostState* host();
  static Task<void> watchClosed(HomeNoticeBar* self, Alive alive, SnackBarController bar,
                                int64_t serial);

  HomeContext& ctx_;
  SnackBarController bar_;
  int64_t serial_ = 0;
};

}  // namespace quelvo
