// bench_scale: what an account's size costs the real program. Runs the desktop program's own view
// and plug-ins in this process (the application library loaded as quelvo_desktop loads it) and
// drives it by element key as a user would: from the guest home to the sign-in form, signs in as
// EMAIL, then prints one line of three figures:
//   HOME_MS  from the press of the sign-in button to home with its controls and the sheet's first
//            service row built;
//   IDLE_PCT the process's CPU over IDLE_S seconds of home at rest, one core = 100;
//   LAST_MS  from a scroll of the open sheet to its end to the last service row built (-1 when
//            the account's list has no scroll);
// or "timeout <step>" when a step did not come within its limit.
//
//   bench_scale EMAIL PASSWORD on|off [IDLE_S]
// With "on", the accessible tree is read once the window shows, as a screen reader does: the
// bridge then follows every change of the tree from there on.
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "../runner/plugin_registrant.h"
#include "foundation/app_id.h"
#include "foundation/microtask.h"
#include "gtk/project.h"
#include "gtk/render_host.h"
#include "gtk/root_host.h"
#include "gtk/view.h"
#include "widgets/draggable_sheet.h"
#include "widgets/element.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"

namespace {

using namespace quelvo;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Run {
  std::string email, password;
  bool bridge = false;
  int idleSeconds = 10;
  RenderHost* host = nullptr;
  GtkWidget* window = nullptr;
};
Run run;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Serves the loop, looking at pred every 5 ms (and after each pass), until it holds or the limit.
bool waitUntil(const std::function<bool()>& pred, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = false;
  for (;;) {
    drainMicrotasks();
    if ((held = pred())) break;
    if (Clock::now() >= deadline) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return held;
}

// The loop served with nothing looking, for a span of real time.
void serveFor(milliseconds span) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(span.count()),
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

RootView& view() { return run.host->view(); }

void walk(const std::function<bool(Element&)>& visit) {
  bool done = false;
  std::function<void(Element&)> step = [&](Element& e) {
    if (done) return;
    if (visit(e)) {
      done = true;
      return;
    }
    e.visitChildren(step);
  };
  if (auto* r = view().rootElement()) step(*r);
}

Element* find(const std::string& key) {
  Element* found = nullptr;
  walk([&](Element& e) {
    if (e.widget()->key == Key(key)) found = &e;
    return found != nullptr;
  });
  return found;
}

bool tap(const std::string& key) {
  Element* e = find(key);
  if (!e) return false;
  const Offset at = e->globalRect().center();
  view().pointerDown(at);
  view().pointerUp(at);
  return true;
}

bool type(const std::string& key, const std::string& text) {
  if (!tap(key)) return false;
  for (char c : text)
    view().dispatchKey(KeyEvent{.key = std::string(1, c), .text = std::string(1, c)});
  return true;
}

// Service rows built.
size_t builtRows() {
  size_t n = 0;
  walk([&](Element& e) {
    if (e.widget()->typeName() == "VpnRouteTile") ++n;
    return false;
  });
  return n;
}

template <class S>
S* stateOf() {
  S* found = nullptr;
  walk([&](Element& e) {
    if (auto* se = dynamic_cast<StatefulElement*>(&e)) found = dynamic_cast<S*>(&se->state());
    return found != nullptr;
  });
  return found;
}

int fail(const char* step) {
  // What the window holds, to read on standard error.
  if (run.host)
    walk([](Element& e) {
      if (!e.widget()->key.empty())
        std::fprintf(stderr, "key %s\n", e.widget()->key.value().c_str());
      return false;
    });
  std::printf("timeout %s\n", step);
  std::fflush(stdout);
  return 1;
}

int script() {
  if (!waitUntil([] { return find("home-guest-login") != nullptr; }, milliseconds(60000)))
    return fail("guest-home");
  if (run.bridge) {
    gtk_widget_get_accessible(run.host->widget());
    run.host->accessibility().refresh();
  }
  if (!tap("home-guest-login")) return fail("guest-login");
  if (!waitUntil([] { return find("login-email") != nullptr; }, milliseconds(20000)))
    return fail("login-form");
  // The form's slide-in comes to rest.
  serveFor(milliseconds(1500));
  if (!type("login-email", run.email) || !type("login-password", run.password))
    return fail("typing");
  const auto pressed = Clock::now();
  if (!tap("login-button")) return fail("login-button");
  // A one-service account lists no row: its service heads the sheet.
  const bool one = run.email.rfind("many1@", 0) == 0;
  if (!waitUntil(
          [&] { return find("home-vpn-sheet") && find("home-ring") && (one || builtRows() > 0); },
          milliseconds(60000)))
    return fail("home");
  const double homeMs = msSince(pressed);

  // Past the sign-in's follow-up requests and the first poll.
  serveFor(milliseconds(5000));
  const double cpu0 = cpuSeconds();
  const auto idleFrom = Clock::now();
  serveFor(milliseconds(run.idleSeconds * 1000));
  const double idlePct = (cpuSeconds() - cpu0) / (msSince(idleFrom) / 1000) * 100;

  // The sheet up, then its list to the end.
  double lastMs = -1;
  auto* sheet = stateOf<DraggableSheetState>();
  Element* list = find("vpn-routes-list");
  ScrollController* scroll = list ? scrollControllerOf(*list) : nullptr;
  if (!sheet || !scroll) return fail("sheet");
  sheet->setSize(sheet->widget().o.maxSize);
  serveFor(milliseconds(1000));
  if (scroll->maxExtent() > 0) {
    const auto scrolled = Clock::now();
    // The add button follows the last row: built, the last row above it is built too.
    const bool ok = waitUntil(
        [&] {
          // Rows measured on the way move the end: a thumb dragged to the bottom follows it.
          if (scroll->offset() < scroll->maxExtent()) scroll->jumpTo(scroll->maxExtent());
          return find("vpn-routes-add") != nullptr && builtRows() > 0;
        },
        milliseconds(20000));
    if (!ok) return fail("last-row");
    lastMs = msSince(scrolled);
  }
  std::printf("%.0f %.2f %.0f\n", homeMs, idlePct, lastMs);
  std::fflush(stdout);
  return 0;
}

int status = 2;

void activate(GApplication* app) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(app)));
  gtk_window_set_title(window, "QuelvoVPN");
  gtk_window_set_default_size(window, 400, 720);
  gtk_window_set_resizable(window, FALSE);
  run.window = GTK_WIDGET(window);

  installRenderHost();
  setRootHostFactory([] {
    auto host = std::make_unique<RenderHost>();
    run.host = host.get();
    return std::unique_ptr<RootHost>(std::move(host));
  });
  QuelvoView* qv = quelvo_view_new(ViewProject::withDefaultLocations());
  gtk_widget_show(GTK_WIDGET(qv));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(qv));
  g_signal_connect(qv, "first-frame", G_CALLBACK(+[](QuelvoView* v, gpointer) {
                     gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                   }),
                   nullptr);
  gtk_widget_realize(GTK_WIDGET(qv));
  fl_register_plugins(quelvo_view_get_registry(qv));
  gtk_widget_grab_focus(GTK_WIDGET(qv));
  g_idle_add_once(
      [](gpointer a) {
        status = run.host ? script() : fail("view");
        g_application_quit(G_APPLICATION(a));
      },
      app);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_scale EMAIL PASSWORD on|off [IDLE_S]\n");
    return 2;
  }
  run.email = argv[1];
  run.password = argv[2];
  run.bridge = std::string(argv[3]) == "on";
  if (argc > 4) run.idleSeconds = std::max(1, std::atoi(argv[4]));
  // As the program: the plug-ins name the tray and the notifications after the application.
  g_set_prgname(quelvo::kAppId);
  GtkApplication* app = gtk_application_new(quelvo::kAppId, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  char* none[] = {argv[0], nullptr};
  g_application_run(G_APPLICATION(app), 1, none);
  g_object_unref(app);
  return status;
}
