// The player's language: chosen by the system or in the menu, every text of the menu and
// the game relabelled at once, kept after the six fields of "settings.txt" where earlier
// readers never look, English when a catalogue is missing; the catalogues' characters all
// in the font, every translated label legible inside its frame at the smallest window,
// and right-to-left text put in display order and shaped.
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine_internal.h"
#include "engine/core/viewport.h"
#include "engine/input/binding.h"
#include "engine/input/controller.h"
#include "engine/scene/font.h"
#include "engine/scene/font_internal.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "engine/text/language.h"
#include "engine/text/language_internal.h"
#include "game/game.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"

namespace {

const MenuState& m = menu_state;
const std::string kLocale = std::string(VORLATH_RUN_DIR) + "/locale";
const char* const kLanguages[] = {"de", "fr", "ru", "ar"};

Texture* label(const char* text) { return texture_from_text(text, 0xFFFFFFFF); }

// The menu over the engine, with the built catalogues in the run directory's "locale",
// where the engine looks for them, and the game's domain named as the game names it.
class LanguageTest : public vt::MenuTest {
 protected:
  void SetUp() override {
#ifdef VORLATH_NO_CATALOGUES
    GTEST_SKIP() << "built without gettext: there are no catalogues";
#endif
    vt::MenuTest::SetUp();
  }
  void before_init() override {
    std::filesystem::create_directory_symlink(kLocale, dir() + "/locale");
    language_set_text_domain("vorlath", "locale");
    vt::write_file(dir() + "/settings.txt", settings_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    vt::MenuTest::TearDown();
    language_set_text_domain(nullptr, nullptr);
  }
  void open_page(void (*open)(Sprite*)) {
    menu_show();
    open(nullptr);
    frame();
  }
  std::string settings_ = "0 640 360 0 1 1.0";
};

TEST_F(LanguageTest, ChoosingALanguageRelabelsEveryTextAtOnceAndEnglishIsAsBefore) {
  EXPECT_STREQ(language_chosen(), "") << "the system's language by default";
  EXPECT_STREQ(language_current(), "en") << "the tests run in English";
  EXPECT_EQ(m.resume_button->texture, label("Resume"));

  struct Case {
    const char* code;
    const char* resume;
    const char* fullscreen;
    const char* volume;
    const char* back;
    const char* language_row;
    const char* menu_up_input;
  } cases[] = {
      {"de", "Fortsetzen", "Vollbild aktivieren", "Gesamtlautstärke: 100 %", "Zurück",
       "Sprache: Deutsch", "Up, Steuerkreuz oben, Linker Stick oben"},
      {"fr", "Reprendre", "Activer le plein écran", "Volume général : 100 %", "Retour",
       "Langue : Français", "Up, Croix haut, Stick gauche haut"},
      {"ru", "Продолжить", "Включить полный экран", "Общая громкость: 100 %", "Назад",
       "Язык: Русский", "Up, Крестовина вверх, Левый стик вверх"},
      {"ar", "متابعة", "تفعيل ملء الشاشة", "مستوى الصوت العام: 100%", "رجوع",
       "اللغة: العربية", "Up, أسهم الاتجاه أعلى, العصا اليسرى لأعلى"},
      {"en", "Resume", "Enable Fullscreen", "Master Volume: 100%", "Back", "Language: English",
       "Up, D-pad up, Left stick up"},
  };
  open_page(menu_open_video_page);  // the Language row is made as the page first opens
  menu_close_video_page(nullptr);
  open_page(menu_open_keybind_page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    language_choose(c.code);
    EXPECT_STREQ(language_current(), c.code);
    EXPECT_EQ(m.resume_button->texture, label(c.resume));
    EXPECT_EQ(m.fullscreen_button->texture, label(c.fullscreen));
    EXPECT_EQ(m.volume_track->texture, label(c.volume));
    for (Sprite* back : {m.video_back_button, m.audio_back_button, m.keybind_back_button})
      EXPECT_EQ(back->texture, label(c.back));
    EXPECT_EQ(m.language_button->texture, label(c.language_row));
    bool found = false;
    for (uint64_t i = 0; i < m.keybind_rows.count; ++i) {
      const KeybindRow* row = ptrlist_at<KeybindRow>(m.keybind_rows, i);
      if (strcmp(row->binding->name, "Menu Up") != 0) continue;
      found = true;
      EXPECT_EQ(row->key_sprite->texture, label(c.menu_up_input));
    }
    EXPECT_TRUE(found);
  }
  // The binding names the file keeps stay English whatever is shown.
  EXPECT_NE(binding_register("Pause Menu", 0, 0, 0), nullptr);
}

TEST_F(LanguageTest, TheLanguageRowGoesThroughEveryLanguageAndBackToTheSystems) {
  open_page(menu_open_video_page);
  const char* expected[] = {"en", "de", "fr", "ru", "ar", ""};
  for (const char* code : expected) {
    click(0.5, 0.25 + 0.5 * (0.625 + 0.075));  // the Language row
    frame();
    EXPECT_STREQ(language_chosen(), code);
  }
  EXPECT_EQ(m.language_button->texture, label("Language: System"));
  EXPECT_EQ(menu_focused_item(), nullptr) << "no focus shows after clicks";
  // It is a switch in the page's focus order, between vibration and Back.
  ASSERT_EQ(m.video_items.size(), 5u);
  EXPECT_EQ(m.video_items[3].sprite, m.language_button);
  EXPECT_EQ(m.video_items[3].kind, MENU_ITEM_SWITCH);
}

TEST_F(LanguageTest, TheSystemsLanguageIsReadAsGettextReadsIt) {
  struct Case {
    const char* language;  // LANGUAGE
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* shown;
  } cases[] = {
      {"fr:de", nullptr, nullptr, "de_DE.UTF-8", "fr"},
      {"pt:ru", nullptr, nullptr, nullptr, "ru"},  // the first with a catalogue
      {nullptr, nullptr, nullptr, "de_AT.UTF-8", "de"},
      {nullptr, "ar_EG.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "ar"},
      {nullptr, nullptr, "ru_RU.UTF-8", "de_DE.UTF-8", "ru"},
      {"de", "C", nullptr, nullptr, "en"},  // LANGUAGE counts for nothing in the C locale
      {"en_GB:de", nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lc_all ? c.lc_all : "-") +
                 " " + (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
    language_reset();  // the environment as the test found it, read again below
    auto put = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1); else unsetenv(name);
    };
    const std::string old_language = getenv("LANGUAGE") ? getenv("LANGUAGE") : "";
    put("LANGUAGE", c.language);
    put("LC_ALL", c.lc_all);
    put("LC_MESSAGES", c.lc_messages);
    put("LANG", c.lang);
    menu_destroy();
    menu_build();
    language_choose("");
    EXPECT_STREQ(language_current(), c.shown);
    EXPECT_EQ(m.resume_button->texture, label(engine_text("Resume")));
    language_reset();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    setenv("LANGUAGE", old_language.c_str(), 1);
  }
}

TEST_F(LanguageTest, AMissingCatalogueShowsEnglishAndSaysSoInOneLine) {
  testing::internal::CaptureStderr();
  language_choose("pt_BR");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(language_current(), "en");
  EXPECT_STREQ(language_chosen(), "pt_BR") << "the choice is kept for when one comes";
  EXPECT_EQ(m.resume_button->texture, label("Resume"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("\"pt_BR\""), std::string::npos) << said;

  // A code that could leave the locale folder or break the settings line is refused.
  language_choose("de");
  for (const char* bad : {"../../etc", "de de", "de\nfullscreen 1", ".de", "-x"}) {
    SCOPED_TRACE(bad);
    testing::internal::CaptureStderr();
    language_choose(bad);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_STREQ(language_chosen(), "de");
    EXPECT_STREQ(language_current(), "de");
  }
}

TEST_F(LanguageTest, PluralFormsFollowEachLanguagesRule) {
  // A catalogue of the tests' own, made by msgfmt at build time: "%u box" / "%u boxes".
  language_set_text_domain("plurals", VORLATH_PLURALS_LOCALE);
  struct Case {
    const char* code;
    std::map<unsigned long, std::string> forms;
  } cases[] = {
      {"en", {{0, "%u boxes"}, {1, "%u box"}, {2, "%u boxes"}, {21, "%u boxes"}}},
      {"de", {{0, "%u Kisten"}, {1, "%u Kiste"}, {2, "%u Kisten"}}},
      {"fr", {{0, "%u caisse"}, {1, "%u caisse"}, {2, "%u caisses"}}},
      {"ru", {{1, "%u ящик"}, {3, "%u ящика"}, {5, "%u ящиков"}, {11, "%u ящиков"},
              {21, "%u ящик"}, {22, "%u ящика"}, {112, "%u ящиков"}}},
      {"ar", {{0, "لا صناديق (%u)"}, {1, "صندوق واحد (%u)"}, {2, "صندوقان (%u)"},
              {3, "%u صناديق"}, {11, "%u صندوقًا"}, {100, "%u صندوق"}, {103, "%u صناديق"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    language_choose(c.code);
    for (const auto& [n, form] : c.forms)
      EXPECT_STREQ(ngettext("%u box", "%u boxes", n), form.c_str()) << n;
  }
}

// ---- "settings.txt" ----------------------------------------------------------------

// The reader of the build before the language: the six fields, then word and number after
// word and number, passing over a word it does not know with the one after it.
struct VolumesReader {
  int fields = 0;
  bool vibration = true;
  double music = 1, effects = 1;
};
VolumesReader read_as_with_volumes(const std::string& path) {
  VolumesReader r;
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return r;
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  float volume = 0;
  r.fields = fscanf(file, "%d %d %d %d %d %f", &a, &b, &c, &d, &e, &volume);
  char word[32] = {};
  while (r.fields == 6 && fscanf(file, " %31s", word) == 1) {
    if (strcmp(word, "controller_vibration") == 0) {
      int on = 1;
      if (fscanf(file, " %d", &on) != 1) break;
      r.vibration = on != 0;
    } else if (strcmp(word, "music_volume") == 0 || strcmp(word, "effects_volume") == 0) {
      float v = 1;
      if (fscanf(file, " %f", &v) != 1) break;
      (word[0] == 'm' ? r.music : r.effects) = v;
    } else if (fscanf(file, " %*s") == EOF) {
      break;
    }
  }
  fclose(file);
  return r;
}

// The reader that came with the vibration switch: the first word and number only.
bool vibration_as_read_with_the_switch(const std::string& path, int* fields) {
  FILE* file = fopen(path.c_str(), "r");
  int a = 0, b = 0, c = 0, d = 0, e = 0, on = 1;
  float volume = 0;
  char word[32] = {};
  *fields = fscanf(file, "%d %d %d %d %d %f", &a, &b, &c, &d, &e, &volume);
  bool vibration = true;
  if (*fields == 6 && fscanf(file, " %31s %d", word, &on) == 2 &&
      strcmp(word, "controller_vibration") == 0)
    vibration = on != 0;
  fclose(file);
  return vibration;
}

class LanguageSettingsTest : public vt::EngineTest {};

TEST_F(LanguageSettingsTest, TheChoiceFollowsEveryEarlierSettingWhereEarlierReadersNeverLook) {
  struct Case {
    const char* what;
    bool vibration;
    double music;
    const char* code;
    const char* written;
  } cases[] = {
      {"language alone", true, 1, "de", "0 800 600 0 1 0.500000\nlanguage de"},
      {"after the vibration switch and a volume", false, 0.25, "ar",
       "0 800 600 0 1 0.500000\ncontroller_vibration 0\nmusic_volume 0.250000\nlanguage ar"},
      {"English chosen", true, 1, "en", "0 800 600 0 1 0.500000\nlanguage en"},
      {"the system's: the file as before", true, 1, "", "0 800 600 0 1 0.500000"},
  };
  const std::string file = dir() + "/settings.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_release_all();
    vt::write_file(file, "0 800 600 0 1 0.5");
    engine_init("Vorlath test");
    EXPECT_STREQ(language_chosen(), "") << "an earlier file: the system's language";
    controller_set_vibration(c.vibration);
    audio_group_set_volume(audio_group_music(), c.music);
    language_choose(c.code);
    engine_release_all();
    EXPECT_EQ(vt::read_file(file), c.written);

    // The earlier readers take what they know and nothing else.
    int fields = 0;
    EXPECT_EQ(vibration_as_read_with_the_switch(file, &fields), c.vibration);
    EXPECT_EQ(fields, 6);
    const VolumesReader before = read_as_with_volumes(file);
    EXPECT_EQ(before.fields, 6);
    EXPECT_EQ(before.vibration, c.vibration);
    EXPECT_EQ(before.music, c.music);

    engine_init("Vorlath test");  // this build reads it all back
    EXPECT_STREQ(language_chosen(), c.code);
    EXPECT_EQ(controller_vibration(), c.vibration);
    EXPECT_EQ(audio_group_volume(audio_group_music()), c.music);
  }
  // A word that is no language code leaves the system's language.
  engine_release_all();
  vt::write_file(file, "0 800 600 0 1 0.5\nlanguage ../../x");
  engine_init("Vorlath test");
  EXPECT_STREQ(language_chosen(), "");
}

// ---- the catalogues against the font and the frames ----------------------------------

// The translations of a .po file (msgstr and msgstr[n]), escapes undone.
std::vector<std::string> translations_in(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> texts;
  std::string line;
  bool in_msgstr = false;
  auto unquote = [](const std::string& quoted) {
    std::string out;
    for (size_t i = quoted.find('"') + 1; i + 1 < quoted.size() + 1 && i < quoted.rfind('"'); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size()) {
        ++i;
        out += quoted[i] == 'n' ? '\n' : quoted[i];
      } else {
        out += quoted[i];
      }
    }
    return out;
  };
  while (std::getline(in, line)) {
    if (line.rfind("msgstr", 0) == 0) {
      texts.push_back(unquote(line));
      in_msgstr = true;
    } else if (in_msgstr && !line.empty() && line[0] == '"') {
      texts.back() += unquote(line);
    } else {
      in_msgstr = false;
    }
  }
  return texts;
}

TEST_F(LanguageTest, EveryCharacterOfEveryCatalogueIsInTheFont) {
  const std::string po = std::string(VORLATH_SOURCE_DIR) + "/po";
  uint32_t offered = 0;
  const LanguageName* names = language_offered(&offered);
  std::vector<std::pair<std::string, std::string>> texts;  // where, text
  for (uint32_t i = 0; i < offered; ++i) texts.emplace_back("language names", names[i].name);
  int catalogues = 0;
  for (const char* domain : {"vorlath", "vorlath-engine"}) {
    for (const char* code : kLanguages) {
      const std::string path = po + "/" + domain + "/" + code + ".po";
      ASSERT_TRUE(vt::file_exists(path)) << path;
      ++catalogues;
      for (const std::string& text : translations_in(path))
        texts.emplace_back(std::string(domain) + "/" + code, text);
    }
  }
  EXPECT_EQ(catalogues, 8);
  int checked = 0;
  for (const auto& [where, text] : texts) {
    for (char32_t c : utf8_decode(text.data(), text.size())) {
      if (c == '\n') continue;
      ++checked;
      EXPECT_TRUE(TTF_GlyphIsProvided32(engine.font, c))
          << where << ": U+" << std::hex << static_cast<uint32_t>(c) << " in \"" << text << "\"";
    }
  }
  EXPECT_GT(checked, 1000);
}

// The rectangle a sprite covers in the picture, in output pixels.
SDL_Rect pixels_of(const Sprite* s, int width, int height) {
  const int x0 = static_cast<int>(s->x * width), x1 = static_cast<int>((s->x + s->w) * width);
  const int y0 = static_cast<int>(s->y * height), y1 = static_cast<int>((s->y + s->h) * height);
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

struct Ink {
  int count = 0;
  int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};
// The white text's pixels inside a rectangle.
Ink ink_in(const std::vector<vt::Rgba>& picture, int width, SDL_Rect r) {
  Ink ink;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const vt::Rgba p = picture[static_cast<size_t>(y) * width + x];
      if (p.r < 160 || p.g < 160 || p.b < 160) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST_F(LanguageTest, EveryTranslatedLabelFitsItsFrameLegiblyAtTheSmallestWindow) {
  set_window_size(200, 100);  // smaller than the menu allows
  frame();
  ASSERT_EQ(window_w(), 640);
  ASSERT_EQ(window_h(), 360);
  // A button's frame, and the focus frames around it, lie in its outer pixels.
  constexpr int kFrame = 3;

  struct Page {
    const char* name;
    void (*open)(Sprite*);
    std::vector<Sprite*> (*labels)();  // once the page is open
  };
  const Page pages[] = {
      {"main", nullptr,
       [] {
         return std::vector<Sprite*>{m.resume_button, m.video_button, m.audio_button,
                                     m.keybind_button, m.exit_button};
       }},
      {"video", menu_open_video_page,
       [] {
         return std::vector<Sprite*>{m.fullscreen_button, m.vsync_button, m.vibration_button,
                                     m.language_button, m.video_back_button};
       }},
      {"audio", menu_open_audio_page,
       [] {
         return std::vector<Sprite*>{m.mute_button, m.volume_track, m.music_track,
                                     m.effects_track, m.audio_back_button};
       }},
      {"key binds", menu_open_keybind_page,
       [] {
         std::vector<Sprite*> rows;
         for (uint64_t i = 0; i < m.keybind_rows.count; ++i) {
           const KeybindRow* row = ptrlist_at<KeybindRow>(m.keybind_rows, i);
           rows.push_back(row->name_sprite);
           rows.push_back(row->key_sprite);
         }
         return rows;
       }},
  };
  for (const char* code : {"en", "de", "fr", "ru", "ar"}) {
    SCOPED_TRACE(code);
    language_choose(code);
    for (const Page& page : pages) {
      SCOPED_TRACE(page.name);
      menu_show();
      if (page.open) page.open(nullptr);
      const bool rows = page.open == menu_open_keybind_page;
      const std::vector<Sprite*> labels = page.labels();
      // The key bind list shows sixteen rows at a time: every row is looked at in turn.
      for (uint64_t first = 0; first == 0 || (rows && first < m.keybind_rows.count);
           first += KEYBIND_ROWS_PER_PAGE) {
        if (rows) {
          const uint64_t count = m.keybind_rows.count;
          menu_state.keybind_first_row =
              count > KEYBIND_ROWS_PER_PAGE ? std::min(first, count - KEYBIND_ROWS_PER_PAGE) : 0;
          keybind_rows_layout();
        }
        frame();
        const std::vector<vt::Rgba> picture = pixels();
        for (Sprite* s : labels) {
          if (!s->visible || !s->texture) continue;
          const SDL_Rect r = pixels_of(s, window_w(), window_h());
          // The label keeps its proportions inside the frame: as tall as the row, or less
          // where its width made it smaller; that height must stay legible.
          const double line = std::min<double>(r.h, r.w / s->texture->aspect_ratio);
          const Ink inside = ink_in(picture, window_w(), SDL_Rect{r.x + kFrame, r.y + kFrame,
                                                                  r.w - 2 * kFrame,
                                                                  r.h - 2 * kFrame});
          SCOPED_TRACE(testing::Message() << "label at y " << r.y << ", line " << line << " px");
          EXPECT_GT(inside.count, 0) << "the label shows";
          EXPECT_GE(line, rows ? 10.0 : 12.0) << "legible";
        }
      }
      menu_back_one_level();
      if (page.open) menu_back_one_level();
      ASSERT_FALSE(menu_is_open());
    }
  }
}

TEST_F(LanguageTest, ArabicIsDrawnRightToLeftAndJoinedAsLaidOutTextIs) {
  // The engine's text of a right-to-left line is the laid-out picture of it in the same
  // font; an English line is still SDL_ttf's own.
  Font* font = font_load("seguisym.ttf", 64);
  ASSERT_NE(font, nullptr);
  Sprite* shown = sprite_create(nullptr, nullptr);
  sprite_set_rect(shown, 0, 0, 1, 1);
  shown->layer = 0;
  auto picture_of = [&](Texture* texture) {
    shown->texture = texture;
    frame();
    return pixels();
  };
  for (const char* text : {"المستوى 3 (الأفضل: 12)", "اللغة: العربية", "رجوع"}) {
    SCOPED_TRACE(text);
    const auto engine_text_picture = picture_of(label(text));
    const auto laid_out = picture_of(texture_from_layout(font, text, 0xFFFFFFFF, nullptr));
    EXPECT_TRUE(engine_text_picture == laid_out);
  }
  // The digits keep their order inside the right-to-left line, which reads from the
  // right: "12" is the leftmost run, the word after it, shaped right to left.
  const LaidText laid = text_lay_out(font, "المستوى 12", strlen("المستوى 12"), TextLayout{});
  ASSERT_EQ(laid.lines.size(), 1u);
  ASSERT_GE(laid.lines[0].runs.size(), 2u);
  EXPECT_EQ(laid.lines[0].runs.front().utf8, "12");
  EXPECT_FALSE(laid.lines[0].runs.front().rtl);
  EXPECT_TRUE(laid.lines[0].runs.back().rtl);
  EXPECT_TRUE(laid.lines[0].rtl_paragraph);
  // English stays SDL_ttf's picture, even after an Arabic text changed the font's shaping.
  const auto english_after = picture_of(label("Level 3 (Best: 12)"));
  SDL_Surface* plain =
      TTF_RenderUTF8_Blended(engine.font, "Level 3 (Best: 12)", SDL_Color{255, 255, 255, 255});
  ASSERT_NE(plain, nullptr);
  EXPECT_NEAR(label("Level 3 (Best: 12)")->aspect_ratio, double(plain->w) / plain->h, 1e-12);
  SDL_FreeSurface(plain);
  EXPECT_FALSE(english_after.empty());
  sprite_destroy(shown);
  font_destroy(font);
}

}  // namespace
