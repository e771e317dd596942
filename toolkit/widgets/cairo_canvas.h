#pragma once
// Draws onto a cairo context (the GTK host's drawing area, or an image surface for screenshots).
#include <cstddef>
#include <optional>
#include <vector>

#include "widgets/canvas.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quelvo {

// Makes p the current path of cr (shared by the canvas and the backdrop blur's clip).
void setCairoPath(cairo_t* cr, const Path& p);

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr);
  void save() override;
  void restore() override;
  void saveLayer(Rect bounds, double opacity, BlendMode mode) override;
  // Defined in repaint_boundary_cairo.cpp.
  std::optional<Rect> drawCached(Size size, bool dirty, std::unique_ptr<CanvasCache>& cache,
                                 const std::function<void(Canvas&)>& paintContent) override;
  bool quickReject(Rect r) const override;
  void setCulling(bool on) override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void clipRect(Rect r) override;
  void clipPath(const Path& p) override;
  void drawPath(const Path& p, const Paint& paint) override;
  void drawParagraph(const Paragraph& p, Offset at) override;
  void drawImage(const std::shared_ptr<const ImageData>& image, Rect dst,
                 std::optional<Color> tint) override;
  void drawBlurredPath(const Path& p, Color color, double sigma) override;
  void pushOpacity(double alpha) override;
  void popOpacity() override;
  // Defined in picture_raster_cairo.cpp.
  void drawRasterPicture(const Picture& picture, Rect bounds, double opacity) override;
  // Defined in backdrop_blur_cairo.cpp.
  void backdropBlur(Rect rect, const std::optional<Path>& clip, double sigma,
                    std::unique_ptr<BackdropBlurCache>* cache) override;

 private:
  struct Layer {
    double opacity;
    BlendMode mode;
  };
  // A scale to zero (or a transform that is not finite) makes what follows invisible: it is
  // skipped until the save level it was set at is restored, so cairo never takes a matrix it
  // cannot invert (that error would drop the rest of the frame).
  bool flat() const { return flatFrom_ >= 0; }

  cairo_t* cr_;
  double base_[6];  // the transform the canvas was made with: its root px
  bool culling_ = false;
  // Whether the clip is one upright rectangle (or none), before each open save: a ring well inside
  // it may be blended straight into the pixels.
  bool clipOneRect_ = true;
  std::vector<bool> clipSaves_;
  void noteRectClip();
  // While culling: the clip's rectangles in device space, taken when culling began.
  std::vector<Rect> cullRects_;
  std::vector<std::optional<Layer>> saves_;  // one per open save, a layer for saveLayer
  int flatFrom_ = -1;                        // the save depth a flat transform was set at
  std::vector<double> alphas_;
  std::vector<cairo_surface_t*> beneath_;  // what each open opacity group was pushed on
};

// How many times repaint boundaries painted their content (not copied from their surface).
size_t boundaryContentPaints();

// How many pictures were rasterised (not composited from a kept raster) since start.
size_t pictureRasterizations();

// How many backdrop blurs were computed (not reused from their cache) since start.
size_t backdropBlurComputations();

// How many blurred shapes were computed (not taken from the cache) since start.
size_t blurComputations();
// How many rings were blended straight into their target's pixels rather than through a mask.
size_t ringsBlendedInPlace();
// How many thin gradient strokes were blended straight into their target's pixels.
size_t strokesBlendedInPlace();
// How many images were drawn from their data (not composited from a boundary's surface).
size_t imagesDrawn();
void clearBlurCache();

}  // namespace quelvo
