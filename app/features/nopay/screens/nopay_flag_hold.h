#pragma once
// The guard the flows hold around one operation, so that one sheet or page shows at a time.

namespace quelvo {

// Holds a guard flag for one operation: set now, cleared on every way out, a throw included.
class NopayFlagHold {
 public:
  explicit NopayFlagHold(bool& flag) : flag_(flag) { flag_ = true; }
  ~NopayFlagHold() { flag_ = false; }
  NopayFlagHold(const NopayFlagHold&) = delete;
  NopayFlagHold& operator=(const NopayFlagHold&) = delete;

 private:
  bool& flag_;
};

}  // namespace quelvo
