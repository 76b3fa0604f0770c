// The screenshot call, headless: the frame's picture lands as a PNG in "screenshots"
// (made when missing) with the pixels that were presented, each call a file of its own;
// a folder that cannot be used is reported in one line and nothing is written; start-up
// removes what a killed run left being written, and nothing else.
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/core/capture_internal.h"
#include "engine/core/engine.h"
#include "tests/support/harness.h"

namespace {

// A red square and a green bar, so that the picture is not all black.
void draw_marks(SDL_Window*, SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
  const SDL_Rect square{10, 10, 40, 40};
  SDL_RenderFillRect(renderer, &square);
  SDL_SetRenderDrawColor(renderer, 0, 200, 0, 255);
  const SDL_Rect bar{0, 100, 300, 5};
  SDL_RenderFillRect(renderer, &bar);
}

class Screenshot : public vt::EngineTest {
 protected:
  void TearDown() override {
    engine_set_hook_after_sprites(nullptr);
    vt::EngineTest::TearDown();
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    std::error_code none;
    for (const auto& e : std::filesystem::directory_iterator(dir() + "/screenshots", none))
      names.insert(e.path().filename());
    return names;
  }
};

std::vector<vt::Rgba> load_png(const std::string& path, int* w, int* h) {
  std::vector<vt::Rgba> out;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return out;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  *w = rgba->w;
  *h = rgba->h;
  for (int y = 0; y < rgba->h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) out.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], 255});
  }
  SDL_FreeSurface(rgba);
  return out;
}

TEST_F(Screenshot, SavesTheFramesPictureAndEachCallAFileOfItsOwn) {
  engine_set_hook_after_sprites(draw_marks);
  frame();
  EXPECT_TRUE(files().empty()) << "only a call takes a screenshot";
  for (size_t taken = 1; taken <= 2; ++taken) {
    engine_screenshot();
    frame();
    screenshots_wait();
    ASSERT_EQ(files().size(), taken);
  }
  // Nothing moves between the frames: each file holds the pixels presented.
  for (const std::string& name : files()) {
    SCOPED_TRACE(name);
    int w = 0, h = 0;
    std::vector<vt::Rgba> saved = load_png(dir() + "/screenshots/" + name, &w, &h);
    ASSERT_EQ(w, window_w());
    ASSERT_EQ(h, window_h());
    std::vector<vt::Rgba> presented = pixels();
    for (vt::Rgba& p : presented) p.a = 255;  // a PNG of the window is opaque
    EXPECT_EQ(saved, presented);
    EXPECT_EQ(saved[20 * w + 20], (vt::Rgba{255, 0, 0, 255}));
  }
}

TEST_F(Screenshot, AFolderThatCannotBeUsedIsReportedAndNothingIsWritten) {
  vt::write_file(dir() + "/screenshots", "a file where the folder would be");
  testing::internal::CaptureStderr();
  engine_screenshot();
  frame();
  screenshots_wait();
  frame();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "screenshot not saved: screenshots: cannot write: Not a directory\n");
  EXPECT_EQ(vt::read_file(dir() + "/screenshots"), "a file where the folder would be");
}

// What a killed run was writing is removed when the engine starts: only the temporary
// names the screenshot writer makes, only regular files, and never one a running writer
// holds (it keeps its temporary locked).
class StaleTemporaries : public Screenshot {
 protected:
  void before_init() override {
    ASSERT_EQ(mkdir("screenshots", 0777), 0);
    for (const char* name : kLeft) vt::write_file(std::string("screenshots/") + name, "partial");
    for (const char* name : kKept) vt::write_file(std::string("screenshots/") + name, "kept");
    ASSERT_EQ(mkdir("screenshots/2026-12-17_07-43-31.png.Folder", 0777), 0);
    ASSERT_EQ(symlink("../keep.txt", "screenshots/2026-12-17_07-43-32.png.Linked"), 0);
    vt::write_file("keep.txt", "the link's target");
    held = open("screenshots/2026-12-17_07-43-33.png.Held01", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  void TearDown() override {
    if (held >= 0) close(held);
    Screenshot::TearDown();
  }
  static constexpr const char* kLeft[] = {"2026-12-17_07-43-29.png.a1B2c3",
                                          "1999-01-01_00-00-00.png.XXXXXX"};
  static constexpr const char* kKept[] = {
      "2026-12-17_07-43-29.png",        "2026-12-17_07-43-29-2.png",
      "2026-12-17_07-43-29.png.a1B2c",  "2026-12-17_07-43-29.png.a1B2c3d",
      "2026-12-17_07-43-29.png.a1-2c3", "holiday.png.abcdef",
      "notes.txt",                      "2026-12-17_07-43-29.jpg.a1B2c3"};
  int held = -1;
};

TEST_F(StaleTemporaries, OnlyTheScreenshotWritersOwnLeftoversAreRemovedAtStart) {
  std::set<std::string> expected(std::begin(kKept), std::end(kKept));
  expected.insert("2026-12-17_07-43-31.png.Folder");
  expected.insert("2026-12-17_07-43-32.png.Linked");
  expected.insert("2026-12-17_07-43-33.png.Held01");
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(vt::read_file(dir() + "/keep.txt"), "the link's target");
}

}  // namespace
