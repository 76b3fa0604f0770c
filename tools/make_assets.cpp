// Draws the game's pictures at build time: the window icon, the splash logo with the
// maker's name, and the two arrows of the key bind editor; and for the examples, the sheet
// of a walking figure with the text description of its frames.
// Usage: make_assets RUN_DIR FONT_FILE
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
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

// A round brush stroke from (x0, y0) to (x1, y1), `radius` pixels thick on each side.
void stroke(SDL_Surface* s, double x0, double y0, double x1, double y1, double radius,
            Uint32 colour) {
  const double dx = x1 - x0, dy = y1 - y0, length_sq = dx * dx + dy * dy;
  for (int y = static_cast<int>(std::min(y0, y1) - radius - 1);
       y <= static_cast<int>(std::max(y0, y1) + radius + 1); ++y) {
    for (int x = static_cast<int>(std::min(x0, x1) - radius - 1);
         x <= static_cast<int>(std::max(x0, x1) + radius + 1); ++x) {
      const double px = x + 0.5 - x0, py = y + 0.5 - y0;
      double t = length_sq > 0 ? (px * dx + py * dy) / length_sq : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= radius * radius) put(s, x, y, colour);
    }
  }
}

constexpr int kWalkFrames = 8, kWalkW = 32, kWalkH = 48;

// Eight frames of a figure walking to the right, side by side: legs and arms swing
// through one stride, the body bobs a pixel at each step.
SDL_Surface* draw_walker() {
  SDL_Surface* s = new_canvas(kWalkFrames * kWalkW, kWalkH);
  const Uint32 body = rgba(s, 240, 200, 80, 255), limb = rgba(s, 200, 150, 60, 255);
  const Uint32 eye = rgba(s, 30, 30, 30, 255);
  for (int f = 0; f < kWalkFrames; ++f) {
    const double left = f * kWalkW, cx = left + kWalkW / 2.0;
    const double swing = std::sin(f * 2 * M_PI / kWalkFrames);
    const double bob = std::fabs(std::cos(f * 2 * M_PI / kWalkFrames)) > 0.7 ? 0 : 1;
    const double hip = 30 + bob, shoulder = 17 + bob;
    // Far limbs first, near limbs last.
    stroke(s, cx, hip, cx - 7 * swing, 45, 2, limb);
    stroke(s, cx, shoulder, cx + 6 * swing, 28 + bob, 1.5, limb);
    stroke(s, cx, shoulder, cx, hip, 3, body);
    stroke(s, cx, hip, cx + 7 * swing, 45, 2, body);
    stroke(s, cx, shoulder, cx - 6 * swing, 28 + bob, 1.5, body);
    stroke(s, cx, 9 + bob, cx, 9 + bob, 6, body);  // the head
    put(s, static_cast<int>(cx + 3), static_cast<int>(8 + bob), eye);  // looking right
  }
  return s;
}

// The description of the walker's frames: one named region per frame.
bool save_walker_description(const std::string& path) {
  std::ofstream out(path);
  out << "# The walking figure: " << kWalkFrames << " frames of " << kWalkW << " by " << kWalkH
      << " pixels, facing right.\n";
  out << "sheet " << kWalkFrames << "\n";
  for (int f = 0; f < kWalkFrames; ++f)
    out << "walk" << f << " " << f * kWalkW << " 0 " << kWalkW << " " << kWalkH << "\n";
  out.close();
  if (!out) fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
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

  ok &= save(draw_walker(), dir + "/walker.png");
  ok &= save_walker_description(dir + "/walker.sheet");

  TTF_Quit();
  SDL_Quit();
  return ok ? 0 : 1;
}
