#pragma once
// The full-width button of an operation on the server (change the IP or the location, redeploy,
// reinstall): the operation's icon on a thin white outline unless it warns in its own colours, and
// the operation's spinner in its place while it runs.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct ServerOperationButtonArgs {
  const char* key = "";
  std::string text;
  std::function<void()> onPressed;
  const char* icon = "";
  Color background = Colors::transparent;
  Color border = Color::argb(0x33FFFFFF);
  // The spinner's key while busy.
  bool busy = false;
  const char* loadingKey = "";
};

Widget ServerOperationButton(ServerOperationButtonArgs args);

}  // namespace quelvo
