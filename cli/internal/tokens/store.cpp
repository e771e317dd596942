/*
 * Keeps one session as JSON and decides where it lives. Opening probes the keyring and yields
 * either a keyring store, which owns a file store as its fall-back, or the file store alone; the
 * deferred variant forwards each call to a store it opens on the first one. "No session" travels
 * as the ErrNotSignedIn error, which is told apart from real failures with base::is and decides
 * both the choice of store and which error a load reports.
 */
#include "internal/tokens/store.h"

#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/process.h"
#include "internal/base/strings.h"
#include "internal/cliconfig/config.h"

namespace quelvovpn::tokens {

const base::Error ErrNotSignedIn = base::newError("not signed in");

using base::Json;

namespace {

const base::Error ErrNoUserDir =
    base::newError("no user directory to keep the session in: set HOME or QUELVOVPN_HOME");

// An empty text is no error and leaves out as the caller set it, which is how an unknown time
// stays zero. Any other text must parse, or the whole record is refused.
base::Error timeField(const base::FieldReader& r, const char* key, base::Time& out) {
  std::string s;
  r.text(key, s);
  if (s.empty()) return nullptr;
  auto t = base::parseRFC3339(s);
  if (!t) return base::errorf("parsing time %q for %s: not an RFC 3339 time", s, key);
  out = *t;
  return nullptr;
}

// The keyring through the "secret-tool" program, with the file as the fall-back.
class SecretToolStore : public Store {
 public:
  SecretToolStore(std::string bin, std::string fallbackPath, base::Clock& clock)
      : bin_(std::move(bin)), fallback_(std::move(fallbackPath), clock) {}

  // The stored secret, or ErrNotSignedIn, or the keyring's message.
  base::Result<std::string> lookup() {
    auto r = base::runProgram({bin_, "lookup", "service", kKeyringService});
    if (!r.ok()) return r.error();
    if (!r->success()) {
      const std::string msg = base::trimSpace(r->err);
      // Only a message on the error stream counts as a keyring fault; a failed exit without one is
      // read as "no entry".
      if (!msg.empty()) return base::newError(msg);
      return ErrNotSignedIn;
    }
    std::string out = r->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (out.empty()) return ErrNotSignedIn;
    return out;
  }

  // The keyring wins if its entry decodes and has a refresh token; otherwise the file is tried.
  // When neither gives a session, a real file error is reported first, then a keyring error, and
  // only then "not signed in". With a keyring that reports a fault and no file, the caller thus
  // sees the keyring's message.
  base::Result<Tokens> Load() override {
    auto secret = lookup();
    if (secret.ok()) {
      if (auto parsed = base::parseJSON(*secret); parsed.ok()) {
        if (auto t = fromJSON(*parsed); t.ok() && !t->Refresh.empty()) {
          usedFile_ = false;
          return t;
        }
      }
    }
    auto fromFile = fallback_.Load();
    if (fromFile.ok()) {
      usedFile_ = true;
      return fromFile;
    }
    if (!base::is(fromFile.error(), ErrNotSignedIn)) return fromFile.error();
    if (!secret.ok() && !base::is(secret.error(), ErrNotSignedIn)) return secret.error();
    return ErrNotSignedIn;
  }

  base::Error Save(const Tokens& t) override {
    // The session is handed over apart from the argument list, because secret-tool reads the
    // secret from its standard input and arguments would show in process listings.
    auto r = base::runProgram({bin_, "store", "--label", kKeyringLabel, "service", kKeyringService},
                              base::encodeCompact(toJSON(t)));
    if (r.ok() && r->success()) {
      usedFile_ = false;
      (void)fallback_.Clear();  // a session never stays behind in a file once the keyring has it
      return nullptr;
    }
    // A null error means the file took the session, so the save succeeded. If both places fail,
    // the keyring's error is returned and the file's is dropped.
    if (!fallback_.Save(t)) {
      usedFile_ = true;
      return nullptr;
    }
    if (!r.ok()) return r.error();
    const std::string msg = base::trimSpace(r->err);
    if (!msg.empty()) return base::newError(msg);
    return base::errorf("secret-tool store exited with status %d", r->exitCode);
  }

  // Both places are cleared; a keyring that could not be cleared is reported, since the
  // session would otherwise survive a sign-out.
  base::Error Clear() override {
    auto r = base::runProgram({bin_, "clear", "service", kKeyringService});
    // Runs before the keyring's result is examined, so a keyring failure does not keep the file
    // from being cleared. If both fail, the file's error is returned.
    const base::Error fileErr = fallback_.Clear();
    if (fileErr) return fileErr;
    if (!r.ok()) return base::errorf("clearing the keyring: %w", r.error());
    if (!r->success()) {
      const std::string msg = base::trimSpace(r->err);
      if (!msg.empty()) return base::errorf("clearing the keyring: %s", msg);
      return base::errorf("clearing the keyring: secret-tool clear exited with status %d",
                          r->exitCode);
    }
    return nullptr;
  }

  std::string Describe() const override {
    return usedFile_ ? "file " + fallback_.Path() : "libsecret keyring (secret-tool)";
  }

 private:
  std::string bin_;
  FileStore fallback_;
  // Follows the last Load or Save that succeeded, so that Describe names the place really used.
  // Failures and Clear leave it unchanged, and before any use the keyring is named.
  bool usedFile_ = false;
};

}  // namespace

Json toJSON(const Tokens& t) {
  Json j = Json::object();
  j["access_token"] = t.Access;
  j["refresh_token"] = t.Refresh;
  if (!t.Email.empty()) j["email"] = t.Email;
  if (!t.ClientID.empty()) j["client_id"] = t.ClientID;
  if (!t.LoginMethod.empty()) j["login_method"] = t.LoginMethod;
  j["access_expiry"] = base::formatRFC3339Nano(t.AccessExpiry);
  j["saved_at"] = base::formatRFC3339Nano(t.SavedAt);
  return j;
}

// An empty refresh token is accepted here; both Load methods then treat such a record as no
// session. The reader's DecodeFailure is turned into an error result, so callers need no try
// block.
base::Result<Tokens> fromJSON(const Json& j) {
  try {
    Tokens t;
    base::FieldReader r(j, "Tokens");
    r.text("access_token", t.Access);
    r.text("refresh_token", t.Refresh);
    r.text("email", t.Email);
    r.text("client_id", t.ClientID);
    r.text("login_method", t.LoginMethod);
    if (auto err = timeField(r, "access_expiry", t.AccessExpiry)) return err;
    if (auto err = timeField(r, "saved_at", t.SavedAt)) return err;
    return t;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

FileStore::FileStore(std::string path, base::Clock& clock)
    : path_(std::move(path)), clock_(clock) {}

base::Result<Tokens> FileStore::Load() {
  if (path_.empty()) return ErrNotSignedIn;
  auto data = base::readFile(path_, 1 << 20);
  if (!data.ok()) {
    // Only a missing file means "not signed in"; other read errors are passed on, so an unreadable
    // session is not mistaken for an absent one.
    if (auto* sys = base::as<base::SysError>(data.error()); sys && sys->isNotFound())
      return ErrNotSignedIn;
    return data.error();
  }
  auto parsed = base::parseJSON(*data);
  if (!parsed.ok()) return base::errorf("%s is corrupt: %w", path_, parsed.error());
  auto t = fromJSON(*parsed);
  if (!t.ok()) return base::errorf("%s is corrupt: %w", path_, t.error());
  if (t->Refresh.empty()) return ErrNotSignedIn;
  return t;
}

base::Error FileStore::Save(const Tokens& t) {
  if (path_.empty()) return ErrNoUserDir;
  // The directory is requested with mode 0700 and the file below with 0600, since the tokens are
  // written as plain JSON.
  if (auto err = base::mkdirAll(base::dirName(path_), 0700)) return err;
  Tokens copy = t;
  copy.SavedAt = base::Time::fromWall(clock_.wallNow());
  return base::writeFileReplace(path_, path_ + ".tmp", base::encodeIndent(toJSON(copy)) + "\n",
                                0600);
}

base::Error FileStore::Clear() {
  // Without a path nothing can have been stored, so clearing succeeds, whereas Save fails.
  if (path_.empty()) return nullptr;
  return base::removeFile(path_);
}

std::string FileStore::Describe() const {
  return path_.empty() ? "file (no user directory)" : "file " + path_;
}

std::unique_ptr<Store> Open(const std::string& dir, base::Clock& clock) {
  const std::string d = dir.empty() ? cliconfig::userDir() : dir;
  // The path stays empty when there is no directory; the bare file name would be relative to the
  // working directory.
  const std::string path = d.empty() ? std::string() : base::joinPath(d, kFileName);
  if (auto bin = base::lookPath("secret-tool")) {
    auto keyring = std::make_unique<SecretToolStore>(*bin, path, clock);
    // Probes with lookup and not Load, because Load could hide a keyring fault behind a session
    // found in the file.
    auto probe = keyring->lookup();
    if (probe.ok() || base::is(probe.error(), ErrNotSignedIn)) return keyring;
  }
  return std::make_unique<FileStore>(path, clock);
}

namespace {

class StoreOpenedOnUse : public Store {
 public:
  StoreOpenedOnUse(std::string dir, base::Clock& clock) : dir_(std::move(dir)), clock_(clock) {}
  base::Result<Tokens> Load() override { return store().Load(); }
  base::Error Save(const Tokens& t) override { return store().Save(t); }
  base::Error Clear() override { return store().Clear(); }
  std::string Describe() const override { return store().Describe(); }

 private:
  Store& store() const {
    if (!store_) store_ = Open(dir_, clock_);
    return *store_;
  }
  std::string dir_;
  // Held by reference, so the clock must outlive this store and the one it opens.
  base::Clock& clock_;
  // Mutable because Describe is const and may be the first call, which then opens the store.
  mutable std::unique_ptr<Store> store_;
};

}  // namespace

std::unique_ptr<Store> OpenOnUse(const std::string& dir, base::Clock& clock) {
  return std::make_unique<StoreOpenedOnUse>(dir, clock);
}

}  // namespace quelvovpn::tokens
