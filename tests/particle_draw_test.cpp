// The fast drawing of particles (one SDL_RenderGeometry call per emitter) against its
// plain reference (one copy of the picture per particle, tinted by colour and alpha
// modulation), read back from SDL's software renderer and, in an Xvfb server, from its
// OpenGL renderers: emitters of upright, turned, framed, additive, untextured and world
// particles, drawn over a backdrop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/xsession.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\n"
         "leak:libglapi\nleak:libX11\nleak:libSDL2\n";
}

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A pixel texture of w by h texels, every texel a colour of its own, some half clear; or,
// `uniform`, every texel the same half-clear colour.
Texture* patterned_texture(int w, int h, uint32_t seed, bool uniform) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t v = (static_cast<uint32_t>(i) + 1) * 2654435761u ^ seed;
    pixels[i] = uniform ? (seed | 0xC0) : (v & 0xFFFFFF00u) | (i % 3 == 0 ? 0x90 : 0xFF);
  }
  return texture_from_pixels(w, h, pixels.data(), 1);
}

// A renderer drawing into a target texture of kWidth by kHeight, made the engine's
// renderer for the test: SDL's software renderer on a surface, or a named one on a window.
class Canvas {
 public:
  explicit Canvas(const char* name) {
    if (std::string(name) == "software") {
      surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
      if (!surface_) return;
      renderer_ = SDL_CreateSoftwareRenderer(surface_);
    } else {
      setenv("SDL_RENDER_DRIVER", name, 1);
      window_ = SDL_CreateWindow("particles", 0, 0, kWidth, kHeight,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
      if (!window_) return;
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      SDL_RendererInfo info;
      if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || std::string(info.name) != name)
        return;
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                  kWidth, kHeight);
      if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) return;
    }
    if (!renderer_) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    engine.renderer = renderer_;
    engine.frame_w = kWidth;
    engine.frame_h = kHeight;
    engine.height_per_width = static_cast<double>(kHeight) / kWidth;
    engine.view_w = 16;
    engine.view_h = 12;
    engine.camera_centre_x = 1;
    engine.camera_centre_y = -0.5;
    engine.mouse_x = engine.mouse_y = -1;
    ready_ = true;
  }
  ~Canvas() {
    engine.renderer = nullptr;
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool ready() const { return ready_; }

  // The emitters over a backdrop, drawn by the fast path or the plain one, read back.
  std::vector<uint32_t> draw(const std::vector<Emitter*>& emitters, bool fast) {
    SDL_SetRenderDrawColor(renderer_, 40, 50, 60, 255);
    SDL_RenderClear(renderer_);
    particles_set_fast(fast);
    for (Emitter* e : emitters) particles_draw_emitter(e);
    particles_set_fast(true);
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), kWidth * 4);
    return out;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  bool ready_ = false;
};

// How two pictures differ: pixels that differ at all, and the largest difference of a
// channel.
struct Difference {
  int pixels = 0, largest = 0, first = -1;
};

Difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (d.first < 0) d.first = static_cast<int>(i);
    ++d.pixels;
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = (a[i] >> shift) & 0xFF, cb = (b[i] >> shift) & 0xFF;
      d.largest = std::max(d.largest, std::abs(ca - cb));
    }
  }
  return d;
}

struct Scene {
  std::vector<Emitter*> upright, turned;
};

// Emitters of every kind, advanced a while so that every particle is at its own age.
Scene build_scene(Texture* picture, Sheet* sheet, uint32_t seed) {
  const EmitterSettings base{.texture = picture, .max_count = 400, .rate = 300, .life_min = 0.5,
                             .life_max = 1.5, .shape = EMITTER_RECTANGLE, .area_w = 0.6,
                             .area_h = 0.4, .speed_min = 0.05, .speed_max = 0.4,
                             .size_count = 3, .sizes = {0.02, 0.09, 0.04}, .colour_count = 3,
                             .colours = {{255, 255, 255, 255}, {255, 160, 40, 200},
                                         {90, 20, 200, 40}},
                             .seed = seed};
  Scene scene;
  auto make = [](EmitterSettings s, double x, double y) {
    Emitter* e = emitter_create(&s);
    emitter_move(e, x, y);
    return e;
  };
  scene.upright.push_back(make(base, 0.5, 0.5));
  EmitterSettings add = base;
  add.blend = EMITTER_BLEND_ADD;
  add.seed = seed + 1;
  scene.upright.push_back(make(add, 0.3, 0.4));
  EmitterSettings framed = base;
  framed.sheet = sheet;
  framed.seed = seed + 2;
  scene.upright.push_back(make(framed, 0.7, 0.6));
  EmitterSettings world = base;
  world.space = EMITTER_WORLD;
  world.area_w = 8;
  world.area_h = 5;
  world.speed_max = 3;
  world.sizes[0] = 0.3;
  world.sizes[1] = 1.2;
  world.sizes[2] = 0.5;
  world.seed = seed + 3;
  scene.upright.push_back(make(world, 0.5, 1));
  EmitterSettings spun = base;
  spun.spin_min = -200;
  spun.spin_max = 200;
  spun.angle_max = 360;
  spun.seed = seed + 4;
  scene.turned.push_back(make(spun, 0.5, 0.5));
  EmitterSettings plain = base;
  plain.texture = nullptr;
  plain.align_to_velocity = true;
  plain.seed = seed + 5;
  scene.turned.push_back(make(plain, 0.6, 0.3));
  for (int i = 0; i < 40; ++i) particles_advance(1.0 / 60);
  return scene;
}

void destroy(Scene& scene) {
  for (Emitter* e : scene.upright) emitter_destroy(e);
  for (Emitter* e : scene.turned) emitter_destroy(e);
}

// How closely the two paths agree on a renderer.
struct Agreement {
  bool patterned;       // pictures of many colours (else one colour, half clear)
  int upright_share;    // at most one drawn pixel in this many differs (0: none may)
  int upright_largest;  // by at most this much in a channel
  int turned_share;     // the same for turned particles
};

// Draws both ways on one renderer and compares.
void compare_on(Canvas& canvas, const Agreement& agreement) {
  Texture* picture = patterned_texture(8, 8, 0x5A5A5A00u, !agreement.patterned);
  Texture* cells = patterned_texture(16, 8, 0x12345600u, !agreement.patterned);
  Sheet* sheet = sheet_create_grid(cells, 4, 4, 0, 0);
  ASSERT_NE(sheet, nullptr);
  for (uint32_t seed : {12345u, 7u}) {
    SCOPED_TRACE(seed);
    Scene scene = build_scene(picture, sheet, seed);
    for (bool turned : {false, true}) {
      SCOPED_TRACE(turned ? "turned" : "upright");
      const std::vector<Emitter*>& emitters = turned ? scene.turned : scene.upright;
      uint64_t particles = 0;
      for (Emitter* e : emitters) particles += emitter_count(e);
      EXPECT_GT(particles, 150u * emitters.size());
      const std::vector<uint32_t> plain = canvas.draw(emitters, false);
      const std::vector<uint32_t> fast = canvas.draw(emitters, true);
      const Difference d = compare(plain, fast);
      int drawn = 0;
      for (uint32_t p : plain) drawn += p != 0xFF3C3228u;
      EXPECT_GT(drawn, kWidth * kHeight / 8) << "the particles cover a good part of the canvas";
      const std::string where = "first at (" + std::to_string(d.first % kWidth) + ", " +
                                std::to_string(d.first / kWidth) + ")";
      const int share = turned ? agreement.turned_share : agreement.upright_share;
      EXPECT_LE(d.pixels, share ? drawn / share : 0) << where << ", largest " << d.largest;
      if (!turned) {
        EXPECT_LE(d.largest, agreement.upright_largest) << where;
      }
    }
    destroy(scene);
  }
  sheet_destroy(sheet);
  texture_destroy(picture);
  texture_destroy(cells);
}

TEST(ParticleDrawTest, TheSoftwareRenderersGeometryMatchesACopyPerParticle) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Canvas canvas("software");
    ASSERT_TRUE(canvas.ready()) << SDL_GetError();
    // The software renderer stretches a copy by stepping through the texels its own way
    // and turns one through a turned picture of its own, so only one-colour pictures are
    // compared, and turned particles differ along their edges. Upright ones are placed on
    // whole pixels on both paths, as its copies are, and differ by a rounding step of
    // colour here and there.
    compare_on(canvas, Agreement{false, 200, 2, 7});
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ParticleDrawTest, TheOpenGlRenderersGeometryIsACopyPerParticle) {
  vt::XSession x(kWidth, kHeight, false);
  ASSERT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  static SDL_Window* keeper = SDL_CreateWindow("keeper", 0, 0, 1, 1,
                                                SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  ASSERT_NE(keeper, nullptr) << SDL_GetError();
  int compared = 0;
  for (const char* name : {"opengl", "opengles2"}) {
    SCOPED_TRACE(name);
    Canvas canvas(name);
    if (!canvas.ready()) {
      EXPECT_NE(std::string(name), "opengl") << "no OpenGL renderer: " << SDL_GetError();
      continue;
    }
    // Upright particles exactly; turned ones are turned by SDL in single precision, by
    // the geometry in double, which moves a corner by a hair now and then.
    compare_on(canvas, Agreement{true, 0, 0, 1000});
    ++compared;
  }
  EXPECT_GE(compared, 1);
}

}  // namespace
