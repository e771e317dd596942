#pragma once
// Standard input as every question of a command reads it: one buffered reader for the whole
// run, so what was read ahead for one answer is still there for the next (an e-mail prompt
// followed by --password-stdin). Reads end at once when the command's context ends.
#include <ostream>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/errors.h"

namespace quelvovpn::cliapp {

class App;

// "EOF": standard input ended before anything was read.
extern const base::Error ErrEndOfInput;

class Input {
 public:
  explicit Input(int fd) : fd_(fd) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // One line without its line feed; a last line without one counts. ErrEndOfInput when nothing
  // is left.
  base::Result<std::string> readLine(const base::Context& ctx);
  // Everything up to the end.
  base::Result<std::string> readAll(const base::Context& ctx);
  bool isTerminal() const;
  // Writes the question, then reads one line from the terminal with echo off (back on
  // afterwards, also after an interrupt). Echo goes off before the question shows, so nothing
  // typed in answer is ever echoed.
  base::Result<std::string> readSecretLine(const base::Context& ctx, std::ostream& to,
                                           std::string_view question);

 private:
  base::Error fill(const base::Context& ctx);

  int fd_;
  std::string buf_;
  bool eof_ = false;
};

// The run's reader of file descriptor 0; tests put another in its place.
Input& stdinInput();
void setStdinInput(Input* input);

// Writes the question to standard error and answers the line read, trimmed of white space.
base::Result<std::string> prompt(const base::Context& ctx, const App& app,
                                 const std::string& question);
// "<question> [y/N] "; yes only for "y" or "yes" (any case); a failed read is no.
bool confirm(const base::Context& ctx, const App& app, const std::string& question);

}  // namespace quelvovpn::cliapp
