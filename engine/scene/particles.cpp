// Particle emitters: their settings and refusals, the advance by the frame step's time
// with each emitter's own random sequence, the replay summary, and the two drawing paths:
// one SDL_RenderGeometry call per emitter, and the plain reference of one copy per
// particle that tests and the benchmark hold it against.
//
// Particles are kept as columns of floats (place, speed, age, lifetime, turn), oldest
// first; the advance walks them once, moving the living down over the dead, so the
// drawing order stays the order of birth and new particles are drawn over old ones.
#include "engine/scene/particles.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/memory.h"
#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/physics/physics.h"
#include "engine/replay/replay.h"
#include "engine/scene/particles_internal.h"
#include "engine/scene/sheet.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_geometry.h"
#include "engine/scene/texture.h"

struct Emitter {
  EmitterSettings settings;
  Texture* kept = nullptr;        // the texture this emitter keeps (its own or the sheet's)
  bool emitting = true;
  bool paused = false;
  double x = 0, y = 0;            // as emitter_move takes it
  Sprite* follow_sprite = nullptr;
  Body* follow_body = nullptr;
  double offset_x = 0, offset_y = 0;
  double debt = 0;                // particles owed to the rate, below one
  uint64_t random = 0;            // the emitter's own sequence
  uint32_t count = 0;             // live particles
  uint64_t made = 0;              // creation order among emitters
  // One column per quantity, `count` of each in use, oldest first.
  std::vector<float> px, py, vx, vy, age, inv_life, angle, spin;
};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// Never destroyed: a run that ends without shutdown (a replay that differs stops the
// process) leaves its emitters reachable, as the engine's own lists leave theirs.
std::vector<Emitter*>& live = *new std::vector<Emitter*>();
const char* last_error = "";
uint64_t emitters_made = 0;
bool fast_drawing = true;

// ---- the random sequence ----------------------------------------------------------------

// splitmix64: every seed gives a full-quality sequence, and a step is a few operations.
uint64_t next_random(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A number in [0, 1).
double unit(uint64_t& state) {
  return static_cast<double>(next_random(state) >> 11) * (1.0 / 9007199254740992.0);
}

double between(uint64_t& state, double lo, double hi) { return lo + (hi - lo) * unit(state); }

// ---- settings ---------------------------------------------------------------------------

bool finite_all(const double* values, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Checks and clamps a copy of the settings; the reason in last_error when refused.
bool settle(EmitterSettings& s) {
  const double numbers[] = {s.rate,           s.life_min,      s.life_max,
                            s.area_w,         s.area_h,        s.speed_min,
                            s.speed_max,      s.direction,     s.spread,
                            s.acceleration_x, s.acceleration_y, s.gravity,
                            s.radial_acceleration, s.damping,  s.angle_min,
                            s.angle_max,      s.spin_min,      s.spin_max};
  if (!finite_all(numbers, sizeof numbers / sizeof numbers[0]) ||
      !finite_all(s.sizes, EMITTER_MAX_STOPS)) {
    last_error = "a setting is not a finite number";
    return false;
  }
  if (s.rate < 0) return last_error = "the rate is negative", false;
  if (s.life_min < 0 || s.life_max < 0) return last_error = "a lifetime is negative", false;
  if (s.life_max < s.life_min) return last_error = "life_max is below life_min", false;
  if (s.speed_max < s.speed_min) return last_error = "speed_max is below speed_min", false;
  if (s.area_w < 0 || s.area_h < 0) return last_error = "the emission area is negative", false;
  if (s.damping < 0) return last_error = "the damping is negative", false;
  if (s.max_count == 0) return last_error = "max_count is 0", false;
  if (s.space != EMITTER_WINDOW && s.space != EMITTER_WORLD)
    return last_error = "the space is unknown", false;
  if (s.shape > EMITTER_CIRCLE) return last_error = "the shape is unknown", false;
  if (s.blend > EMITTER_BLEND_ADD) return last_error = "the blend mode is unknown", false;
  s.size_count = std::clamp<uint32_t>(s.size_count, 1, EMITTER_MAX_STOPS);
  s.colour_count = std::clamp<uint32_t>(s.colour_count, 1, EMITTER_MAX_STOPS);
  for (uint32_t i = 0; i < s.size_count; ++i)
    if (s.sizes[i] < 0) return last_error = "a size is negative", false;
  if (s.sheet) {
    const uint32_t frames = s.sheet->frame_count;
    if (s.first_frame >= frames) return last_error = "first_frame lies outside the sheet", false;
    if (s.frame_count > frames - s.first_frame)
      return last_error = "the frames reach past the sheet's end", false;
  }
  s.max_count = std::min(s.max_count, EMITTER_MAX_PARTICLES);
  s.spread = std::clamp(s.spread, 0.0, 360.0);
  last_error = "";
  return true;
}

Texture* picture_of(const EmitterSettings& s) { return s.sheet ? s.sheet->texture : s.texture; }

// Takes settings already settled: the keep moves to the new picture, and beyond a smaller
// max_count the newest particles go.
void take_settings(Emitter* e, const EmitterSettings& s) {
  Texture* picture = picture_of(s);
  texture_keep(picture);
  texture_release(e->kept);
  e->kept = picture;
  e->settings = s;
  if (e->count > s.max_count) e->count = s.max_count;
}

// ---- places -----------------------------------------------------------------------------

double safe_height_per_width() {
  return engine.height_per_width > 0 ? engine.height_per_width : 1.0;
}

// Window fractions and world points, through the camera as it is this frame.
double fraction_to_world_x(double fx) { return engine.camera_centre_x + engine.view_w * (fx - 0.5); }
double fraction_to_world_y(double fy) {
  return engine.camera_centre_y + engine.view_h * ((1 - fy) - 0.5);
}
double world_to_fraction_x(double wx) { return (wx - engine.camera_centre_x) / engine.view_w + 0.5; }
double world_to_fraction_y(double wy) {
  return 1 - ((wy - engine.camera_centre_y) / engine.view_h + 0.5);
}

// A followed sprite or body places the emitter (in the space's own terms).
void follow(Emitter* e) {
  const bool world = e->settings.space == EMITTER_WORLD;
  if (e->follow_sprite) {
    const SpriteRect r = sprite_effective_rect(e->follow_sprite, engine.height_per_width);
    const double fx = r.x + r.w / 2, fy = r.y + r.h / 2;
    e->x = world ? fraction_to_world_x(fx) : fx;
    e->y = world ? fraction_to_world_y(fy) : fy;
  } else if (e->follow_body) {
    const double wx = e->follow_body->x, wy = e->follow_body->y;
    e->x = world ? wx : world_to_fraction_x(wx);
    e->y = world ? wy : world_to_fraction_y(wy);
  }
}

// Ends following, keeping the place the emitter had with its offset.
void stay(Emitter* e) {
  const bool world = e->settings.space == EMITTER_WORLD;
  e->x += world ? e->offset_x : e->offset_x * safe_height_per_width();
  e->y += e->offset_y;
  e->follow_sprite = nullptr;
  e->follow_body = nullptr;
}

// Where particles start from, in the space's lengths (window heights or world units).
void origin(const Emitter* e, double* x, double* y) {
  const bool following = e->follow_sprite || e->follow_body;
  const double ox = following ? e->offset_x : 0, oy = following ? e->offset_y : 0;
  if (e->settings.space == EMITTER_WORLD) {
    *x = e->x + ox;
    *y = e->y + oy;
  } else {
    *x = e->x / safe_height_per_width() + ox;
    *y = e->y + oy;
  }
}

// ---- birth, motion, death ---------------------------------------------------------------

void grow_columns(Emitter* e, uint32_t needed) {
  if (e->px.size() >= needed) return;
  size_t size = std::max<size_t>(64, e->px.size());
  while (size < needed) size *= 2;
  size = std::min<size_t>(size, e->settings.max_count);
  size = std::max<size_t>(size, needed);
  for (std::vector<float>* column :
       {&e->px, &e->py, &e->vx, &e->vy, &e->age, &e->inv_life, &e->angle, &e->spin})
    column->resize(size);
}

// Emits up to `count` particles at (ox, oy); returns how many. The random draws are
// taken in a fixed order whatever the settings, so a sequence depends on nothing else.
uint32_t emit(Emitter* e, uint32_t count, double ox, double oy) {
  const EmitterSettings& s = e->settings;
  const uint32_t room = s.max_count > e->count ? s.max_count - e->count : 0;
  count = std::min(count, room);
  if (count == 0) return 0;
  grow_columns(e, e->count + count);
  const double down = s.space == EMITTER_WORLD ? -1.0 : 1.0;  // screen-down in the space
  uint32_t made = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const double u1 = unit(e->random), u2 = unit(e->random);
    double x = ox, y = oy;
    if (s.shape == EMITTER_RECTANGLE) {
      x += (u1 - 0.5) * s.area_w;
      y += (u2 - 0.5) * s.area_h;
    } else if (s.shape == EMITTER_CIRCLE) {
      const double r = s.area_w * std::sqrt(u1), a = 2 * kPi * u2;
      x += r * std::cos(a);
      y += r * std::sin(a);
    }
    const double life = between(e->random, s.life_min, s.life_max);
    const double speed = between(e->random, s.speed_min, s.speed_max);
    const double heading = (s.direction + (unit(e->random) - 0.5) * s.spread) * kRadiansPerDegree;
    const double angle = between(e->random, s.angle_min, s.angle_max);
    const double spin = between(e->random, s.spin_min, s.spin_max);
    // One that would not live a moment is not born; its draws are taken all the same.
    if (!(life > 1e-6)) continue;
    const uint32_t i = e->count++;
    e->px[i] = static_cast<float>(x);
    e->py[i] = static_cast<float>(y);
    e->vx[i] = static_cast<float>(speed * std::cos(heading));
    e->vy[i] = static_cast<float>(speed * std::sin(heading) * down);
    e->age[i] = 0;
    e->inv_life[i] = static_cast<float>(1.0 / life);
    e->angle[i] = static_cast<float>(angle);
    e->spin[i] = static_cast<float>(spin);
    ++made;
  }
  return made;
}

// Moves every live particle on by dt; the dead are dropped and the living moved down,
// keeping their order. With a radial acceleration each particle is also pushed along
// the line from (ox, oy).
template <bool kRadial>
void move_particles(Emitter* e, float dt, float ax, float ay, float damp, float radial, float ox,
                    float oy) {
  float* __restrict px = e->px.data();
  float* __restrict py = e->py.data();
  float* __restrict vx = e->vx.data();
  float* __restrict vy = e->vy.data();
  float* __restrict age = e->age.data();
  float* __restrict inv_life = e->inv_life.data();
  float* __restrict angle = e->angle.data();
  float* __restrict spin = e->spin.data();
  const uint32_t n = e->count;
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float a = age[i] + dt;
    if (a * inv_life[i] >= 1.0f) continue;
    float ux = ax, uy = ay;
    if constexpr (kRadial) {
      const float dx = px[i] - ox, dy = py[i] - oy;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (length > 0) {
        ux += radial * dx / length;
        uy += radial * dy / length;
      }
    }
    const float nvx = (vx[i] + ux * dt) * damp, nvy = (vy[i] + uy * dt) * damp;
    px[w] = px[i] + nvx * dt;
    py[w] = py[i] + nvy * dt;
    vx[w] = nvx;
    vy[w] = nvy;
    age[w] = a;
    inv_life[w] = inv_life[i];
    angle[w] = angle[i] + spin[i] * dt;
    spin[w] = spin[i];
    ++w;
  }
  e->count = w;
}

void advance(Emitter* e, double seconds) {
  follow(e);
  if (e->paused || !(seconds > 0) || !std::isfinite(seconds)) return;
  const EmitterSettings& s = e->settings;
  double ox = 0, oy = 0;
  origin(e, &ox, &oy);
  const double down = s.space == EMITTER_WORLD ? -1.0 : 1.0;
  const float dt = static_cast<float>(seconds);
  const float ax = static_cast<float>(s.acceleration_x);
  const float ay = static_cast<float>(s.acceleration_y + s.gravity * down);
  const float damp = static_cast<float>(1.0 / (1.0 + s.damping * seconds));
  if (s.radial_acceleration != 0) {
    move_particles<true>(e, dt, ax, ay, damp, static_cast<float>(s.radial_acceleration),
                         static_cast<float>(ox), static_cast<float>(oy));
  } else {
    move_particles<false>(e, dt, ax, ay, damp, 0, 0, 0);
  }
  if (!e->emitting || !(s.rate > 0)) return;
  e->debt += s.rate * seconds;
  const double whole = std::floor(e->debt);
  e->debt -= whole;
  const double room = static_cast<double>(s.max_count - std::min(s.max_count, e->count));
  emit(e, static_cast<uint32_t>(std::min(whole, room)), ox, oy);
}

// ---- drawing ----------------------------------------------------------------------------

// How the space's lengths map onto frame pixels: pixel = value × scale + offset.
struct Mapping {
  double scale_x, scale_y, offset_x, offset_y, size;  // size: pixels per length
};

Mapping mapping_of(const Emitter* e) {
  const double fw = engine.frame_w, fh = engine.frame_h;
  if (e->settings.space == EMITTER_WINDOW) return Mapping{fh, fh, 0, 0, fh};
  const double vw = engine.view_w, vh = engine.view_h;
  return Mapping{fw / vw, -fh / vh, fw * (0.5 - engine.camera_centre_x / vw),
                 fh * (0.5 + engine.camera_centre_y / vh), fh / vh};
}

// What a particle looks like at the fraction t of its life.
Colour colour_at(const EmitterSettings& s, float t) {
  if (s.colour_count == 1) return s.colours[0];
  const float p = t * static_cast<float>(s.colour_count - 1);
  uint32_t i = static_cast<uint32_t>(p);
  if (i > s.colour_count - 2) i = s.colour_count - 2;
  const float f = std::min(p - static_cast<float>(i), 1.0f);
  const Colour a = s.colours[i], b = s.colours[i + 1];
  auto mix = [f](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>(static_cast<float>(from) +
                                (static_cast<float>(to) - static_cast<float>(from)) * f + 0.5f);
  };
  return Colour{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

float size_at(const EmitterSettings& s, float t) {
  if (s.size_count == 1) return static_cast<float>(s.sizes[0]);
  const float p = t * static_cast<float>(s.size_count - 1);
  uint32_t i = static_cast<uint32_t>(p);
  if (i > s.size_count - 2) i = s.size_count - 2;
  const float f = std::min(p - static_cast<float>(i), 1.0f);
  const float a = static_cast<float>(s.sizes[i]), b = static_cast<float>(s.sizes[i + 1]);
  return a + (b - a) * f;
}

// The picture of one emitter for one pass: the texture, its size, and its frames.
struct Picture {
  SDL_Texture* handle = nullptr;
  float texture_w = 1, texture_h = 1;
  const TextureRegion* frames = nullptr;  // the sheet's frames from first_frame on
  uint32_t frame_count = 0;
  double aspect = 1;                      // of the whole texture
  bool whole_pixels = false;              // upright particles are placed on whole pixels
};

// SDL's software renderer places a copy on whole pixels (it cuts the fractions off), so
// upright particles are placed there on both paths: the geometry then covers the pixels a
// copy covers.
bool renderer_places_copies_on_whole_pixels(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && info.name &&
         SDL_strcmp(info.name, "software") == 0;
}

bool picture_of(const Emitter* e, Picture& p) {
  p.whole_pixels = renderer_places_copies_on_whole_pixels(engine.renderer);
  if (!e->kept) return true;  // plain squares
  p.handle = e->kept->handle;
  int w = 0, h = 0;
  if (!p.handle || SDL_QueryTexture(p.handle, nullptr, nullptr, &w, &h) != 0 || w <= 0 || h <= 0)
    return false;
  p.texture_w = static_cast<float>(w);
  p.texture_h = static_cast<float>(h);
  p.aspect = static_cast<double>(w) / h;
  const EmitterSettings& s = e->settings;
  if (s.sheet) {
    p.frames = s.sheet->frames + s.first_frame;
    p.frame_count = s.frame_count ? s.frame_count : s.sheet->frame_count - s.first_frame;
  }
  return true;
}

// One particle as both paths draw it: its rectangle before turning, in frame pixels, the
// part of the texture it shows, its turn and its colour.
struct Look {
  float left, top, w, h;
  float angle;  // degrees, clockwise on the screen
  Colour colour;
  SDL_Rect part;
};

// False for a particle that cannot be placed in the frame (it draws nothing).
bool look_of(const Emitter* e, const Picture& p, const Mapping& m, uint32_t i, Look& out) {
  const EmitterSettings& s = e->settings;
  const float t = e->age[i] * e->inv_life[i];
  double aspect = p.aspect;
  out.part = SDL_Rect{0, 0, static_cast<int>(p.texture_w), static_cast<int>(p.texture_h)};
  if (p.frame_count) {
    uint32_t f = static_cast<uint32_t>(t * static_cast<float>(p.frame_count));
    if (f >= p.frame_count) f = p.frame_count - 1;
    const TextureRegion& r = p.frames[f];
    out.part = SDL_Rect{r.x, r.y, r.w, r.h};
    aspect = static_cast<double>(r.w) / r.h;
  }
  const double h = size_at(s, t) * m.size, w = h * aspect;
  const double cx = e->px[i] * m.scale_x + m.offset_x, cy = e->py[i] * m.scale_y + m.offset_y;
  const double left = cx - w / 2, top = cy - h / 2;
  if (!drawable(left) || !drawable(top) || !drawable(w) || !drawable(h)) return false;
  out.left = static_cast<float>(left);
  out.top = static_cast<float>(top);
  out.w = static_cast<float>(w);
  out.h = static_cast<float>(h);
  double angle = e->angle[i];
  if (s.align_to_velocity) {
    const double screen_vx = e->vx[i] * (m.scale_x > 0 ? 1 : -1);
    const double screen_vy = e->vy[i] * (m.scale_y > 0 ? 1 : -1);
    angle += std::atan2(screen_vy, screen_vx) / kRadiansPerDegree;
  }
  out.angle = static_cast<float>(angle);
  out.colour = colour_at(s, t);
  if (p.whole_pixels && out.angle == 0) {
    out.left = std::trunc(out.left);
    out.top = std::trunc(out.top);
    out.w = std::trunc(out.w);
    out.h = std::trunc(out.h);
  }
  return true;
}

SDL_BlendMode sdl_blend(EmitterBlend blend) {
  return blend == EMITTER_BLEND_ADD ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Working memory of the fast path, kept between draws only to reuse it.
std::vector<SDL_Vertex> vertices;
std::vector<int> indices;  // two triangles per quad, grown as needed and never changed

// The four corners of a look, top-left, top-right, bottom-left, bottom-right, turned
// about the rectangle's middle.
void corners_of(const Look& l, SDL_FPoint out[4]) {
  const float right = l.left + l.w, bottom = l.top + l.h;
  if (l.angle == 0) {
    out[0] = {l.left, l.top};
    out[1] = {right, l.top};
    out[2] = {l.left, bottom};
    out[3] = {right, bottom};
    return;
  }
  const double theta = l.angle * kRadiansPerDegree;
  const double c = std::cos(theta), sn = std::sin(theta);
  const double cx = l.left + l.w / 2.0, cy = l.top + l.h / 2.0;
  const double xs[4] = {l.left, right, l.left, right}, ys[4] = {l.top, l.top, bottom, bottom};
  for (int k = 0; k < 4; ++k) {
    const double dx = xs[k] - cx, dy = ys[k] - cy;
    out[k] = {static_cast<float>(cx + dx * c - dy * sn), static_cast<float>(cy + dx * sn + dy * c)};
  }
}

void draw_fast(Emitter* e, const Picture& p, const Mapping& m) {
  vertices.resize(static_cast<size_t>(e->count) * 4);
  SDL_Vertex* v = vertices.data();
  size_t quads = 0;
  for (uint32_t i = 0; i < e->count; ++i) {
    Look l;
    if (!look_of(e, p, m, i, l)) continue;
    SDL_FPoint c[4];
    corners_of(l, c);
    const SDL_Color colour{l.colour.r, l.colour.g, l.colour.b, l.colour.a};
    const float u0 = static_cast<float>(l.part.x) / p.texture_w;
    const float u1 = static_cast<float>(l.part.x + l.part.w) / p.texture_w;
    const float v0 = static_cast<float>(l.part.y) / p.texture_h;
    const float v1 = static_cast<float>(l.part.y + l.part.h) / p.texture_h;
    v[0] = SDL_Vertex{c[0], colour, {u0, v0}};
    v[1] = SDL_Vertex{c[1], colour, {u1, v0}};
    v[2] = SDL_Vertex{c[2], colour, {u0, v1}};
    v[3] = SDL_Vertex{c[3], colour, {u1, v1}};
    v += 4;
    ++quads;
  }
  if (quads == 0) return;
  quad_indices_grow(indices, quads);
  SDL_RenderGeometry(engine.renderer, p.handle, vertices.data(), static_cast<int>(quads * 4),
                     indices.data(), static_cast<int>(quads * 6));
}

void draw_plain(Emitter* e, const Picture& p, const Mapping& m) {
  for (uint32_t i = 0; i < e->count; ++i) {
    Look l;
    if (!look_of(e, p, m, i, l)) continue;
    if (!p.handle) {
      // A plain square has no picture to copy: it is its own quad.
      SDL_FPoint c[4];
      corners_of(l, c);
      const SDL_Color colour{l.colour.r, l.colour.g, l.colour.b, l.colour.a};
      const SDL_Vertex quad[4] = {{c[0], colour, {0, 0}}, {c[1], colour, {0, 0}},
                                  {c[2], colour, {0, 0}}, {c[3], colour, {0, 0}}};
      SDL_RenderGeometry(engine.renderer, nullptr, quad, 4, kQuadCorners, 6);
      continue;
    }
    SDL_SetTextureColorMod(p.handle, l.colour.r, l.colour.g, l.colour.b);
    SDL_SetTextureAlphaMod(p.handle, l.colour.a);
    const SDL_FRect onto{l.left, l.top, l.w, l.h};
    if (l.angle == 0) {
      SDL_RenderCopyF(engine.renderer, p.handle, &l.part, &onto);
    } else {
      SDL_RenderCopyExF(engine.renderer, p.handle, &l.part, &onto, l.angle, nullptr,
                        SDL_FLIP_NONE);
    }
  }
}

void draw(Emitter* e) {
  if (e->count == 0 || !engine.renderer) return;
  Picture p;
  if (!picture_of(e, p)) return;
  if (e->settings.space == EMITTER_WORLD && !(engine.view_w > 0 && engine.view_h > 0)) return;
  const Mapping m = mapping_of(e);
  const SDL_BlendMode blend = sdl_blend(e->settings.blend);
  // The texture and the renderer are shared: their blend modes are put back afterwards,
  // and the tint is white for the geometry (a copy of it sets its own).
  SDL_BlendMode texture_blend = SDL_BLENDMODE_BLEND, draw_blend = SDL_BLENDMODE_BLEND;
  if (p.handle) {
    SDL_GetTextureBlendMode(p.handle, &texture_blend);
    SDL_SetTextureBlendMode(p.handle, blend);
    SDL_SetTextureColorMod(p.handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(p.handle, 255);
  } else {
    SDL_GetRenderDrawBlendMode(engine.renderer, &draw_blend);
    SDL_SetRenderDrawBlendMode(engine.renderer, blend);
  }
  if (fast_drawing) {
    draw_fast(e, p, m);
  } else {
    draw_plain(e, p, m);
  }
  if (p.handle) {
    SDL_SetTextureBlendMode(p.handle, texture_blend);
  } else {
    SDL_SetRenderDrawBlendMode(engine.renderer, draw_blend);
  }
}

// The emitters in drawing order for one pass: back layer first, creation order within.
std::vector<Emitter*> pass_order;
size_t pass_next = 0;

void update_next_layer() {
  particles_next_layer =
      pass_next < pass_order.size() ? static_cast<int>(pass_order[pass_next]->settings.layer) : -1;
}

void remove_live(Emitter* e) {
  live.erase(std::remove(live.begin(), live.end(), e), live.end());
  // An emitter destroyed between passes must not be drawn from a stale order.
  pass_order.erase(std::remove(pass_order.begin(), pass_order.end(), e), pass_order.end());
  pass_next = std::min(pass_next, pass_order.size());
  update_next_layer();
}

}  // namespace

int vorlath::particles_next_layer = -1;

// ---- public operations ------------------------------------------------------------------

Emitter* emitter_create(const EmitterSettings* settings) {
  if (!settings) {
    last_error = "no settings";
    return nullptr;
  }
  EmitterSettings s = *settings;
  if (!settle(s)) return nullptr;
  Emitter* e = new (mem_alloc(sizeof(Emitter))) Emitter{};
  take_settings(e, s);
  e->random = s.seed ? s.seed : static_cast<uint64_t>(rand());
  e->made = emitters_made++;
  e->emitting = s.rate > 0;
  live.push_back(e);
  return e;
}

void emitter_destroy(Emitter* emitter) {
  if (!emitter) return;
  remove_live(emitter);
  texture_release(emitter->kept);
  emitter->~Emitter();
  free(emitter);
}

const char* emitter_error(void) { return last_error; }

bool emitter_set_settings(Emitter* emitter, const EmitterSettings* settings) {
  if (!settings) {
    last_error = "no settings";
    return false;
  }
  EmitterSettings s = *settings;
  if (!settle(s)) return false;
  take_settings(emitter, s);
  return true;
}

const EmitterSettings* emitter_get_settings(const Emitter* emitter) { return &emitter->settings; }
void emitter_start(Emitter* emitter) { emitter->emitting = true; }
void emitter_stop(Emitter* emitter) {
  emitter->emitting = false;
  emitter->debt = 0;
}
bool emitter_is_emitting(const Emitter* emitter) { return emitter->emitting; }
void emitter_set_paused(Emitter* emitter, bool paused) { emitter->paused = paused; }

void emitter_move(Emitter* emitter, double x, double y) {
  emitter->follow_sprite = nullptr;
  emitter->follow_body = nullptr;
  emitter->x = x;
  emitter->y = y;
}

void emitter_get_position(const Emitter* emitter, double* x, double* y) {
  if (x) *x = emitter->x;
  if (y) *y = emitter->y;
}

void emitter_follow_sprite(Emitter* emitter, Sprite* sprite, double offset_x, double offset_y) {
  emitter->follow_body = nullptr;
  emitter->follow_sprite = sprite;
  emitter->offset_x = offset_x;
  emitter->offset_y = offset_y;
}

void emitter_follow_body(Emitter* emitter, Body* body, double offset_x, double offset_y) {
  emitter->follow_sprite = nullptr;
  emitter->follow_body = body;
  emitter->offset_x = offset_x;
  emitter->offset_y = offset_y;
}

uint32_t emitter_burst(Emitter* emitter, uint32_t count) {
  if (emitter->paused) return 0;
  follow(emitter);
  double ox = 0, oy = 0;
  origin(emitter, &ox, &oy);
  return emit(emitter, count, ox, oy);
}

uint32_t emitter_count(const Emitter* emitter) { return emitter->count; }
void emitter_clear(Emitter* emitter) { emitter->count = 0; }

// ---- the engine's side ------------------------------------------------------------------

void vorlath::particles_advance(double seconds) {
  for (Emitter* e : live) advance(e, seconds);
}

uint64_t vorlath::particles_emitter_count(void) { return live.size(); }

uint64_t vorlath::particles_hash(uint64_t hash) {
  for (const Emitter* e : live) {
    double sums[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < e->count; ++i) {
      sums[0] += e->px[i];
      sums[1] += e->py[i];
      sums[2] += e->vx[i];
      sums[3] += e->vy[i];
    }
    const uint64_t state[2] = {e->count, e->random};
    hash = replay_hash_bytes(hash, state, sizeof state);
    hash = replay_hash_bytes(hash, sums, sizeof sums);
  }
  return hash;
}

void vorlath::particles_begin_pass(void) {
  pass_order.assign(live.begin(), live.end());
  // Back layer first, creation order within a layer; a plain sort needs no memory of its own.
  std::sort(pass_order.begin(), pass_order.end(), [](const Emitter* a, const Emitter* b) {
    if (a->settings.layer != b->settings.layer) return a->settings.layer > b->settings.layer;
    return a->made < b->made;
  });
  pass_next = 0;
  update_next_layer();
}

void vorlath::particles_draw_behind(int layer) {
  while (pass_next < pass_order.size() &&
         static_cast<int>(pass_order[pass_next]->settings.layer) > layer) {
    draw(pass_order[pass_next++]);
  }
  update_next_layer();
}

void vorlath::particles_draw_emitter(Emitter* emitter) {
  if (emitter) draw(emitter);
}

void vorlath::particles_set_fast(bool fast) { fast_drawing = fast; }

bool vorlath::particle_view(const Emitter* e, uint32_t i, ParticleView* out) {
  if (i >= e->count) return false;
  *out = ParticleView{e->px[i], e->py[i], e->vx[i], e->vy[i], e->age[i] * e->inv_life[i],
                      e->angle[i]};
  return true;
}

// An emitter no longer following stays where it last was, its offset included.
void vorlath::emitters_forget_sprite(const Sprite* sprite) {
  for (Emitter* e : live)
    if (e->follow_sprite == sprite) stay(e);
}

void vorlath::emitters_forget_body(const Body* body) {
  for (Emitter* e : live)
    if (e->follow_body == body) stay(e);
}

void vorlath::emitters_forget_sheet(const Sheet* sheet) {
  for (Emitter* e : live) {
    if (e->settings.sheet != sheet) continue;
    // The picture stays: the emitter keeps the texture itself, and shows all of it.
    e->settings.sheet = nullptr;
    e->settings.texture = e->kept;
  }
}

void vorlath::emitters_destroy_all(void) {
  while (!live.empty()) emitter_destroy(live.back());
  std::vector<Emitter*>().swap(live);
  std::vector<Emitter*>().swap(pass_order);
  pass_next = 0;
  particles_next_layer = -1;
  std::vector<SDL_Vertex>().swap(vertices);
  std::vector<int>().swap(indices);
}
