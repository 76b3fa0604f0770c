// Sprites on SDL's OpenGL renderers (Mesa's software OpenGL in an Xvfb server): runs of
// sprites of one texture and tint go out together, from the engine's own vertex buffer or
// as one geometry call, and the picture read back is exactly the picture of one copy per
// sprite, for upright, turned, flipped, tinted and part-of-texture sprites of textures in
// three blend modes mixed with fills, frames and a second texture, drawn into a target
// texture and into the window. SDL's own draws after a batch from the engine's buffer
// (fills, frames, copies) come out right, so the GL state SDL keeps was put back; with a
// clip or a scale of SDL's set the batches go through SDL instead.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/xsession.h"

// Mesa and the D-Bus library SDL's X11 driver loads keep a few allocations to the end of
// the process; they are not ours. (The test programs' suppressions file reaches only the
// programs they start; this one loads the drivers itself.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\n"
         "leak:libglapi\nleak:libX11\nleak:libSDL2\n";
}

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A pixel texture of w by h texels, every texel a colour of its own; some half clear.
Texture* patterned_texture(int w, int h, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t v = (static_cast<uint32_t>(i) + 1) * 2654435761u ^ seed;
    const uint32_t alpha = i % 5 == 0 ? 0x80 : 0xFF;
    pixels[i] = (v & 0xFFFFFF00u) | alpha;
  }
  return texture_from_pixels(w, h, pixels.data(), 1);
}

// How a pass draws its sprites.
enum class Way { kOneByOne, kGeometryCall, kOwnBuffer };

// An SDL renderer of the given name drawing into a target texture of kWidth by kHeight (or
// into its window), made the engine's renderer for the test.
class GlCanvas {
 public:
  GlCanvas(const char* name, bool into_window) : into_window_(into_window) {
    setenv("SDL_RENDER_DRIVER", name, 1);
    window_ = SDL_CreateWindow("sprites", 0, 0, kWidth, kHeight,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window_) return;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || std::string(info.name) != name)
      return;
    if (!into_window) {
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                  kWidth, kHeight);
      if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) return;
    }
    engine.renderer = renderer_;
    engine.frame_w = kWidth;
    engine.frame_h = kHeight;
    engine.height_per_width = static_cast<double>(kHeight) / kWidth;
    engine.mouse_x = engine.mouse_y = -1;  // nothing is hovered
    ready_ = true;
  }
  ~GlCanvas() {
    engine.renderer = nullptr;
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  bool ready() const { return ready_; }

  // The sprites drawn by one pass in the given way, read back.
  std::vector<uint32_t> draw(Way way) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    render_set_batching(way != Way::kOneByOne);
    render_set_own_vertex_buffer(way == Way::kOwnBuffer);
    engine_draw_sprites();
    render_set_batching(true);
    render_set_own_vertex_buffer(true);
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), kWidth * 4);
    if (into_window_) SDL_RenderPresent(renderer_);
    return out;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  bool into_window_ = false;
  bool ready_ = false;
};

// A scene of every kind of sprite, in several layers, in a pseudo-random layout of its own
// for each seed.
void build_scene(Texture* a, Texture* b, Texture* added, Texture* opaque, uint32_t seed) {
  uint32_t state = seed;
  auto next = [&state](double lo, double hi) {
    state = state * 1103515245u + 12345u;
    return lo + (hi - lo) * ((state >> 8) & 0xFFFF) / 65535.0;
  };
  for (int i = 0; i < 160; ++i) {
    Sprite* s = sprite_create(i % 7 == 3 ? b : i % 13 == 5 ? added : i % 17 == 2 ? opaque : a,
                              nullptr);
    sprite_set_rect(s, next(-0.1, 0.95), next(-0.1, 0.95), next(0.01, 0.3), next(0.01, 0.3));
    s->layer = static_cast<uint8_t>(i % 3);
    s->keep_aspect = i % 4 == 0;
    switch (i % 11) {
      case 1: s->tint = Colour{200, 120, 60, 255}; break;
      case 2: s->tint = Colour{255, 255, 255, 128}; break;
      case 3: s->source = TextureRegion{3, 2, 5, 4}; break;
      case 4: s->flip = FLIP_HORIZONTAL; break;
      case 5: s->flip = FLIP_VERTICAL | FLIP_HORIZONTAL; s->source = TextureRegion{1, 1, 3, 3}; break;
      case 6: s->rotated = true; s->angle = next(-180, 180); break;
      case 7: s->rotated = true; s->angle = 90; s->pivot_at_centre = false; s->pivot_x = 0.5; s->pivot_y = 0.5; break;
      case 8: s->fill = Colour{30, 200, 90, 160}; break;
      case 9: s->outline = Colour{250, 250, 0, 255}; s->texture_outline = Colour{0, 250, 250, 255}; break;
      case 10: s->source = TextureRegion{14, 0, 8, 2}; break;  // reaches past the texture: cut by SDL
      default: break;
    }
  }
}

// The index of the first pixel where two pictures differ and how many do.
struct Difference {
  int count = 0, first = -1;
};
Difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (d.first < 0) d.first = static_cast<int>(i);
    ++d.count;
  }
  return d;
}

TEST(SpriteBatchTest, BatchesGiveThePictureOfOneCopyPerSprite) {
  vt::XSession x(kWidth, kHeight, false);
  ASSERT_TRUE(x.ok());
  // The test programs run headless by default; this one draws on the X server.
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Keeps the OpenGL library loaded to the end of the process (SDL unloads it with its last
  // window), so that what it keeps is still seen to be its own when the process ends.
  static SDL_Window* keeper = SDL_CreateWindow("keeper", 0, 0, 1, 1,
                                                SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  ASSERT_NE(keeper, nullptr) << SDL_GetError();
  int compared = 0;
  for (const char* name : {"opengl", "opengles2"}) {
    for (bool into_window : {false, true}) {
      SCOPED_TRACE(std::string(name) + (into_window ? ", into the window" : ", into a target"));
      GlCanvas canvas(name, into_window);
      if (!canvas.ready()) {
        // Mesa always offers desktop OpenGL; OpenGL ES depends on how it was built.
        EXPECT_NE(std::string(name), "opengl") << "no OpenGL renderer: " << SDL_GetError();
        continue;
      }
      Texture* a = patterned_texture(16, 8, 0x5A5A5A00u);
      Texture* b = patterned_texture(5, 3, 0x12345600u);
      SDL_SetTextureScaleMode(b->handle, SDL_ScaleModeLinear);  // filtered, as text textures are
      Texture* added = patterned_texture(6, 6, 0x0F0F0F00u);
      SDL_SetTextureBlendMode(added->handle, SDL_BLENDMODE_ADD);
      // Bytes R, G, B, A: a format SDL keeps as it is, unlike the others.
      std::vector<uint8_t> bytes(4 * 4 * 4);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
      Texture* opaque = texture_from_rgba_bytes(4, 4, bytes.data());
      SDL_SetTextureBlendMode(opaque->handle, SDL_BLENDMODE_NONE);
      for (uint32_t seed : {12345u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        build_scene(a, b, added, opaque, seed);
        const std::vector<uint32_t> one_by_one = canvas.draw(Way::kOneByOne);
        EXPECT_EQ(render_batched_sprites(), 0u);
        const std::vector<uint32_t> geometry = canvas.draw(Way::kGeometryCall);
        EXPECT_GT(render_batched_sprites(), 60u) << "most sprites show only a picture";
        EXPECT_EQ(render_own_buffer_sprites(), 0u);
        const std::vector<uint32_t> own_buffer = canvas.draw(Way::kOwnBuffer);
        EXPECT_EQ(render_own_buffer_sprites(), render_batched_sprites())
            << "every batch goes out from the engine's buffer";
        for (const auto& [way, picture] : {std::pair{"one geometry call", &geometry},
                                           std::pair{"the engine's buffer", &own_buffer}}) {
          const Difference d = compare(*picture, one_by_one);
          EXPECT_EQ(d.count, 0) << way << ": first at (" << d.first % kWidth << ", "
                                << d.first / kWidth << ")";
        }
        int drawn = 0;
        for (uint32_t p : one_by_one) drawn += p != 0;
        EXPECT_GT(drawn, kWidth * kHeight / 2) << "the scene covers most of the canvas";
        while (engine.sprites.count) sprite_destroy(ptrlist_at<Sprite>(engine.sprites, 0));
      }
      // With a clip or a scale of SDL's set, batches go through SDL, and the picture is
      // still that of one copy per sprite.
      build_scene(a, b, added, opaque, 99);
      const SDL_Rect clip{20, 10, kWidth / 2, kHeight / 2};
      for (bool clipped : {true, false}) {
        SCOPED_TRACE(clipped ? "a clip" : "a scale");
        if (clipped)
          SDL_RenderSetClipRect(engine.renderer, &clip);
        else
          SDL_RenderSetScale(engine.renderer, 1, 0.5f);
        const std::vector<uint32_t> one_by_one = canvas.draw(Way::kOneByOne);
        const std::vector<uint32_t> batched = canvas.draw(Way::kOwnBuffer);
        EXPECT_GT(render_batched_sprites(), 60u);
        EXPECT_EQ(render_own_buffer_sprites(), 0u);
        EXPECT_EQ(compare(batched, one_by_one).count, 0);
        SDL_RenderSetClipRect(engine.renderer, nullptr);
        SDL_RenderSetScale(engine.renderer, 1, 1);
      }
      while (engine.sprites.count) sprite_destroy(ptrlist_at<Sprite>(engine.sprites, 0));
      ++compared;
      for (Texture* t : {a, b, added, opaque}) texture_destroy(t);
    }
  }
  EXPECT_GE(compared, 2);
}

}  // namespace
