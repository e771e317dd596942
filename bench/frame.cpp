// bench_frame: the frame cost of the heaviest page. Mounts the sample page of shared elements in
// the headless tester at the window's size and, while its animations run (the protection switch
// is flipped whenever they settle), times each frame's build and layout plus its paint onto a
// cairo image surface. Prints the median and the 95th percentile in milliseconds.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "testing/sample_page.h"
#include "testing/widget_tester.h"
#include "widgets/cairo_canvas.h"
#include "widgets/fonts.h"

int main(int argc, char** argv) {
  using namespace quelvo;
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  registerFonts();
  sample::SampleModel model;
  WidgetTester t;
  t.setSize({400, 720});
  t.pumpWidget(sample::samplePage(model));
  t.pumpAndSettle();
  auto& page = t.stateOf<sample::SamplePageState>(byType<sample::SamplePage>());

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 720);
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(frames));
  int flips = 0;
  for (int i = 0; i < frames; ++i) {
    if (!t.view().frameScheduled()) {
      page.setProtected(!page.isProtected());
      model.connections.setValue(++flips);
    }
    const auto start = std::chrono::steady_clock::now();
    t.pump(RootView::kFrameInterval);
    cairo_t* cr = cairo_create(surface);
    CairoCanvas canvas(cr);
    t.view().paint(canvas);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  cairo_surface_destroy(surface);
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f %.3f %d\n", ms[ms.size() / 2], ms[ms.size() * 95 / 100], flips);
  return 0;
}
