#pragma once
// The store a checkout would go through; this desktop always names `other`.

namespace quelvo {

enum class StorePlatform { play, other };

}  // namespace quelvo
