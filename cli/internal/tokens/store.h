#pragma once
// The signed-in session between runs: in the desktop keyring through "secret-tool" when that
// works, else in the private file "tokens.json" in the client's user directory.
#include <memory>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/errors.h"
#include "internal/base/json.h"
#include "internal/base/times.h"

namespace quelvovpn::tokens {

// "not signed in": no session is stored.
extern const base::Error ErrNotSignedIn;

inline constexpr const char* kFileName = "tokens.json";
inline constexpr const char* kKeyringLabel = "QuelvoVPN command line";
// The keyring entry's one attribute: "service" = the application id followed by ".cli".
inline constexpr const char* kKeyringService = "com.quelvovpn.desktop.cli";

struct Tokens {
  std::string Access;
  std::string Refresh;
  std::string Email;
  std::string ClientID;
  std::string LoginMethod;
  base::Time AccessExpiry;  // zero when unknown
  base::Time SavedAt;       // zero when not set
};

base::Json toJSON(const Tokens& t);
base::Result<Tokens> fromJSON(const base::Json& j);

class Store {
 public:
  virtual ~Store() = default;
  virtual base::Result<Tokens> Load() = 0;
  virtual base::Error Save(const Tokens& t) = 0;
  virtual base::Error Clear() = 0;
  // Where the session lives, for messages ("file <path>" or the keyring).
  virtual std::string Describe() const = 0;
};

class FileStore : public Store {
 public:
  // An empty path means there is no user directory: nothing is read, and saving fails instead
  // of writing the session to the working directory.
  explicit FileStore(std::string path, base::Clock& clock = base::realClock());
  base::Result<Tokens> Load() override;
  base::Error Save(const Tokens& t) override;
  base::Error Clear() override;
  std::string Describe() const override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  base::Clock& clock_;
};

// Opens the store for a directory (the user directory when empty): the keyring when
// "secret-tool" is on PATH and its lookup works or finds nothing, else the file store.
std::unique_ptr<Store> Open(const std::string& dir, base::Clock& clock = base::realClock());
// The same store, opened (and the keyring probed) only when it is first used: a command that never
// touches the session, such as "status", starts no "secret-tool".
std::unique_ptr<Store> OpenOnUse(const std::string& dir, base::Clock& clock = base::realClock());

}  // namespace quelvovpn::tokens
