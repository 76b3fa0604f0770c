// The screenshot's read-back (the driver's pixels as they come, put in order afterwards on
// the worker) gives exactly the picture, and so the file, of SDL's own read-back: on SDL's
// OpenGL renderers (Mesa's software OpenGL in an Xvfb server), where it reads the GL
// framebuffer itself, drawing into the window and into a target texture (where SDL reads),
// and on the software renderer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/picture_file.h"
#include "tests/support/xsession.h"

// Mesa and the D-Bus library SDL's X11 driver loads keep a few allocations to the end of
// the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\n"
         "leak:libglapi\nleak:libX11\nleak:libSDL2\n";
}

namespace {

// An odd size, so that rows of every length and an unpaired middle row are met.
constexpr int kWidth = 203, kHeight = 117;

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Draws a picture with something different in every corner and every row: a texture of
// distinct texels stretched over most of it, translucent fills over that.
void draw_picture(SDL_Renderer* renderer) {
  std::vector<uint32_t> texels(32 * 16);
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = ((static_cast<uint32_t>(i) + 1) * 2654435761u) | 0xFFu;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888,
                                           SDL_TEXTUREACCESS_STATIC, 32, 16);
  ASSERT_NE(texture, nullptr) << SDL_GetError();
  SDL_UpdateTexture(texture, nullptr, texels.data(), 32 * 4);
  SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect onto{3, 1, kWidth - 9, kHeight - 4};
  SDL_RenderCopy(renderer, texture, nullptr, &onto);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 250, 40, 90, 120);
  const SDL_Rect top_left{0, 0, 17, 9}, bottom_right{kWidth - 13, kHeight - 7, 13, 7};
  SDL_RenderFillRect(renderer, &top_left);
  SDL_RenderFillRect(renderer, &bottom_right);
  SDL_DestroyTexture(texture);
}

TEST(PictureReadBack, TheRawReadBackSettledIsSdlsPictureAndFile) {
  vt::XSession x(kWidth, kHeight, false);
  ASSERT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Keeps the OpenGL library loaded to the end of the process (see sprite_batch_test).
  static SDL_Window* keeper = SDL_CreateWindow("keeper", 0, 0, 1, 1,
                                                SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  ASSERT_NE(keeper, nullptr) << SDL_GetError();
  char folder_pattern[] = "/tmp/vorlath-read-back-XXXXXX";
  ASSERT_NE(mkdtemp(folder_pattern), nullptr);
  const std::string folder = folder_pattern;
  int compared = 0;
  for (const char* name : {"opengl", "opengles2", "software"}) {
    for (bool into_target : {false, true}) {
      SCOPED_TRACE(std::string(name) + (into_target ? ", a target texture" : ", the window"));
      setenv("SDL_RENDER_DRIVER", name, 1);
      SDL_Window* window = SDL_CreateWindow("read back", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
      SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
      SDL_RendererInfo info;
      if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name) != name) {
        // Mesa always offers desktop OpenGL; OpenGL ES depends on how it was built.
        EXPECT_STRNE(name, "opengl") << "no OpenGL renderer: " << SDL_GetError();
        if (renderer) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        continue;
      }
      SDL_Texture* target = nullptr;
      if (into_target) {
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kWidth, kHeight);
        ASSERT_EQ(SDL_SetRenderTarget(renderer, target), 0) << SDL_GetError();
      }
      draw_picture(renderer);
      Picture by_sdl, raw;
      RawLayout layout;
      ASSERT_TRUE(picture_read_back(renderer, &by_sdl)) << SDL_GetError();
      ASSERT_TRUE(picture_read_back_raw(renderer, &raw, &layout)) << SDL_GetError();
      EXPECT_EQ(layout.bottom_up, std::string(name) != "software" && !into_target)
          << "OpenGL's window is read straight from its framebuffer";
      picture_settle(&raw, layout);
      ASSERT_EQ(raw.w, by_sdl.w);
      ASSERT_EQ(raw.h, by_sdl.h);
      size_t differ = 0;
      for (size_t i = 0; i < raw.pixels.size(); ++i)
        differ += (raw.pixels[i] & 0xFFFFFFu) != (by_sdl.pixels[i] & 0xFFFFFFu);
      EXPECT_EQ(differ, 0u);
      std::string error;
      const std::string a = picture_write_png(by_sdl, folder + "/sdl.png", true, false, &error);
      const std::string b = picture_write_png(raw, folder + "/raw.png", true, false, &error);
      ASSERT_FALSE(a.empty() || b.empty()) << error;
      EXPECT_EQ(file_bytes(a), file_bytes(b)) << "the files are the same, byte for byte";
      ++compared;
      if (target) SDL_DestroyTexture(target);
      SDL_DestroyRenderer(renderer);
      SDL_DestroyWindow(window);
    }
  }
  EXPECT_GE(compared, 4);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
