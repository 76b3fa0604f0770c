// The particles' operations that only the engine calls: the frame step's advance, the
// render pass's drawing by layer, the replay checksum's summary, forgetting what is
// destroyed, and the plain drawing path kept beside the fast one for tests and the
// benchmark. Engine and test code only: games use engine/scene/particles.h.
#pragma once
#include <cstdint>

struct Body;
struct Emitter;
struct Sheet;
struct Sprite;

namespace vorlath {

// Moves every emitter on by a frame step of `seconds`: followed places, the live
// particles' motion and deaths, then new particles at the rate.
void particles_advance(double seconds);
// How many emitters exist.
uint64_t particles_emitter_count(void);
// Folds a summary of every emitter's live particles (count, generator, places and
// speeds summed) into a replay hash, in creation order.
uint64_t particles_hash(uint64_t hash);

// The layer of the next emitter a pass of phase 12 has still to draw, or -1 when none
// is left; the sprite pass draws the emitters behind a sprite before it.
extern int particles_next_layer;
// Starts a pass of phase 12: every emitter waits to be drawn, back layer first.
void particles_begin_pass(void);
// Draws the waiting emitters of layers behind `layer` (all of them for -1).
void particles_draw_behind(int layer);
// Draws one emitter now, by the fast path or the plain one.
void particles_draw_emitter(Emitter* emitter);
// Whether emitters are drawn by one geometry call each (the default) or by the plain
// reference: one copy of the picture per particle.
void particles_set_fast(bool fast);

// One live particle as the emitter holds it, for tests: place and speed in the space's
// lengths, the fraction of its life gone, its turn in degrees.
struct ParticleView {
  double x, y, vx, vy, life_gone, angle;
};
// The particle at `index` (oldest first); false past the live ones.
bool particle_view(const Emitter* emitter, uint32_t index, ParticleView* out);

// Emitters let go of a sprite, a body or a sheet that is being destroyed.
void emitters_forget_sprite(const Sprite* sprite);
void emitters_forget_body(const Body* body);
void emitters_forget_sheet(const Sheet* sheet);
// Destroys every emitter (shutdown).
void emitters_destroy_all(void);

}  // namespace vorlath

using namespace vorlath;
