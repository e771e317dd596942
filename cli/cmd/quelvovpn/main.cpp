// The program's entry. Commands come in with their handlers; until then it prints the usage.
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "quelvovpn -- QuelvoVPN from the command line\n"
    "\n"
    "Usage:\n"
    "  quelvovpn <command> [flags]\n";

}  // namespace

int main(int argc, char** argv) {
  (void)argv;
  std::fwrite(kUsage.data(), 1, kUsage.size(), argc > 1 ? stderr : stdout);
  return argc > 1 ? 2 : 0;
}
