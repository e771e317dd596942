// The program's entry: one command per process; the exit status is the command's code.
#include <string>
#include <vector>

#include "run.h"

int main(int argc, char** argv) {
  return quelvovpn::cmd::run(std::vector<std::string>(argv + 1, argv + argc));
}
