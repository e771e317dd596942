// The floor of the status figure: sends one line on the daemon's socket and prints the one-line
// answer, with nothing else around it.
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_send_line SOCKET LINE\n");
    return 2;
  }
  struct sockaddr_un addr = {.sun_family = AF_UNIX};
  if (strlen(argv[1]) >= sizeof addr.sun_path) return 2;
  strcpy(addr.sun_path, argv[1]);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("bench_send_line: connect");
    return 1;
  }
  char line[4096];
  const int n = snprintf(line, sizeof line, "%s\n", argv[2]);
  if (n <= 0 || (size_t)n >= sizeof line || write(fd, line, (size_t)n) != n) return 1;
  char buf[65536];
  size_t have = 0;
  for (;;) {
    const ssize_t got = read(fd, buf + have, sizeof buf - 1 - have);
    if (got <= 0) return 1;
    have += (size_t)got;
    if (memchr(buf, '\n', have) || have == sizeof buf - 1) break;
  }
  fwrite(buf, 1, have, stdout);
  close(fd);
  return 0;
}
