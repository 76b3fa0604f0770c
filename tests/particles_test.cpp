// Particle emitters: emission by rate and in bursts, lifetimes, motion, stop, pause, move
// and following, the colour and size stops as drawn, the layer they are drawn at,
// refused and clamped settings, and the same particles from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_internal.h"
#include "tests/support/harness.h"

namespace {

class ParticlesTest : public vt::EngineTest {
 protected:
  // A particle of the emitter, which must be there.
  ParticleView view(const Emitter* e, uint32_t i) {
    ParticleView v{};
    EXPECT_TRUE(particle_view(e, i, &v)) << "particle " << i;
    return v;
  }
  // Long-lived particles that stay where they are born.
  static EmitterSettings still(double rate) {
    return EmitterSettings{.max_count = 100000, .rate = rate, .life_min = 100, .life_max = 100};
  }
};

// Frames of the same length carry the part of a particle still owed into the next frame:
// 10 a second in frames of 0.25 s emit 2, 3, 2, 3.
TEST_F(ParticlesTest, TheRateEmitsByTheFrameStepsTime) {
  struct Case {
    double rate, step;
    std::vector<uint32_t> counts;
  } cases[] = {
      {10, 0.25, {2, 5, 7, 10}},
      {60, 1.0 / 60, {1, 2, 3, 4}},
      {1, 0.4, {0, 0, 1, 1}},
      {0, 0.5, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const EmitterSettings s = still(c.rate);
    Emitter* e = emitter_create(&s);
    ASSERT_NE(e, nullptr) << emitter_error();
    EXPECT_EQ(emitter_is_emitting(e), c.rate > 0);
    std::vector<uint32_t> counts;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      frame(c.step);
      counts.push_back(emitter_count(e));
    }
    EXPECT_EQ(counts, c.counts);
    emitter_destroy(e);
  }
}

TEST_F(ParticlesTest, BurstsFillUpToTheMaximumAndNoFurther) {
  EmitterSettings s = still(0);
  s.max_count = 50;
  Emitter* e = emitter_create(&s);
  EXPECT_EQ(emitter_burst(e, 30), 30u);
  EXPECT_EQ(emitter_burst(e, 30), 20u) << "only the room left";
  EXPECT_EQ(emitter_burst(e, 1), 0u);
  EXPECT_EQ(emitter_count(e), 50u);
  // The rate stops at the maximum too.
  s.rate = 1000;
  ASSERT_TRUE(emitter_set_settings(e, &s));
  emitter_start(e);
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 50u);
  // A smaller maximum drops the newest particles at once.
  s.max_count = 10;
  ASSERT_TRUE(emitter_set_settings(e, &s));
  EXPECT_EQ(emitter_count(e), 10u);
  emitter_clear(e);
  EXPECT_EQ(emitter_count(e), 0u);
}

TEST_F(ParticlesTest, ParticlesDieAtTheEndOfTheirLifetimes) {
  EmitterSettings s{.rate = 0, .life_min = 0.5, .life_max = 1.5};
  Emitter* e = emitter_create(&s);
  ASSERT_EQ(emitter_burst(e, 400), 400u);
  frame(0.45);
  EXPECT_EQ(emitter_count(e), 400u) << "none is shorter than 0.5 s";
  frame(0.5);
  // Lifetimes are spread evenly over 0.5 .. 1.5 s: about half are gone after 0.95 s.
  EXPECT_GT(emitter_count(e), 140u);
  EXPECT_LT(emitter_count(e), 260u);
  for (uint32_t i = 0; i < emitter_count(e); ++i) {
    const ParticleView v = view(e, i);
    EXPECT_GE(v.life_gone, 0.95 / 1.5 - 1e-4);
    EXPECT_LT(v.life_gone, 1.0);
  }
  frame(0.56);
  EXPECT_EQ(emitter_count(e), 0u) << "none outlives 1.5 s";
  // A lifetime of 0 gives no particle at all.
  s.life_min = s.life_max = 0;
  ASSERT_TRUE(emitter_set_settings(e, &s));
  EXPECT_EQ(emitter_burst(e, 10), 0u);
}

// One particle flying right at 1 length a second, with gravity, an acceleration and
// damping, in both spaces: gravity pulls toward the bottom of the screen in each.
TEST_F(ParticlesTest, ParticlesMoveByTheirSpeedAccelerationGravityAndDamping) {
  struct Case {
    const char* name;
    EmitterSpace space;
    double gravity, acceleration_x, damping;
    double vx, vy;  // after one step of 0.5 s
  } cases[] = {
      {"window, gravity", EMITTER_WINDOW, 2, 0, 0, 1, 1},
      {"world, gravity", EMITTER_WORLD, 2, 0, 0, 1, -1},
      {"acceleration", EMITTER_WORLD, 0, 4, 0, 3, 0},
      {"damping", EMITTER_WINDOW, 0, 0, 1, 1 / 1.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmitterSettings s{.space = c.space, .rate = 0, .life_min = 10, .life_max = 10,
                      .speed_min = 1, .speed_max = 1, .direction = 0, .spread = 0,
                      .acceleration_x = c.acceleration_x, .gravity = c.gravity,
                      .damping = c.damping};
    Emitter* e = emitter_create(&s);
    emitter_move(e, 0, 0);
    ASSERT_EQ(emitter_burst(e, 1), 1u);
    frame(0.5);
    const ParticleView v = view(e, 0);
    EXPECT_NEAR(v.vx, c.vx, 1e-5);
    EXPECT_NEAR(v.vy, c.vy, 1e-5);
    EXPECT_NEAR(v.x, c.vx * 0.5, 1e-5);
    EXPECT_NEAR(v.y, c.vy * 0.5, 1e-5);
    emitter_destroy(e);
  }
  // Straight up is 270 degrees on the screen in both spaces; radial acceleration pushes
  // away from the emitter; spin turns each particle.
  EmitterSettings s{.space = EMITTER_WORLD, .rate = 0, .life_min = 10, .life_max = 10,
                    .speed_min = 2, .speed_max = 2, .direction = 270, .spread = 0,
                    .radial_acceleration = 4, .spin_min = 90, .spin_max = 90};
  Emitter* e = emitter_create(&s);
  emitter_move(e, 5, 5);
  emitter_burst(e, 1);
  emitter_move(e, 5, 4);
  EXPECT_NEAR(view(e, 0).vy, 2, 1e-6);
  EXPECT_NEAR(view(e, 0).vx, 0, 1e-6);
  frame(0.25);
  EXPECT_NEAR(view(e, 0).vy, 3, 1e-5) << "pushed on upwards, away from (5, 4)";
  EXPECT_NEAR(view(e, 0).angle, 22.5, 1e-4);
}

TEST_F(ParticlesTest, StopLetsTheLiveParticlesRunOutAndStartGoesOn) {
  EmitterSettings s{.rate = 100, .life_min = 0.5, .life_max = 0.5};
  Emitter* e = emitter_create(&s);
  frame(0.1);
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 20u);
  emitter_stop(e);
  EXPECT_FALSE(emitter_is_emitting(e));
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 20u) << "no new ones, the old ones live on";
  frame(0.25);
  EXPECT_EQ(emitter_count(e), 20u);
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 10u) << "the first ten have run out";
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 0u);
  emitter_start(e);
  frame(0.1);
  EXPECT_EQ(emitter_count(e), 10u);
}

TEST_F(ParticlesTest, APausedEmitterHoldsEverythingStill) {
  EmitterSettings s{.rate = 100, .life_min = 1, .life_max = 1, .speed_min = 1, .speed_max = 1};
  Emitter* e = emitter_create(&s);
  frame(0.1);
  const uint32_t before = emitter_count(e);
  const uint64_t hash = particles_hash(replay_hash_start());
  emitter_set_paused(e, true);
  for (int i = 0; i < 5; ++i) frame(0.3);
  EXPECT_EQ(emitter_count(e), before);
  EXPECT_EQ(particles_hash(replay_hash_start()), hash) << "nothing moved";
  EXPECT_EQ(emitter_burst(e, 5), 0u);
  emitter_set_paused(e, false);
  frame(0.1);
  EXPECT_EQ(emitter_count(e), before + 10);
}

// A window emitter is placed in window fractions and measures lengths in window heights;
// following a sprite or a body places it every frame, until the followed one goes.
TEST_F(ParticlesTest, MovingAndFollowingPlaceNewParticles) {
  const double width_per_height = 1.0 / engine.height_per_width;
  EmitterSettings s{.rate = 0, .life_min = 10, .life_max = 10};
  Emitter* window = emitter_create(&s);
  emitter_move(window, 0.5, 0.25);
  emitter_burst(window, 1);
  EXPECT_NEAR(view(window, 0).x, 0.5 * width_per_height, 1e-6);
  EXPECT_NEAR(view(window, 0).y, 0.25, 1e-6);

  Sprite* sprite = sprite_create(nullptr, nullptr);
  sprite_set_rect(sprite, 0.1, 0.2, 0.2, 0.4);
  emitter_follow_sprite(window, sprite, 0.05, 0);
  emitter_burst(window, 1);
  EXPECT_NEAR(view(window, 1).x, 0.2 * width_per_height + 0.05, 1e-6);
  EXPECT_NEAR(view(window, 1).y, 0.4, 1e-6);
  sprite->x = 0.6;
  frame(0.1);
  emitter_burst(window, 1);
  EXPECT_NEAR(view(window, 2).x, 0.7 * width_per_height + 0.05, 1e-6) << "followed";
  sprite_destroy(sprite);
  frame(0.1);
  emitter_burst(window, 1);
  EXPECT_NEAR(view(window, 3).x, 0.7 * width_per_height + 0.05, 1e-6) << "stays put";

  s.space = EMITTER_WORLD;
  Emitter* world = emitter_create(&s);
  Body* body = body_create(nullptr);
  body->x = 3;
  body->y = -2;
  emitter_follow_body(world, body, 0, 1);
  frame(0.1);
  emitter_burst(world, 1);
  EXPECT_NEAR(view(world, 0).x, 3, 1e-6);
  EXPECT_NEAR(view(world, 0).y, -1, 1e-6);
  body_destroy(body);
  emitter_burst(world, 1);
  EXPECT_NEAR(view(world, 1).y, -1, 1e-6) << "where the body last was";
  emitter_move(world, 7, 8);
  double x = 0, y = 0;
  emitter_get_position(world, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

TEST_F(ParticlesTest, EmissionAreasHoldTheirParticles) {
  struct Case {
    EmitterShape shape;
    double w, h;
  } cases[] = {{EMITTER_RECTANGLE, 2, 1}, {EMITTER_CIRCLE, 1.5, 0}};
  for (const Case& c : cases) {
    EmitterSettings s{.space = EMITTER_WORLD, .rate = 0, .life_min = 10, .life_max = 10,
                      .shape = c.shape, .area_w = c.w, .area_h = c.h};
    Emitter* e = emitter_create(&s);
    emitter_move(e, 10, 20);
    emitter_burst(e, 500);
    double max_x = 0, max_y = 0;
    for (uint32_t i = 0; i < 500; ++i) {
      const ParticleView v = view(e, i);
      const double dx = v.x - 10, dy = v.y - 20;
      if (c.shape == EMITTER_CIRCLE) {
        EXPECT_LE(std::hypot(dx, dy), c.w + 1e-5);
      } else {
        EXPECT_LE(std::fabs(dx), c.w / 2 + 1e-5);
        EXPECT_LE(std::fabs(dy), c.h / 2 + 1e-5);
      }
      max_x = std::max(max_x, std::fabs(dx));
      max_y = std::max(max_y, std::fabs(dy));
    }
    EXPECT_GT(max_x, c.w * 0.45) << "spread over the area, not bunched";
    emitter_destroy(e);
  }
}

TEST_F(ParticlesTest, AbsurdSettingsAreRefusedOrClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    EmitterSettings settings;
    const char* error;
  } refused[] = {
      {"NaN rate", {.rate = nan}, "a setting is not a finite number"},
      {"infinite speed", {.speed_max = inf}, "a setting is not a finite number"},
      {"NaN size", {.sizes = {nan}}, "a setting is not a finite number"},
      {"negative rate", {.rate = -1}, "the rate is negative"},
      {"negative lifetime", {.life_min = -1}, "a lifetime is negative"},
      {"lifetimes reversed", {.life_min = 2, .life_max = 1}, "life_max is below life_min"},
      {"speeds reversed", {.speed_min = 2, .speed_max = 1}, "speed_max is below speed_min"},
      {"no maximum", {.max_count = 0}, "max_count is 0"},
      {"negative size", {.size_count = 2, .sizes = {1, -1}}, "a size is negative"},
      {"negative damping", {.damping = -1}, "the damping is negative"},
      {"unknown blend", {.blend = static_cast<EmitterBlend>(7)}, "the blend mode is unknown"},
  };
  const EmitterSettings good{};
  Emitter* kept = emitter_create(&good);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emitter_create(&c.settings), nullptr);
    EXPECT_STREQ(emitter_error(), c.error);
    EXPECT_FALSE(emitter_set_settings(kept, &c.settings));
    EXPECT_EQ(emitter_get_settings(kept)->rate, good.rate) << "left as it was";
  }
  EXPECT_EQ(emitter_create(nullptr), nullptr);

  const EmitterSettings wild{.max_count = 4000000000u, .spread = 1000, .size_count = 30,
                             .colour_count = 0};
  Emitter* e = emitter_create(&wild);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(emitter_error(), "");
  EXPECT_EQ(emitter_get_settings(e)->max_count, EMITTER_MAX_PARTICLES);
  EXPECT_EQ(emitter_get_settings(e)->spread, 360);
  EXPECT_EQ(emitter_get_settings(e)->size_count, EMITTER_MAX_STOPS);
  EXPECT_EQ(emitter_get_settings(e)->colour_count, 1u);
  EXPECT_EQ(emitter_burst(e, 5000000), EMITTER_MAX_PARTICLES);

  // Frames outside the sheet are refused.
  std::vector<uint32_t> pixels(32 * 8, 0xFFFFFFFF);
  Sheet* sheet = sheet_create_grid(texture_from_pixels(32, 8, pixels.data(), 1), 8, 8, 0, 0);
  EmitterSettings frames{.sheet = sheet, .first_frame = 2, .frame_count = 3};
  EXPECT_EQ(emitter_create(&frames), nullptr);
  EXPECT_STREQ(emitter_error(), "the frames reach past the sheet's end");
  frames.frame_count = 2;
  EXPECT_NE(emitter_create(&frames), nullptr);
}

// The same seed gives the same particles; seed 0 takes its start from the engine's
// random generator, so the same srand seed gives the same particles too.
TEST_F(ParticlesTest, TheSameSeedGivesTheSameParticles) {
  auto run = [this](uint32_t seed, unsigned srand_seed) {
    srand(srand_seed);
    EmitterSettings s{.rate = 200, .life_min = 0.2, .life_max = 0.9, .speed_min = 0.1,
                      .speed_max = 0.4, .gravity = 0.3, .spin_min = -90, .spin_max = 90,
                      .seed = seed};
    Emitter* e = emitter_create(&s);
    for (int i = 0; i < 30; ++i) frame(1.0 / 60);
    const uint64_t h = particles_hash(replay_hash_start());
    emitter_destroy(e);
    return h;
  };
  EXPECT_EQ(run(42, 1), run(42, 2));
  EXPECT_NE(run(42, 1), run(43, 1));
  EXPECT_EQ(run(0, 7), run(0, 7));
  EXPECT_NE(run(0, 7), run(0, 8));
}

// A white 4 by 4 texture, one particle at the middle of a 400 by 200 window.
class ParticleLookTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    set_window_size(400, 200);
    frame(0.01);
    std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    white = texture_from_pixels(4, 4, pixels.data(), 1);
  }
  // The colour at the middle and the width of the drawn square along the middle row.
  void measure(vt::Rgba* middle, int* width) {
    *middle = pixel(200, 100);
    *width = 0;
    for (int x = 0; x < 400; ++x) {
      const vt::Rgba c = pixel(x, 100);
      *width += c.r != 0 || c.g != 0 || c.b != 0;
    }
  }
  Texture* white = nullptr;
};

// Two colour stops and three size stops spread over a lifetime of 1 s, seen at a
// quarter, the middle and three quarters of it.
TEST_F(ParticleLookTest, ColourAndSizeFollowTheirStops) {
  EmitterSettings s{.texture = white, .rate = 0, .life_min = 1, .life_max = 1,
                    .size_count = 3, .sizes = {0.1, 0.5, 0.3},
                    .colour_count = 2, .colours = {{255, 0, 0, 255}, {0, 0, 255, 255}}};
  Emitter* e = emitter_create(&s);
  emitter_move(e, 0.5, 0.5);
  emitter_burst(e, 1);
  struct Step {
    double seconds;
    vt::Rgba colour;
    int width;  // pixels: window heights × 200
  } steps[] = {
      {0.25, {191, 0, 64, 255}, 60},
      {0.25, {128, 0, 128, 255}, 100},
      {0.25, {64, 0, 191, 255}, 80},
  };
  for (const Step& step : steps) {
    frame(step.seconds);
    vt::Rgba middle;
    int width = 0;
    measure(&middle, &width);
    EXPECT_EQ(middle, step.colour);
    EXPECT_NEAR(width, step.width, 1);
  }
}

// A sheet's frames are played over each particle's lifetime: all of them, or a range.
TEST_F(ParticleLookTest, ParticlesPlayTheSheetsFramesOverTheirLifetime) {
  // Four 4 by 4 cells in a row: red, green, blue, white (RGBA8888).
  const uint32_t cell_colours[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  std::vector<uint32_t> pixels(16 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = cell_colours[x / 4];
  Sheet* sheet = sheet_create_grid(texture_from_pixels(16, 4, pixels.data(), 1), 4, 4, 0, 0);
  ASSERT_NE(sheet, nullptr);
  struct Case {
    uint32_t first, count;
    vt::Rgba at_30, at_80;  // at 0.3 and 0.8 of the lifetime
  } cases[] = {
      {0, 0, {0, 255, 0, 255}, {255, 255, 255, 255}},
      {2, 2, {0, 0, 255, 255}, {255, 255, 255, 255}},
      {1, 1, {0, 255, 0, 255}, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EmitterSettings s{.sheet = sheet, .first_frame = c.first, .frame_count = c.count,
                      .rate = 0, .life_min = 1, .life_max = 1, .sizes = {0.2}};
    Emitter* e = emitter_create(&s);
    ASSERT_NE(e, nullptr) << emitter_error();
    emitter_move(e, 0.5, 0.5);
    emitter_burst(e, 1);
    frame(0.3);
    EXPECT_EQ(pixel(200, 100), c.at_30);
    frame(0.5);
    EXPECT_EQ(pixel(200, 100), c.at_80);
    emitter_destroy(e);
  }
  // A sheet destroyed first leaves its emitters the whole picture.
  EmitterSettings s{.sheet = sheet, .rate = 0, .life_min = 1, .life_max = 1, .sizes = {0.2}};
  Emitter* e = emitter_create(&s);
  emitter_move(e, 0.5, 0.5);
  sheet_destroy(sheet);
  EXPECT_EQ(emitter_get_settings(e)->sheet, nullptr);
  emitter_burst(e, 1);
  frame(0.1);
  EXPECT_EQ(pixel(210, 100), (vt::Rgba{0, 0, 255, 255})) << "the third quarter of the picture";
}

// An emitter is drawn after the sprites of its layer and before those in front of it.
TEST_F(ParticleLookTest, EmittersAreDrawnAtTheirLayer) {
  Sprite* behind = sprite_create(nullptr, nullptr);
  sprite_set_rect(behind, 0, 0, 1, 1);
  behind->fill = Colour{0, 255, 0, 255};
  behind->layer = 3;
  Sprite* front = sprite_create(nullptr, nullptr);
  sprite_set_rect(front, 0.5, 0, 0.5, 1);
  front->fill = Colour{0, 0, 255, 255};
  front->layer = 2;
  EmitterSettings s{.texture = white, .layer = 3, .rate = 0, .life_min = 10, .life_max = 10,
                    .sizes = {0.5}, .colours = {{255, 0, 0, 255}}};
  Emitter* e = emitter_create(&s);
  emitter_move(e, 0.5, 0.5);
  emitter_burst(e, 1);
  frame(0.01);
  EXPECT_EQ(pixel(190, 100), (vt::Rgba{255, 0, 0, 255})) << "over the sprite of its layer";
  EXPECT_EQ(pixel(210, 100), (vt::Rgba{0, 0, 255, 255})) << "under the one in front";
  EXPECT_EQ(pixel(20, 100), (vt::Rgba{0, 255, 0, 255}));
  // Alone in front of everything, and with additive blending over the green.
  s.layer = 0;
  s.blend = EMITTER_BLEND_ADD;
  ASSERT_TRUE(emitter_set_settings(e, &s));
  frame(0.01);
  EXPECT_EQ(pixel(190, 100), (vt::Rgba{255, 255, 0, 255}));
  EXPECT_EQ(pixel(210, 100), (vt::Rgba{255, 0, 255, 255}));
  // The texture keeps the blending sprites expect of it.
  SDL_BlendMode mode;
  SDL_GetTextureBlendMode(white->handle, &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  // Within a layer, an emitter made later is drawn over one made earlier.
  s.blend = EMITTER_BLEND_ALPHA;
  s.colours[0] = Colour{255, 255, 255, 255};
  Emitter* later = emitter_create(&s);
  emitter_move(later, 0.5, 0.5);
  emitter_burst(later, 1);
  s.colours[0] = Colour{255, 0, 0, 255};
  ASSERT_TRUE(emitter_set_settings(e, &s));
  frame(0.01);
  EXPECT_EQ(pixel(190, 100), (vt::Rgba{255, 255, 255, 255}));
}

}  // namespace
