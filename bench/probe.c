// bench_probe: the measuring side of bench/run.
//   bench_probe map TIMEOUT_MS OUT PROGRAM [ARGS...]
//     starts PROGRAM (its output discarded) and appends to the file OUT the milliseconds until its
//     first top-level window is mapped (a MapNotify on the root window), then stops it; "timeout"
//     when none was mapped in time.
//   bench_probe close NAME
//     asks every mapped top-level window titled NAME to close, as a window manager's close button
//     does (WM_DELETE_WINDOW); prints how many were asked.
//   bench_probe time ROUNDS -- A... [-- B...]...
//     runs each command once per round, interleaved, output discarded, and prints the median wall
//     time of each in milliseconds, one per line.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static pid_t launch(char** argv, int quiet) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (quiet) {
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
    }
    execvp(argv[0], argv);
    _exit(127);
  }
  return pid;
}

// SIGTERM to the program's group, SIGKILL after two seconds.
static void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

static int mapCommand(int argc, char** argv) {
  if (argc < 3) return 2;
  const double timeout = atof(argv[0]);
  FILE* out = fopen(argv[1], "a");
  if (!out) {
    perror("bench_probe: the result file");
    return 1;
  }
  ++argv;
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "bench_probe: cannot open the display\n");
    return 1;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  const double start = nowMs();
  pid_t pid = launch(argv + 1, 1);
  double mapped = -1;
  while (mapped < 0) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && !ev.xmap.override_redirect) mapped = nowMs() - start;
    }
    if (mapped >= 0) break;
    const double left = timeout - (nowMs() - start);
    if (left <= 0) break;
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, left < 50 ? (int)left + 1 : 50);
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      pid = -1;
      break;
    }
  }
  if (pid > 0) stop(pid);
  XCloseDisplay(dpy);
  if (mapped < 0)
    fputs("timeout\n", out);
  else
    fprintf(out, "%.1f\n", mapped);
  fclose(out);
  return mapped < 0;
}

static int closeCommand(const char* name) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(dpy), parent, *children = NULL;
  unsigned count = 0;
  int asked = 0;
  XQueryTree(dpy, root, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    char* title = NULL;
    if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    if (XFetchName(dpy, children[i], &title) && title && strcmp(title, name) == 0) {
      XEvent ev = {0};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = children[i];
      ev.xclient.message_type = protocols;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = (long)del;
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy, children[i], False, NoEventMask, &ev);
      ++asked;
    }
    if (title) XFree(title);
  }
  if (children) XFree(children);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  printf("%d\n", asked);
  return asked ? 0 : 1;
}

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static int timeCommand(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rounds = atoi(argv[0]);
  if (rounds < 1 || strcmp(argv[1], "--") != 0) return 2;
  char** commands[16];
  int count = 0;
  for (int i = 1; i < argc && count < 16; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      if (i + 1 < argc) commands[count++] = argv + i + 1;
    }
  }
  double* times = calloc((size_t)rounds * (size_t)count, sizeof(double));
  for (int r = 0; r < rounds; ++r) {
    for (int c = 0; c < count; ++c) {
      const double start = nowMs();
      pid_t pid = launch(commands[c], 1);
      int status = 0;
      waitpid(pid, &status, 0);
      times[c * rounds + r] = nowMs() - start;
      if (r == 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        fprintf(stderr, "bench_probe: %s exited with status %d\n", commands[c][0],
                WEXITSTATUS(status));
    }
  }
  for (int c = 0; c < count; ++c) {
    qsort(times + c * rounds, (size_t)rounds, sizeof(double), compare);
    printf("%.2f\n", times[c * rounds + rounds / 2]);
  }
  free(times);
  return 0;
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 2 && strcmp(argv[1], "map") == 0) return mapCommand(argc - 2, argv + 2);
  if (argc == 3 && strcmp(argv[1], "close") == 0) return closeCommand(argv[2]);
  if (argc >= 2 && strcmp(argv[1], "time") == 0) return timeCommand(argc - 2, argv + 2);
  fprintf(stderr,
          "usage: bench_probe map TIMEOUT_MS OUT PROGRAM [ARGS...]\n"
          "       bench_probe close NAME\n"
          "       bench_probe time ROUNDS -- A... [-- B...]...\n");
  return 2;
}
