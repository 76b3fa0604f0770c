// Drawing tile maps in the render pass: each map at its sprite layer, its layers in the
// map's order, only the cells in view, in world coordinates through the camera (each
// layer moved by its offset and its parallax). On SDL's OpenGL renderers each layer's
// tiles of one tileset go out as one SDL_RenderGeometry call whose quads repeat what the
// renderer makes of one copy per tile (the same whole-pixel corners, mirrored and turned
// the same way, the same triangles), so the pixels are those of the plain path, which
// copies every tile on its own with SDL_RenderCopyEx and is used on other renderers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/draw_support.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/tilemap_internal.h"
#include "engine/scene/texture.h"

int vorlath::tilemaps_next_layer = -1;

namespace {

bool fast_drawing = true;
uint64_t last_geometry_calls = 0, last_copies = 0;
std::vector<Tilemap*> pass_order;
size_t pass_next = 0;

void update_next_layer() {
  tilemaps_next_layer = pass_next < pass_order.size() ? pass_order[pass_next]->draw_layer : -1;
}

// SDL's OpenGL renderers: there a quad of geometry covers exactly the pixels of a copy.
bool renderer_draws_geometry_as_copies(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  return SDL_strcmp(info.name, "opengl") == 0 || SDL_strcmp(info.name, "opengles2") == 0;
}

// A layer's settings with its groups' applied: shown only when every group is, opacity
// and tint multiplied, offsets added, parallax factors multiplied.
struct Effective {
  bool visible;
  double opacity, offset_x, offset_y, parallax_x, parallax_y;
  double r, g, b, a;  // the tint, 0..1
};

Effective effective(const Tilemap* m, uint32_t layer) {
  Effective e{true, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  for (int32_t i = static_cast<int32_t>(layer); i >= 0; i = m->data.layers[i].view.parent) {
    const TilemapLayer& v = m->data.layers[i].view;
    e.visible = e.visible && v.visible;
    e.opacity *= v.opacity;
    e.offset_x += v.offset_x;
    e.offset_y += v.offset_y;
    e.parallax_x *= v.parallax_x;
    e.parallax_y *= v.parallax_y;
    e.r *= v.tint.r / 255.0;
    e.g *= v.tint.g / 255.0;
    e.b *= v.tint.b / 255.0;
    e.a *= v.tint.a / 255.0;
  }
  return e;
}

Colour modulation(const Effective& e) {
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return Colour{byte(e.r), byte(e.g), byte(e.b), byte(e.a * e.opacity)};
}

// How a layer's map pixels land on frame pixels: pixel = origin + map pixel × scale.
struct Placement {
  double origin_x, origin_y, scale_x, scale_y;
};

bool placement_of(const Tilemap* m, const Effective& e, Placement* out) {
  const double vw = engine.view_w, vh = engine.view_h;
  if (!(vw > 0) || !(vh > 0)) return false;
  const double fw = engine.frame_w, fh = engine.frame_h;
  const double cx = engine.camera_centre_x, cy = engine.camera_centre_y;
  const double u = m->world_per_pixel;
  // The parallax origin is the map point that stays put for every factor.
  double px = 0, py = 0;
  tilemap_map_to_world(m, m->data.parallax_origin_x, m->data.parallax_origin_y, &px, &py);
  const double shift_x = (1 - e.parallax_x) * (cx - px), shift_y = (1 - e.parallax_y) * (cy - py);
  const double left = m->left + shift_x + e.offset_x * u, top = m->top + shift_y - e.offset_y * u;
  out->scale_x = u * fw / vw;
  out->scale_y = u * fh / vh;
  out->origin_x = (left - cx) * fw / vw + fw * 0.5;
  out->origin_y = (cy - top) * fh / vh + fh * 0.5;
  return std::isfinite(out->origin_x) && std::isfinite(out->origin_y) && out->scale_x > 0 &&
         out->scale_y > 0 && std::isfinite(out->scale_x) && std::isfinite(out->scale_y);
}

// The whole-pixel rectangle of the map pixels [x0, x1) × [y0, y1); false when it cannot
// be drawn. Neighbouring tiles share their rounded edges, so no seam opens between them.
bool pixel_rect(const Placement& p, double x0, double y0, double x1, double y1, SDL_Rect* out) {
  const double l = p.origin_x + x0 * p.scale_x, r = p.origin_x + x1 * p.scale_x;
  const double t = p.origin_y + y0 * p.scale_y, b = p.origin_y + y1 * p.scale_y;
  if (!drawable(l) || !drawable(r) || !drawable(t) || !drawable(b)) return false;
  const int32_t li = round_px(l), ri = round_px(r), ti = round_px(t), bi = round_px(b);
  *out = SDL_Rect{li, ti, ri - li, bi - ti};
  return out->w > 0 && out->h > 0;
}

// A tile as both paths draw it: where, which part of its tileset's picture, how turned.
struct TileDraw {
  SDL_Rect onto;        // the rectangle before turning
  SDL_Rect part;        // texels
  bool turned;          // a quarter turn clockwise (the diagonal flip)
  SDL_RendererFlip flip;  // SDL's mirroring, done before the turn
};

// Tiled's flips as SDL's: the diagonal flip is a quarter turn clockwise of the picture
// mirrored top to bottom; a horizontal flip after it undoes that mirroring, a vertical one
// mirrors left to right.
void flips_of(uint32_t cell, TileDraw* d) {
  const bool h = cell & TILEMAP_FLIP_HORIZONTAL, v = cell & TILEMAP_FLIP_VERTICAL;
  d->turned = cell & TILEMAP_FLIP_DIAGONAL;
  int f = 0;
  if (d->turned) {
    if (!h) f |= SDL_FLIP_VERTICAL;
    if (v) f |= SDL_FLIP_HORIZONTAL;
  } else {
    if (h) f |= SDL_FLIP_HORIZONTAL;
    if (v) f |= SDL_FLIP_VERTICAL;
  }
  d->flip = static_cast<SDL_RendererFlip>(f);
}

// A quarter turn of a rectangle that is not square: turned about its middle, the rectangle
// before the turn has the other proportions.
void turn_rect(TileDraw* d) {
  if (!d->turned || d->onto.w == d->onto.h) return;
  const int cx2 = 2 * d->onto.x + d->onto.w, cy2 = 2 * d->onto.y + d->onto.h;
  d->onto = SDL_Rect{(cx2 - d->onto.h) / 2, (cy2 - d->onto.w) / 2, d->onto.h, d->onto.w};
}

// The texel rectangle of a tileset's tile.
SDL_Rect part_of(const TilemapTilesetData& ts, uint32_t local) {
  const uint32_t col = local % ts.columns, row = local / ts.columns;
  return SDL_Rect{static_cast<int>(ts.margin + col * (ts.tile_w + ts.spacing)),
                  static_cast<int>(ts.margin + row * (ts.tile_h + ts.spacing)),
                  static_cast<int>(ts.tile_w), static_cast<int>(ts.tile_h)};
}

// The four corners SDL's OpenGL renderer gives a copy of `d`, in its strip order, with
// their texture coordinates: a mirrored copy keeps its texture coordinates and swaps the
// corners they go to; a turned one is turned about the rectangle's middle.
void quad_of(const TileDraw& d, float tw, float th, Colour c, SDL_Vertex out[4]) {
  const float u0 = static_cast<float>(d.part.x) / tw, u1 = static_cast<float>(d.part.x + d.part.w) / tw;
  const float v0 = static_cast<float>(d.part.y) / th, v1 = static_cast<float>(d.part.y + d.part.h) / th;
  const SDL_Color colour{c.r, c.g, c.b, c.a};
  const float w = static_cast<float>(d.onto.w), h = static_cast<float>(d.onto.h);
  if (!d.turned) {
    const float left = static_cast<float>(d.onto.x), top = static_cast<float>(d.onto.y);
    const float x0 = d.flip & SDL_FLIP_HORIZONTAL ? left + w : left;
    const float x1 = d.flip & SDL_FLIP_HORIZONTAL ? left : left + w;
    const float y0 = d.flip & SDL_FLIP_VERTICAL ? top + h : top;
    const float y1 = d.flip & SDL_FLIP_VERTICAL ? top : top + h;
    out[0] = SDL_Vertex{{x0, y0}, colour, {u0, v0}};
    out[1] = SDL_Vertex{{x1, y0}, colour, {u1, v0}};
    out[2] = SDL_Vertex{{x0, y1}, colour, {u0, v1}};
    out[3] = SDL_Vertex{{x1, y1}, colour, {u1, v1}};
    return;
  }
  const float cx = w / 2, cy = h / 2;
  const float min_x = d.flip & SDL_FLIP_HORIZONTAL ? w - cx : -cx;
  const float max_x = d.flip & SDL_FLIP_HORIZONTAL ? -cx : w - cx;
  const float min_y = d.flip & SDL_FLIP_VERTICAL ? h - cy : -cy;
  const float max_y = d.flip & SDL_FLIP_VERTICAL ? -cy : h - cy;
  const float ox = static_cast<float>(d.onto.x) + cx, oy = static_cast<float>(d.onto.y) + cy;
  // A quarter turn clockwise on the screen: (x, y) goes to (-y, x).
  auto turn = [&](float x, float y, float u, float v) {
    return SDL_Vertex{{ox - y, oy + x}, colour, {u, v}};
  };
  out[0] = turn(min_x, min_y, u0, v0);
  out[1] = turn(max_x, min_y, u1, v0);
  out[2] = turn(min_x, max_y, u0, v1);
  out[3] = turn(max_x, max_y, u1, v1);
}

void copy_tile(SDL_Texture* handle, const TileDraw& d) {
  if (d.turned) {
    SDL_RenderCopyEx(engine.renderer, handle, &d.part, &d.onto, 90.0, nullptr, d.flip);
  } else if (d.flip != SDL_FLIP_NONE) {
    SDL_RenderCopyEx(engine.renderer, handle, &d.part, &d.onto, 0.0, nullptr, d.flip);
  } else {
    SDL_RenderCopy(engine.renderer, handle, &d.part, &d.onto);
  }
  ++last_copies;
}

// Working memory of the fast path, kept between draws only to reuse it: per tileset the
// quads gathered (their vertices, of which `used` are filled) and the shared indices.
struct Bucket {
  std::vector<SDL_Vertex> vertices;
  size_t used = 0;
};
std::vector<Bucket> buckets;
std::vector<int> indices;  // two triangles per quad, grown as needed and never changed
std::vector<int32_t> column_edges, row_edges;  // the whole-pixel edges of the cells in view

// Room for one more quad in a bucket; its four vertices.
SDL_Vertex* next_quad(Bucket& b) {
  if (b.used + 4 > b.vertices.size()) b.vertices.resize(std::max<size_t>(b.vertices.size() * 2, 4096));
  SDL_Vertex* v = b.vertices.data() + b.used;
  b.used += 4;
  return v;
}

void flush_bucket(const Tilemap* m, size_t tileset) {
  Bucket& b = buckets[tileset];
  if (b.used == 0) return;
  const size_t quads = b.used / 4;
  quad_indices_grow(indices, quads);
  SDL_RenderGeometry(engine.renderer, m->tileset_textures[tileset]->handle, b.vertices.data(),
                     static_cast<int>(b.used), indices.data(), static_cast<int>(quads * 6));
  ++last_geometry_calls;
  b.used = 0;
}

// The cells of a layer in view, columns c0..c1 and rows r0..r1 (ends excluded).
struct CellRange {
  uint32_t c0, c1, r0, r1;
};

void draw_tile_layer(const Tilemap* m, const TilemapLayerData& l, const Placement& p, Colour mod,
                     bool fast) {
  const TilemapInfo& info = m->data.info;
  const double tw = info.tile_width, th = info.tile_height;
  // Tiles larger than the grid, or moved by their tileset's offset, reach into neighbouring
  // cells: the cells looked at reach that far beyond the view.
  uint32_t reach_x = 1, reach_y = 1;
  bool overlap = false;
  for (const TilemapTilesetData& ts : m->data.tilesets) {
    reach_x = std::max<uint32_t>(reach_x, 1 + (ts.tile_w + std::abs(ts.offset_x)) / info.tile_width);
    reach_y = std::max<uint32_t>(reach_y, 1 + (ts.tile_h + std::abs(ts.offset_y)) / info.tile_height);
    overlap = overlap || ts.tile_w != info.tile_width || ts.tile_h != info.tile_height ||
              ts.offset_x != 0 || ts.offset_y != 0;
  }
  const double fw = engine.frame_w, fh = engine.frame_h;
  const double first_col = std::floor((0 - p.origin_x) / p.scale_x / tw) - reach_x;
  const double last_col = std::ceil((fw - p.origin_x) / p.scale_x / tw) + reach_x;
  const double first_row = std::floor((0 - p.origin_y) / p.scale_y / th) - reach_y;
  const double last_row = std::ceil((fh - p.origin_y) / p.scale_y / th) + reach_y;
  if (!(last_col >= 0) || !(last_row >= 0) || !(first_col < l.view.width) || !(first_row < l.view.height))
    return;
  CellRange range;
  range.c0 = first_col < 0 ? 0 : static_cast<uint32_t>(first_col);
  range.r0 = first_row < 0 ? 0 : static_cast<uint32_t>(first_row);
  range.c1 = static_cast<uint32_t>(std::min<double>(last_col + 1, l.view.width));
  range.r1 = static_cast<uint32_t>(std::min<double>(last_row + 1, l.view.height));

  const size_t tileset_count = m->data.tilesets.size();
  for (size_t i = 0; i < tileset_count; ++i) tint_texture(m->tileset_textures[i]->handle, mod);
  if (fast && buckets.size() < tileset_count) buckets.resize(tileset_count);

  // Tiles of the grid's size: every cell's edges are worked out once per column and row.
  if (fast && !overlap) {
    column_edges.resize(range.c1 - range.c0 + 1);
    row_edges.resize(range.r1 - range.r0 + 1);
    for (uint32_t c = range.c0; c <= range.c1; ++c) {
      const double x = p.origin_x + c * tw * p.scale_x;
      if (!drawable(x)) return;
      column_edges[c - range.c0] = round_px(x);
    }
    for (uint32_t r = range.r0; r <= range.r1; ++r) {
      const double y = p.origin_y + r * th * p.scale_y;
      if (!drawable(y)) return;
      row_edges[r - range.r0] = round_px(y);
    }
    const SDL_Color colour{mod.r, mod.g, mod.b, mod.a};
    for (uint32_t row = range.r0; row < range.r1; ++row) {
      const uint32_t* cells = l.cells.data() + static_cast<size_t>(row) * l.view.width;
      const float top = static_cast<float>(row_edges[row - range.r0]);
      const float bottom = static_cast<float>(row_edges[row - range.r0 + 1]);
      if (!(bottom > top)) continue;
      for (uint32_t col = range.c0; col < range.c1; ++col) {
        const uint32_t cell = cells[col];
        uint32_t gid = cell & TILEMAP_GID_MASK;
        if (gid == 0) continue;
        gid = m->gid_shown[gid];
        const uint16_t tileset = m->gid_tileset[gid];
        if (!m->tileset_textures[tileset]->handle) continue;
        const int32_t left_px = column_edges[col - range.c0], right_px = column_edges[col - range.c0 + 1];
        if (right_px <= left_px) continue;
        const float* uv = &m->gid_uv[static_cast<size_t>(gid) * 4];
        SDL_Vertex* v = next_quad(buckets[tileset]);
        if ((cell & (TILEMAP_FLIP_HORIZONTAL | TILEMAP_FLIP_VERTICAL | TILEMAP_FLIP_DIAGONAL)) == 0) {
          const float left = static_cast<float>(left_px), right = static_cast<float>(right_px);
          v[0] = SDL_Vertex{{left, top}, colour, {uv[0], uv[1]}};
          v[1] = SDL_Vertex{{right, top}, colour, {uv[2], uv[1]}};
          v[2] = SDL_Vertex{{left, bottom}, colour, {uv[0], uv[3]}};
          v[3] = SDL_Vertex{{right, bottom}, colour, {uv[2], uv[3]}};
          continue;
        }
        TileDraw d;
        const TilemapTilesetData& ts = m->data.tilesets[tileset];
        d.part = part_of(ts, gid - ts.first_gid);
        d.onto = SDL_Rect{left_px, static_cast<int>(top), right_px - left_px, static_cast<int>(bottom - top)};
        flips_of(cell, &d);
        turn_rect(&d);
        quad_of(d, m->texture_w[tileset], m->texture_h[tileset], mod, v);
      }
    }
    for (size_t i = 0; i < tileset_count; ++i) flush_bucket(m, i);
    return;
  }

  size_t running = tileset_count;  // overlapping tiles: the tileset of the quads gathered
  for (uint32_t row = range.r0; row < range.r1; ++row) {
    const uint32_t* cells = l.cells.data() + static_cast<size_t>(row) * l.view.width;
    for (uint32_t col = range.c0; col < range.c1; ++col) {
      const uint32_t cell = cells[col];
      uint32_t gid = cell & TILEMAP_GID_MASK;
      if (gid == 0) continue;
      gid = m->gid_shown[gid];
      const uint16_t tileset = m->gid_tileset[gid];
      const TilemapTilesetData& ts = m->data.tilesets[tileset];
      SDL_Texture* handle = m->tileset_textures[tileset]->handle;
      if (!handle) continue;
      TileDraw d;
      d.part = part_of(ts, gid - ts.first_gid);
      // The picture stands on the cell's bottom-left corner, moved by the tileset's offset.
      const double x0 = col * tw + ts.offset_x, y1 = (row + 1) * th + ts.offset_y;
      if (!pixel_rect(p, x0, y1 - ts.tile_h, x0 + ts.tile_w, y1, &d.onto)) continue;
      flips_of(cell, &d);
      turn_rect(&d);
      if (!fast) {
        copy_tile(handle, d);
        continue;
      }
      if (running != tileset) {
        // Overlapping tiles keep the plain path's order: one call per run of a tileset.
        if (running < tileset_count) flush_bucket(m, running);
        running = tileset;
      }
      quad_of(d, m->texture_w[tileset], m->texture_h[tileset], mod, next_quad(buckets[tileset]));
    }
  }
  if (fast)
    for (size_t i = 0; i < tileset_count; ++i) flush_bucket(m, i);
}

void draw_image_layer(Tilemap* m, uint32_t index, const Placement& p, Colour mod) {
  Texture* t = m->layer_textures[index];
  if (!t || !t->handle) return;
  int32_t w = 0, h = 0;
  texture_get_size(t, &w, &h);
  SDL_Rect onto;
  if (!pixel_rect(p, 0, 0, w, h, &onto)) return;
  tint_texture(t->handle, mod);
  SDL_RenderCopy(engine.renderer, t->handle, nullptr, &onto);
  ++last_copies;
}

}  // namespace

void vorlath::tilemap_draw(Tilemap* m) {
  last_geometry_calls = last_copies = 0;
  if (!m || !m->visible || !engine.renderer) return;
  const bool fast = fast_drawing && renderer_draws_geometry_as_copies(engine.renderer);
  for (uint32_t i = 0; i < m->data.layers.size(); ++i) {
    const TilemapLayerData& l = m->data.layers[i];
    if (l.view.kind != TILEMAP_TILE_LAYER && l.view.kind != TILEMAP_IMAGE_LAYER) continue;
    const Effective e = effective(m, i);
    if (!e.visible || e.opacity <= 0) continue;
    Placement p;
    if (!placement_of(m, e, &p)) return;
    const Colour mod = modulation(e);
    if (l.view.kind == TILEMAP_TILE_LAYER) {
      draw_tile_layer(m, l, p, mod, fast);
    } else {
      draw_image_layer(m, i, p, mod);
    }
  }
}

void vorlath::tilemaps_begin_pass(void) {
  pass_order.clear();
  for (Tilemap* m : tilemaps_live())
    if (m->visible) pass_order.push_back(m);
  // Back layer first, load order within a layer.
  std::stable_sort(pass_order.begin(), pass_order.end(),
                   [](const Tilemap* a, const Tilemap* b) { return a->draw_layer > b->draw_layer; });
  pass_next = 0;
  update_next_layer();
}

void vorlath::tilemaps_draw_layer(int layer) {
  while (pass_next < pass_order.size() && pass_order[pass_next]->draw_layer == layer)
    tilemap_draw(pass_order[pass_next++]);
  update_next_layer();
}

void vorlath::tilemaps_set_fast(bool fast) { fast_drawing = fast; }

void vorlath::tilemap_last_draw_calls(uint64_t* geometry_calls, uint64_t* copies) {
  if (geometry_calls) *geometry_calls = last_geometry_calls;
  if (copies) *copies = last_copies;
}
