// The peers of render_bench's OpenGL sprites: the same sprites of one texture drawn by SFML
// 2.5 (a vertex array of quads made once, and an sf::Sprite per sprite) and by LÖVE 11.4
// (a SpriteBatch filled once), each in a process of its own in the same X server, measured
// by that process's CPU time per frame as the engine is.
//
// The scene travels through two files in the benchmark's scratch folder: "scene.txt" (the
// window's size, the count, then one "x y w h" per sprite, in window pixels, in drawing
// order) and "texture.rgba" (the 16 by 16 picture, its bytes R, G, B, A row by row).
// A peer prints one line: "peer: <ms> ms <lit> lit <r> <g> <b> sum", the fastest round's
// CPU ms per frame, then the number of lit pixels of its last picture and its channel sums,
// which the benchmark compares with its own picture.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#ifdef VORLATH_SFML
#include <SFML/Graphics.hpp>
#endif

namespace bench {

struct PeerRect {
  int x, y, w, h;
};

// What a peer reports.
struct PeerResult {
  double ms = -1;  // CPU ms per frame, fastest round; negative when it did not run
  long lit = 0;
  double r = 0, g = 0, b = 0;
};

constexpr int kPeerTextureSide = 16;
constexpr int kPeerRounds = 3;

inline bool write_peer_scene(const std::string& dir, int w, int h,
                             const std::vector<PeerRect>& rects,
                             const std::vector<uint8_t>& texture_rgba) {
  std::ofstream scene(dir + "/scene.txt");
  scene << w << ' ' << h << '\n' << rects.size() << '\n';
  for (const PeerRect& r : rects) scene << r.x << ' ' << r.y << ' ' << r.w << ' ' << r.h << '\n';
  std::ofstream texture(dir + "/texture.rgba", std::ios::binary);
  texture.write(reinterpret_cast<const char*>(texture_rgba.data()),
                static_cast<std::streamsize>(texture_rgba.size()));
  return static_cast<bool>(scene) && static_cast<bool>(texture);
}

// Lit pixels and channel sums of an RGBA picture, as every side reports them.
inline PeerResult summarise_picture(const uint8_t* rgba, size_t pixels) {
  PeerResult out;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba + i * 4;
    if (p[0] | p[1] | p[2]) ++out.lit;
    out.r += p[0];
    out.g += p[1];
    out.b += p[2];
  }
  return out;
}

// Whether a peer's picture is the benchmark's, within 1% (peers place texels by their own
// rules, so a pixel on a texel's edge may take its neighbour).
inline bool peer_agrees(const PeerResult& peer, const PeerResult& ours) {
  auto close = [](double a, double b) { return a - b <= 0.01 * b + 1 && b - a <= 0.01 * b + 1; };
  return close(static_cast<double>(peer.lit), static_cast<double>(ours.lit)) &&
         close(peer.r, ours.r) && close(peer.g, ours.g) && close(peer.b, ours.b);
}

// Runs a command that prints a peer line; the result's ms is negative when it failed.
inline PeerResult run_peer_command(const std::string& command) {
  PeerResult out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[512];
  PeerResult seen;
  bool found = false;
  while (fgets(line, sizeof line, pipe)) {
    if (sscanf(line, "peer: %lf ms %ld lit %lf %lf %lf sum", &seen.ms, &seen.lit, &seen.r,
               &seen.g, &seen.b) == 5)
      found = true;
  }
  if (pclose(pipe) == 0 && found) out = seen;
  return out;
}

inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

#ifdef VORLATH_SFML
// The SFML side, run as its own process (render_bench --sfml-peer array|sprites DIR
// FRAMES); returns the process's exit status.
inline int sfml_peer_main(const std::string& mode, const std::string& dir, int frames) {
  std::ifstream scene(dir + "/scene.txt");
  int w = 0, h = 0;
  size_t n = 0;
  scene >> w >> h >> n;
  std::vector<PeerRect> rects(n);
  for (PeerRect& r : rects) scene >> r.x >> r.y >> r.w >> r.h;
  std::ifstream texture_file(dir + "/texture.rgba", std::ios::binary);
  std::vector<uint8_t> bytes(kPeerTextureSide * kPeerTextureSide * 4);
  texture_file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!scene || !texture_file || w <= 0 || h <= 0) return 2;

  sf::RenderWindow window(sf::VideoMode(static_cast<unsigned>(w), static_cast<unsigned>(h)),
                          "render bench (SFML)", sf::Style::Titlebar | sf::Style::Close);
  window.setVerticalSyncEnabled(false);
  sf::Image image;
  image.create(kPeerTextureSide, kPeerTextureSide, bytes.data());
  sf::Texture texture;
  if (!texture.loadFromImage(image)) return 2;
  texture.setSmooth(false);

  const bool array = mode == "array";
  sf::VertexArray quads(sf::Quads, array ? n * 4 : 0);
  std::vector<sf::Sprite> sprites;
  const float side = static_cast<float>(kPeerTextureSide);
  for (size_t i = 0; i < n; ++i) {
    const float l = static_cast<float>(rects[i].x), t = static_cast<float>(rects[i].y);
    const float r = l + static_cast<float>(rects[i].w), b = t + static_cast<float>(rects[i].h);
    if (array) {
      quads[i * 4 + 0] = sf::Vertex({l, t}, {0, 0});
      quads[i * 4 + 1] = sf::Vertex({r, t}, {side, 0});
      quads[i * 4 + 2] = sf::Vertex({r, b}, {side, side});
      quads[i * 4 + 3] = sf::Vertex({l, b}, {0, side});
    } else {
      sf::Sprite s(texture);
      s.setPosition(l, t);
      s.setScale(static_cast<float>(rects[i].w) / side, static_cast<float>(rects[i].h) / side);
      sprites.push_back(s);
    }
  }
  auto draw = [&](sf::RenderTarget& target) {
    target.clear(sf::Color::Black);
    if (array) {
      target.draw(quads, sf::RenderStates(&texture));
    } else {
      for (const sf::Sprite& s : sprites) target.draw(s);
    }
  };
  double best = -1;
  for (int round = 0; round <= kPeerRounds; ++round) {  // the first round warms up
    const double start = process_cpu_seconds();
    for (int f = 0; f < frames; ++f) {
      sf::Event event;
      while (window.pollEvent(event)) {
      }
      draw(window);
      window.display();
    }
    const double ms = (process_cpu_seconds() - start) * 1000 / frames;
    if (round > 0 && (best < 0 || ms < best)) best = ms;
  }
  sf::RenderTexture canvas;
  if (!canvas.create(static_cast<unsigned>(w), static_cast<unsigned>(h))) return 2;
  draw(canvas);
  canvas.display();
  const sf::Image shot = canvas.getTexture().copyToImage();
  const PeerResult s = summarise_picture(shot.getPixelsPtr(), static_cast<size_t>(w) * h);
  printf("peer: %.4f ms %ld lit %.0f %.0f %.0f sum\n", best, s.lit, s.r, s.g, s.b);
  return 0;
}
#endif

}  // namespace bench
