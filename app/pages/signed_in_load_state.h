#pragma once
// The state of a page that loads what it shows only for a signed-in user: signed out it shows its
// sign-in view at once, and a sign-in from that view loads the page.
#include <string>
#include <utility>

#include "foundation/task.h"
#include "pages/open_sign_in.h"
#include "services/my_api/my_api.h"
#include "widgets/element.h"

namespace quelvo {

template <class W>
class SignedInLoadState : public State<W> {
 public:
  explicit SignedInLoadState(std::string loadTag) : loadTag_(std::move(loadTag)) {}

  void initState() override {
    if (MyAPI::auth()) {
      spawn(_load(), loadTag_);
    } else {
      _loading = false;
    }
  }

 protected:
  // Fetches the page's content and clears _loading.
  virtual Task<void> _load() = 0;

  // Opens the login page; once the user signed in there, shows the loading view and loads.
  Task<void> _signIn() {
    const Alive alive = this->alive();
    Task<bool> signingIn = openSignIn(this->context());
    const bool signedIn = co_await signingIn;
    if (!signedIn || !alive || !this->mounted()) co_return;
    this->setState([this] { _loading = true; });
    Task<void> reloading = _load();
    co_await reloading;
  }

  bool _loading = true;

 private:
  std::string loadTag_;
};

}  // namespace quelvo
