// The player's language in the real game in a real X window: a German desktop
// (LANGUAGE=de) gets "Fortsetzen" where "Resume" was, an Arabic one a pause menu drawn right
// to left, and the Language row of Video Options changes the level's title at once and is
// kept after a restart. The words are recognised by their shapes: the label read back from
// the window has the proportions and the column profile of the word drawn by SDL_ttf in the
// game's font.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/e2e_views.h"
#include "tests/support/xsession.h"

namespace {

constexpr double kPatience = 20;

using vt::eventually;
using vt::menu_shown;
using vt::Picture;

void keys(const vt::GameWindow& game, const std::string& keysym, int times = 1) {
  for (int i = 0; i < times; ++i) {
    game.key(keysym);
    EXPECT_TRUE(game.settle()) << keysym;
  }
}

// Where a text's pixels lie, and how much of each column they cover.
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  std::vector<double> columns;  // ink per column from left to right
  bool found() const { return right >= left; }
  double aspect() const { return double(right - left + 1) / (bottom - top + 1); }
};

// The bright pixels of a window rectangle (white text; the title also in red or green).
Ink ink_in(const Picture& p, int x0, int y0, int x1, int y1) {
  Ink ink;
  std::vector<double> columns(static_cast<size_t>(std::max(0, x1 - x0)), 0.0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const vt::Rgba& c = p.at(x, y);
      const int bright = std::max({c.r, c.g, c.b});
      if (bright < 160 || (c.b > 200 && c.r < 120)) continue;  // not the blue focus frame
      columns[x - x0] += bright / 255.0;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  if (ink.found())
    ink.columns.assign(columns.begin() + (ink.left - x0), columns.begin() + (ink.right - x0 + 1));
  return ink;
}

// The label of the menu's first button (Resume), inside its frame.
Ink resume_label(const Picture& p) {
  // Five buttons in the band from 25% to 75%: the first from 26.5% to 34.7%.
  return ink_in(p, p.w / 4 + 4, static_cast<int>(p.h * 0.265) + 4, p.w * 3 / 4 - 4,
                static_cast<int>(p.h * 0.347) - 4);
}

// The level's title in the top band.
Ink title(const Picture& p) { return ink_in(p, 0, 0, p.w, p.h * 5 / 100); }

// The word drawn by SDL_ttf in the game's font, right to left when asked.
Ink drawn(const char* text, bool right_to_left) {
  if (!TTF_WasInit()) TTF_Init();
  TTF_Font* font = TTF_OpenFont(VORLATH_RUN_DIR "/seguisym.ttf", 64);
  if (!font) return Ink{};
  TTF_SetFontDirection(font, right_to_left ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(font, right_to_left ? "Arab" : "Latn");
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(font);
  if (!s) return Ink{};
  Picture p;
  p.w = s->w;
  p.h = s->h;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                        y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      const uint8_t a = static_cast<uint8_t>(row[x] >> 24);
      p.pixels.push_back(vt::Rgba{a, a, a, 255});
    }
  }
  SDL_FreeSurface(s);
  return ink_in(p, 0, 0, p.w, p.h);
}

// How alike two column profiles are, after stretching both to the same width: 1 the same.
double likeness(const std::vector<double>& a, const std::vector<double>& b) {
  constexpr int kBins = 48;
  auto bins = [](const std::vector<double>& v) {
    std::vector<double> out(kBins, 0.0);
    for (size_t i = 0; i < v.size(); ++i) out[i * kBins / v.size()] += v[i];
    return out;
  };
  const std::vector<double> x = bins(a), y = bins(b);
  double mx = 0, my = 0;
  for (int i = 0; i < kBins; ++i) mx += x[i] / kBins, my += y[i] / kBins;
  double sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < kBins; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

// Starts the game in `dir` with `env`, skips the splash and opens the pause menu.
void open_menu(vt::GameWindow& game) {
  ASSERT_TRUE(game.wait_for_window());
  keys(game, "Escape");  // skips the splash
  ASSERT_TRUE(eventually(game, kPatience, [](const Picture& p) { return !menu_shown(p); }));
  keys(game, "Escape");
  ASSERT_TRUE(eventually(game, kPatience, menu_shown)) << "Escape opens the menu";
}

TEST(LanguageE2E, AGermanDesktopGetsTheGermanWordWhereResumeWas) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 400 0 1 1.000000");
  const Ink fortsetzen = drawn("Fortsetzen", false), resume = drawn("Resume", false);
  ASSERT_TRUE(fortsetzen.found() && resume.found());
  {
    vt::GameWindow game(x, dir, {"LANGUAGE=de", "LANG=de_DE.UTF-8"});
    open_menu(game);
    Picture shown;
    const bool german = eventually(game, kPatience, [&](const Picture& p) {
      const Ink label = resume_label(p);
      return label.found() && std::abs(label.aspect() / fortsetzen.aspect() - 1) < 0.12;
    }, &shown);
    const Ink label = resume_label(shown);
    EXPECT_TRUE(german) << "label proportions " << label.aspect() << ", \"Fortsetzen\" "
                        << fortsetzen.aspect() << ", \"Resume\" " << resume.aspect();
    EXPECT_GT(likeness(label.columns, fortsetzen.columns), 0.8);
    EXPECT_GT(likeness(label.columns, fortsetzen.columns),
              likeness(label.columns, resume.columns));
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "0 640 400 0 1 1.000000")
      << "the system's language is no choice to keep";
  vt::remove_tree(dir);
}

TEST(LanguageE2E, AnArabicDesktopGetsAPauseMenuDrawnRightToLeft) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 400 0 1 1.000000");
  const char* word = "متابعة";  // Resume
  const Ink right_to_left = drawn(word, true), left_to_right = drawn(word, false);
  ASSERT_TRUE(right_to_left.found() && left_to_right.found());
  {
    vt::GameWindow game(x, dir, {"LANGUAGE=ar"});
    open_menu(game);
    Picture shown;
    const bool arabic = eventually(game, kPatience, [&](const Picture& p) {
      const Ink label = resume_label(p);
      return label.found() && likeness(label.columns, right_to_left.columns) > 0.8;
    }, &shown);
    const Ink label = resume_label(shown);
    EXPECT_TRUE(arabic) << "likeness to the word read right to left "
                        << likeness(label.columns, right_to_left.columns);
    EXPECT_GT(likeness(label.columns, right_to_left.columns),
              likeness(label.columns, left_to_right.columns) + 0.1)
        << "the letters in reading order from the right, not from the left";
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  vt::remove_tree(dir);
}

TEST(LanguageE2E, TheLanguageRowChangesTheTitleAtOnceAndIsKeptAfterARestart) {
  vt::XSession x(800, 600);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  std::string dir = vt::make_run_dir();
  vt::write_file(dir + "/settings.txt", "0 640 400 0 1 1.000000");
  vt::write_file(dir + "/topscore.txt", "7");
  // "Level 1 (Best: 7)" and "Level 1 (Rekord: 7)" as the title draws them: as wide as
  // SDL_ttf draws them for the title's height.
  const Ink english = drawn("Level 1 (Best: 7)", false), german = drawn("Level 1 (Rekord: 7)", false);
  const double german_over_english = german.aspect() / english.aspect();
  ASSERT_GT(german_over_english, 1.1);
  double english_width = 0, german_width = 0;
  {
    vt::GameWindow game(x, dir);  // the tests' own language: English
    open_menu(game);
    Picture before;
    ASSERT_TRUE(eventually(game, kPatience, [](const Picture& p) { return title(p).found(); },
                           &before));
    english_width = title(before).right - title(before).left + 1;

    // Video Options, its fourth item (the Language row): System, then English, then Deutsch.
    keys(game, "Down");
    keys(game, "Return");
    keys(game, "Down", 3);
    keys(game, "Return", 2);
    Picture after;
    EXPECT_TRUE(eventually(game, kPatience, [&](const Picture& p) {
      const Ink t = title(p);
      german_width = t.found() ? t.right - t.left + 1 : 0;
      return std::abs(german_width / english_width / german_over_english - 1) < 0.06;
    }, &after)) << "title " << german_width << " pixels wide, English " << english_width;

    // Out of the page; Exit is three below Video Options.
    keys(game, "Escape");
    keys(game, "Down", 3);
    game.key("Return");
    EXPECT_EQ(game.wait_exit(), 0);
  }
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "0 640 400 0 1 1.000000\nlanguage de");
  {
    vt::GameWindow game(x, dir);  // English again by the system, German by the choice
    ASSERT_TRUE(game.wait_for_window());
    keys(game, "Escape");  // skips the splash
    double width = 0;
    EXPECT_TRUE(eventually(game, kPatience, [&](const Picture& p) {
      const Ink t = title(p);
      width = t.found() ? t.right - t.left + 1 : 0;
      return std::abs(width - german_width) <= 2;
    })) << "title " << width << " pixels wide after the restart, " << german_width
        << " before";
    game.request_close();
    EXPECT_EQ(game.wait_exit(), 0);
  }
  vt::remove_tree(dir);
}

}  // namespace
