#pragma once
// What a support message is about and where support was opened from.

namespace quelvo {

// The topic of a new message; its name is the wire value.
enum class SupportCategory { connection, billing, account, other };

// Where support was opened from: the assistant ("app_oskel") or anywhere else ("app_support").
enum class SupportSource { appOskel, appSupport };

}  // namespace quelvo
