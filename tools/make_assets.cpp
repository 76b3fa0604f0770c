// Draws the game's pictures at build time: the window icon, the splash logo with the
// maker's name, and the two arrows of the key bind editor.
// Usage: make_assets RUN_DIR FONT_FILE
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

SDL_Surface* new_canvas(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
}

void put(SDL_Surface* s, int x, int y, Uint32 rgba) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
  auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
  reinterpret_cast<Uint32*>(row)[x] = rgba;
}

Uint32 rgba(SDL_Surface* s, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return SDL_MapRGBA(s->format, r, g, b, a);
}

// A millstone: a ring with a hole and a notch, in the maker's blue.
void draw_stone(SDL_Surface* s, int cx, int cy, int radius) {
  const double outer = radius, inner = radius * 0.28, rim = radius * 0.86;
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      double d = std::hypot(x - cx + 0.5, y - cy + 0.5);
      if (d > outer || d < inner) continue;
      bool notch = std::abs(x - cx) < radius * 0.08 && y < cy && d > inner;
      if (notch) continue;
      Uint8 shade = d > rim ? 255 : 200;
      put(s, x, y, rgba(s, 0, static_cast<Uint8>(63 * shade / 255), shade, 255));
    }
  }
}

// A filled triangle pointing up (or down), white with a grey edge.
SDL_Surface* draw_arrow(bool up) {
  const int n = 64;
  SDL_Surface* s = new_canvas(n, n);
  for (int y = 8; y < n - 8; ++y) {
    int row = up ? y - 8 : (n - 9) - y;  // 0 at the tip
    double half = row * 0.5 * (n - 16) / (n - 16);
    for (int x = 0; x < n; ++x) {
      double dx = std::abs(x + 0.5 - n / 2.0);
      if (dx > half) continue;
      bool edge = dx > half - 2 || row > n - 19;
      put(s, x, y, edge ? rgba(s, 160, 160, 160, 255) : rgba(s, 255, 255, 255, 255));
    }
  }
  return s;
}

bool save(SDL_Surface* s, const std::string& path) {
  bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
  if (!ok) fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(), SDL_GetError());
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_assets RUN_DIR FONT_FILE\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (SDL_Init(0) != 0 || TTF_Init() != 0) {
    fprintf(stderr, "make_assets: %s\n", SDL_GetError());
    return 1;
  }
  bool ok = true;

  SDL_Surface* icon = new_canvas(64, 64);
  draw_stone(icon, 32, 32, 30);
  ok &= save(icon, dir + "/quern_logo-vell.png");

  // The splash logo: the stone above the maker's name.
  SDL_Surface* logo = new_canvas(512, 512);
  draw_stone(logo, 256, 200, 170);
  if (TTF_Font* font = TTF_OpenFont(argv[2], 84)) {
    SDL_Color white{255, 255, 255, 255};
    if (SDL_Surface* name = TTF_RenderUTF8_Blended(font, "MORVANE", white)) {
      SDL_SetSurfaceBlendMode(name, SDL_BLENDMODE_BLEND);
      SDL_Rect at{(512 - name->w) / 2, 390, name->w, name->h};
      SDL_BlitSurface(name, nullptr, logo, &at);
      SDL_FreeSurface(name);
    }
    TTF_CloseFont(font);
  }
  ok &= save(logo, dir + "/Morvane.png");

  ok &= save(draw_arrow(true), dir + "/arrow_up.png");
  ok &= save(draw_arrow(false), dir + "/arrow_down.png");

  TTF_Quit();
  SDL_Quit();
  return ok ? 0 : 1;
}
