// Textures from image files, text in the engine font and raw pixels; the two caches
// (by path, by text and colour) and the re-creation of every handle on a new renderer.
//
// The caches are indexes kept in step with the texture list: every image and text
// texture made here is entered on creation and erased by texture_destroy. A cache hit
// only ever happens before a texture with the same key could be made, so each key has
// at most one record, which is also the first match a walk of the list would find.
// The index keys point into the records' own lookup_key strings.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>

#include "engine/base/memory.h"
#include "engine/base/strings.h"
#include "engine/core/asset_file.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/scene_internal.h"
#include "engine/scene/texture.h"

namespace {

constexpr const char* kNearest = "0";  // images and pixels: nearest pixel
constexpr const char* kBest = "2";     // text: best filtering

struct TextKey {
  std::string_view text;
  uint32_t colour;
  friend bool operator==(const TextKey&, const TextKey&) = default;
};

struct TextKeyHash {
  size_t operator()(const TextKey& key) const {
    size_t h = std::hash<std::string_view>{}(key.text);
    return h ^ (static_cast<size_t>(key.colour) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  }
};

// Image textures by path, text textures by text and colour. Main thread only.
std::unordered_map<std::string_view, Texture*> image_index;
std::unordered_map<TextKey, Texture*, TextKeyHash> text_index;

void set_sampling(const char* quality) { SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, quality); }

Texture* new_record() { return new (mem_alloc(sizeof(Texture))) Texture{}; }

SDL_Texture* handle_from_surface(SDL_Surface* surface, const char* quality) {
  set_sampling(quality);
  SDL_Texture* handle = SDL_CreateTextureFromSurface(engine.renderer, surface);
  if (handle) SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
  return handle;
}

// Whether a text holds a right-to-left letter or a direction mark: such a text is put in
// display order and shaped (Arabic letters join) instead of drawn in its stored order.
bool needs_bidi(const char* text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t size = 0;
  bool ascii = true;
  for (; bytes[size]; ++size) ascii = ascii && bytes[size] < 0x80;
  if (ascii) return false;  // every English text stops here
  for (char32_t c : vorlath::utf8_decode(text, size)) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069) || (c >= 0x10800 && c <= 0x10FFF) ||
        (c >= 0x1E800 && c <= 0x1EFFF))
      return true;
  }
  return false;
}

// A right-to-left text in the engine font, laid out in display order as laid-out text is
// (texture_from_layout with the default layout gives the same picture): each shaped run is
// rendered by SDL_ttf and its coverage taken straight into the picture, in the colour.
SDL_Surface* render_bidi_text(const char* text, Colour colour) {
  Font font;  // the engine's font, lent for the layout
  font.ttf = engine.font;
  const vorlath::LaidText laid = vorlath::text_lay_out(&font, text, strlen(text), TextLayout{});
  font.ttf = nullptr;
  const int64_t height = laid.lines.empty() ? 0
      : static_cast<int64_t>(laid.lines.size() - 1) * laid.line_step + laid.line_height;
  SDL_Surface* picture = nullptr;
  if (laid.widest > 0 && height > 0 && laid.widest <= vorlath::kMaxTextPictureSide &&
      height <= vorlath::kMaxTextPictureSide)
    picture = SDL_CreateRGBSurfaceWithFormat(0, laid.widest, static_cast<int>(height), 32,
                                             SDL_PIXELFORMAT_RGBA32);
  if (picture) {
    // Clear, in the text's colour as SDL_ttf leaves it.
    const uint32_t clear = SDL_MapRGBA(picture->format, colour.r, colour.g, colour.b, 0);
    SDL_FillRect(picture, nullptr, clear);
    for (size_t i = 0; i < laid.lines.size(); ++i) {
      const vorlath::TextLine& line = laid.lines[i];
      int x = line.rtl_paragraph ? laid.widest - line.width : 0;
      const int top = static_cast<int>(i) * laid.line_step;
      for (const vorlath::TextRun& run : line.runs) {
        TTF_SetFontDirection(engine.font, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(engine.font, run.script);
        SDL_Surface* glyphs =
            TTF_RenderUTF8_Blended(engine.font, run.utf8.c_str(), SDL_Color{255, 255, 255, 255});
        if (glyphs) {
          for (int row = 0; row < glyphs->h && top + row < picture->h; ++row) {
            const auto* src = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(glyphs->pixels) +
                static_cast<ptrdiff_t>(row) * glyphs->pitch);
            uint8_t* dst = static_cast<uint8_t*>(picture->pixels) +
                           static_cast<ptrdiff_t>(top + row) * picture->pitch;
            for (int col = 0; col < glyphs->w; ++col) {
              const int px = x + col;
              if (px < 0 || px >= picture->w) continue;
              // Blended text is ARGB8888: the coverage is the top byte.
              const uint8_t coverage = static_cast<uint8_t>(src[col] >> 24);
              uint8_t* out = dst + static_cast<ptrdiff_t>(px) * 4;
              if (coverage <= out[3]) continue;
              out[0] = colour.r;
              out[1] = colour.g;
              out[2] = colour.b;
              out[3] = coverage;
            }
          }
          SDL_FreeSurface(glyphs);
        }
        x += run.width;
      }
    }
  }
  // Every other text of the engine font is shaped as SDL_ttf shapes it by itself: left to
  // right, the script left to the shaper.
  TTF_SetFontDirection(engine.font, TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(engine.font, "Zzzz");
  return picture;
}

SDL_Surface* render_text(const char* text, Colour colour) {
  if (!engine.font) return nullptr;
  if (needs_bidi(text)) return render_bidi_text(text, colour);
  return TTF_RenderUTF8_Blended(engine.font, text, SDL_Color{colour.r, colour.g, colour.b, colour.a});
}

// The handle of a text texture: rendered, uploaded, and the surface dropped at once,
// so a text texture holds no pixels of its own (the countdown makes one every frame).
SDL_Texture* handle_from_text(const Texture* texture) {
  SDL_Surface* surface = render_text(texture->lookup_key, texture->colour);
  if (!surface) return nullptr;
  SDL_Texture* handle = handle_from_surface(surface, kBest);
  SDL_FreeSurface(surface);
  return handle;
}

// The layouts of a pixel texture's buffer, kept in its is_text.
constexpr uint8_t kRgbBytes = 0;    // R, G, B bytes
constexpr uint8_t kRgbaValues = 1;  // 32-bit 0xRRGGBBAA values in the machine's byte order
constexpr uint8_t kRgbaBytes = 2;   // R, G, B, A bytes
constexpr uint8_t kTextRgbaBytes = 3;  // R, G, B, A bytes of laid-out text: best filtering

uint32_t pixel_format(uint8_t layout) {
  switch (layout) {
    case kRgbBytes: return SDL_PIXELFORMAT_RGB24;
    case kRgbaBytes:
    case kTextRgbaBytes: return SDL_PIXELFORMAT_RGBA32;
    default: return SDL_PIXELFORMAT_RGBA8888;
  }
}
int bytes_per_pixel(uint8_t layout) { return layout == kRgbBytes ? 3 : 4; }

// A static texture of the given size holding the pixels; none when SDL refuses.
SDL_Texture* handle_from_pixels(int width, int height, const void* pixels, uint8_t layout) {
  set_sampling(layout == kTextRgbaBytes ? kBest : kNearest);
  SDL_Texture* handle = SDL_CreateTexture(engine.renderer, pixel_format(layout),
                                          SDL_TEXTUREACCESS_STATIC, width, height);
  if (!handle) return nullptr;
  SDL_UpdateTexture(handle, nullptr, pixels, bytes_per_pixel(layout) * width);
  SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
  return handle;
}

void unindex(Texture* texture) {
  if (texture_is_pixels(texture) || !texture->lookup_key) return;
  if (texture->is_text) {
    auto found = text_index.find(TextKey{texture->lookup_key, colour_value(texture->colour)});
    if (found != text_index.end() && found->second == texture) text_index.erase(found);
  } else {
    auto found = image_index.find(std::string_view(texture->lookup_key));
    if (found != image_index.end() && found->second == texture) image_index.erase(found);
  }
}

}  // namespace

Texture* texture_from_image(const char* path) {
  if (!path) return nullptr;
  if (auto found = image_index.find(std::string_view(path)); found != image_index.end())
    return found->second;

  SDL_Surface* surface = asset_load_image(path);
  if (!surface) return nullptr;
  Texture* texture = new_record();
  texture->source = surface;
  texture->lookup_key = string_dup(path);
  texture->is_text = 0;
  texture->handle = handle_from_surface(surface, kNearest);
  texture->aspect_ratio = static_cast<double>(surface->w) / static_cast<double>(surface->h);
  ptrlist_append(&engine.textures, texture);
  image_index.emplace(std::string_view(texture->lookup_key), texture);
  return texture;
}

Texture* texture_from_text(const char* text, uint32_t colour) {
  if (!text || !*text) return nullptr;
  if (auto found = text_index.find(TextKey{text, colour}); found != text_index.end())
    return found->second;

  Colour wanted = colour_from_value(colour);
  SDL_Surface* surface = render_text(text, wanted);
  if (!surface) return nullptr;
  Texture* texture = new_record();
  texture->lookup_key = string_dup(text);
  texture->handle = handle_from_surface(surface, kBest);
  texture->is_text = 1;
  texture->colour = wanted;
  texture->aspect_ratio = static_cast<double>(surface->w) / static_cast<double>(surface->h);
  SDL_FreeSurface(surface);
  ptrlist_append(&engine.textures, texture);
  text_index.emplace(TextKey{texture->lookup_key, colour}, texture);
  return texture;
}

namespace {

// A pixel texture of the given layout (kRgbBytes, kRgbaValues or kRgbaBytes).
Texture* pixel_texture(uint64_t width, uint64_t height, const void* pixels, uint8_t layout) {
  // SDL takes sizes as int and cannot make an empty texture; the byte count must not wrap.
  if (!pixels || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return nullptr;
  const uint64_t bpp = static_cast<uint64_t>(bytes_per_pixel(layout));
  if (width > UINT64_MAX / bpp / height) return nullptr;
  const uint64_t bytes = width * height * bpp;

  // The texture is made before the copy so that a size SDL refuses allocates nothing.
  SDL_Texture* handle = handle_from_pixels(static_cast<int>(width), static_cast<int>(height),
                                           pixels, layout);
  if (!handle) return nullptr;
  void* copy = mem_realloc(nullptr, bytes);
  memcpy(copy, pixels, bytes);

  Texture* texture = new_record();
  texture->handle = handle;
  texture->is_text = layout;
  texture->source = copy;
  texture->aspect_ratio = static_cast<double>(width) / static_cast<double>(height);
  texture->pixel_size = new (mem_alloc(sizeof(PixelSize))) PixelSize{width, height};
  ptrlist_append(&engine.textures, texture);
  return texture;
}

}  // namespace

Texture* texture_from_pixels(uint64_t width, uint64_t height, const void* pixels,
                             uint8_t has_alpha) {
  return pixel_texture(width, height, pixels, has_alpha ? kRgbaValues : kRgbBytes);
}

Texture* texture_from_rgba_bytes(uint64_t width, uint64_t height, const void* bytes) {
  return pixel_texture(width, height, bytes, kRgbaBytes);
}

Texture* vorlath::texture_from_text_pixels(uint64_t width, uint64_t height, const void* bytes) {
  return pixel_texture(width, height, bytes, kTextRgbaBytes);
}

void vorlath::texture_update_pixels(Texture* texture, int x, int y, int w, int h,
                                    const void* bytes, int pitch) {
  if (!texture || !texture_is_pixels(texture) || bytes_per_pixel(texture->is_text) != 4) return;
  const int64_t tw = static_cast<int64_t>(texture->pixel_size->width);
  const int64_t th = static_cast<int64_t>(texture->pixel_size->height);
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + int64_t{w} > tw || y + int64_t{h} > th) return;
  auto* copy = static_cast<uint8_t*>(texture->source);
  const auto* from = static_cast<const uint8_t*>(bytes);
  for (int row = 0; row < h; ++row)
    memcpy(copy + ((y + row) * tw + x) * 4, from + static_cast<ptrdiff_t>(row) * pitch,
           static_cast<size_t>(w) * 4);
  if (texture->handle) {
    const SDL_Rect rect{x, y, w, h};
    SDL_UpdateTexture(texture->handle, &rect, bytes, pitch);
  }
}

void vorlath::texture_replace_pixels(Texture* texture, uint64_t width, uint64_t height,
                                     const void* bytes) {
  if (!texture || !texture_is_pixels(texture) || texture->is_text != kTextRgbaBytes) return;
  if (!bytes || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX ||
      width > UINT64_MAX / 4 / height)
    return;
  SDL_Texture* handle = handle_from_pixels(static_cast<int>(width), static_cast<int>(height),
                                           bytes, kTextRgbaBytes);
  if (!handle) return;
  const uint64_t size = width * height * 4;
  void* copy = mem_realloc(nullptr, size);
  memcpy(copy, bytes, size);
  if (texture->handle) SDL_DestroyTexture(texture->handle);
  free(texture->source);
  texture->handle = handle;
  texture->source = copy;
  *texture->pixel_size = PixelSize{width, height};
  texture->aspect_ratio = static_cast<double>(width) / static_cast<double>(height);
}

void vorlath::texture_destroy(Texture* texture) {
  if (!texture) return;
  if (texture_is_pixels(texture) && texture->is_text == kTextRgbaBytes)
    text_layout_forget(texture);
  unindex(texture);
  ptrlist_remove(&engine.textures, texture);
  if (texture->handle) SDL_DestroyTexture(texture->handle);
  if (texture_is_pixels(texture)) {
    free(texture->source);
    free(texture->pixel_size);
  } else {
    // Text textures keep no surface: source is none for them.
    SDL_FreeSurface(static_cast<SDL_Surface*>(texture->source));
    free(texture->lookup_key);
  }
  free(texture);
}

void texture_keep(Texture* texture) {
  if (texture && texture->keep_count < UINT32_MAX) ++texture->keep_count;
}

void texture_release(Texture* texture) {
  if (texture && texture->keep_count > 0) --texture->keep_count;
}

void texture_get_size(const Texture* texture, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (texture && texture->handle && SDL_QueryTexture(texture->handle, nullptr, nullptr, &w, &h) != 0)
    w = h = 0;
  if (width) *width = w;
  if (height) *height = h;
}

void vorlath::textures_release_all(void) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    Texture* texture = ptrlist_at<Texture>(engine.textures, i);
    if (texture->handle) SDL_DestroyTexture(texture->handle);
    // Nothing may draw until textures_recreate_all; a cleared handle cannot be used late.
    texture->handle = nullptr;
  }
}

void vorlath::textures_recreate_all(void) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    Texture* texture = ptrlist_at<Texture>(engine.textures, i);
    if (texture_is_pixels(texture)) {
      texture->handle = handle_from_pixels(static_cast<int>(texture->pixel_size->width),
                                           static_cast<int>(texture->pixel_size->height),
                                           texture->source, texture->is_text);
    } else if (texture->is_text) {
      texture->handle = handle_from_text(texture);
    } else if (texture->source) {
      texture->handle = handle_from_surface(static_cast<SDL_Surface*>(texture->source), kNearest);
    }
  }
}

void vorlath::textures_rerender_text(void) {
  for (uint64_t i = 0; i < engine.textures.count; ++i) {
    Texture* texture = ptrlist_at<Texture>(engine.textures, i);
    if (texture_is_pixels(texture) || !texture->is_text) continue;
    SDL_Surface* surface = render_text(texture->lookup_key, texture->colour);
    if (!surface) continue;
    if (texture->handle) SDL_DestroyTexture(texture->handle);
    texture->handle = handle_from_surface(surface, kBest);
    texture->aspect_ratio = static_cast<double>(surface->w) / static_cast<double>(surface->h);
    SDL_FreeSurface(surface);
  }
}
