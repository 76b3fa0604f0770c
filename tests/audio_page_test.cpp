// The audio options page: the mute-while-away switch, the master volume bar with its
// percentage, the drag that sets the volume, and the clamp of a stored volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine_internal.h"
#include "engine/scene/slider.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "menus/menu.h"
#include "menus/menu_internal.h"
#include "tests/support/harness.h"
#include "tests/support/menu_fixture.h"

namespace {

constexpr double kEps = 1e-9;
const MenuState& m = menu_state;

Texture* label(const char* text) { return texture_from_text(text, 0xFFFFFFFF); }

// The engine started from a settings file holding `volume` as its master volume.
class AudioPageTest : public vt::MenuTest {
 protected:
  explicit AudioPageTest(const char* volume = nullptr) : volume_(volume) {}
  void before_init() override {
    if (volume_) vt::write_file(dir() + "/settings.txt", std::string("0 1280 720 0 1 ") + volume_);
  }
  void open_page() {
    menu_show();
    click_at(0.5, 0.5);  // Audio Options
    ASSERT_TRUE(m.audio_page_open);
  }
  // Shuts the engine down as the game does (writing the settings) and brings it back.
  std::string settings_after_shutdown() {
    menu_destroy();
    engine_release_all();
    std::string written = vt::read_file(dir() + "/settings.txt");
    engine_init("Vorlath test");
    menu_build();
    return written;
  }

 private:
  const char* volume_;
};

class HalfVolumeTest : public AudioPageTest {
 protected:
  HalfVolumeTest() : AudioPageTest("0.5") {}
};

class LoudVolumeTest : public AudioPageTest {
 protected:
  LoudVolumeTest() : AudioPageTest("1.5") {}
};

// A volume of "nan" converts with "%f": the page must still bring it into [0, 1].
class NanVolumeTest : public AudioPageTest {
 protected:
  NanVolumeTest() : AudioPageTest("nan") {}
};

TEST_F(AudioPageTest, DefaultsShowMutingOnAndAFullBar) {
  EXPECT_EQ(m.mute_button->texture, label("Don't Mute While Away"));
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 100%"));
  EXPECT_NEAR(m.volume_bar->w, 0.4, kEps);
  EXPECT_NEAR(m.volume_bar->x, 0.3, kEps);
  for (Sprite* s :
       {m.audio_panel, m.mute_button, m.volume_track, m.volume_bar, m.audio_back_button}) {
    EXPECT_FALSE(s->visible);
  }
  EXPECT_EQ(m.volume_bar->layer, 5);
  EXPECT_EQ(m.volume_track->layer, 4) << "the track and its label in front of the bar";
}

TEST_F(AudioPageTest, MuteClicksFlipTheSettingAndTheLabel) {
  open_page();
  click(0.5, 0.3);
  frame();
  EXPECT_FALSE(engine_get_mute_while_away());
  EXPECT_EQ(m.mute_button->texture, label("Mute While Away"));
  click(0.5, 0.3);
  frame();
  EXPECT_TRUE(engine_get_mute_while_away());
  EXPECT_EQ(m.mute_button->texture, label("Don't Mute While Away"));
}

TEST_F(AudioPageTest, DraggingTheBarSetsTheVolume) {
  open_page();
  // Three quarters along the track (x 0.3 to 0.7).
  click(0.6, 0.4);
  frame();
  EXPECT_EQ(engine.active_slider, nullptr) << "released in the same frame";
  EXPECT_NEAR(engine_get_master_volume(), 0.75, 1e-6);
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 75%"));

  // Hold the button and drag left past the track's start.
  mouse_down(0.6, 0.4);
  frame();
  move_mouse(0.1, 0.4);
  frame();
  EXPECT_EQ(engine_get_master_volume(), 0.0);
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 0%"));
  EXPECT_NEAR(m.volume_bar->w, 0.0, kEps);
  mouse_up(0.1, 0.4);
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);
}

// Where the white text lies inside a volume track, read back from the picture: the
// track's frame and the bar's right edge (white outlines too) are left out.
struct TextExtent {
  int top = 1 << 30, bottom = -1, pixels = 0;
  int height() const { return bottom - top + 1; }
};
TextExtent white_text_in(const std::vector<vt::Rgba>& picture, int width, const Sprite* track,
                         const Sprite* bar) {
  const int height = static_cast<int>(picture.size()) / width;
  auto at = [](double fraction, int size) { return static_cast<int>(fraction * size); };
  const int x0 = at(track->x, width), x1 = at(track->x + track->w, width);
  const int y0 = at(track->y, height), y1 = at(track->y + track->h, height);
  const int bar_edge = at(bar->x + bar->w, width);
  TextExtent e;
  for (int y = y0 + 3; y < y1 - 3; ++y) {
    for (int x = x0 + 3; x < x1 - 3; ++x) {
      if (std::abs(x - bar_edge) <= 3) continue;
      const vt::Rgba p = picture[static_cast<size_t>(y) * width + x];
      if (p.r < 200 || p.g < 200 || p.b < 200) continue;
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
      ++e.pixels;
    }
  }
  return e;
}

// The label is written over the whole track, in front of the bar: at 0 %, at 5 % and at
// 100 % it stands at the same height and size, tall enough to read.
TEST_F(AudioPageTest, TheVolumeLabelIsReadableAtEveryValue) {
  open_page();
  const int width = window_w();
  const int track_px = static_cast<int>(m.volume_track->h * window_h());
  TextExtent full;
  for (double value : {1.0, 0.05, 0.0}) {
    SCOPED_TRACE(value);
    slider_set_value(m.volume_slider, value);
    audio_volume_changed(m.volume_slider);
    frame();
    const TextExtent e = white_text_in(pixels(), width, m.volume_track, m.volume_bar);
    EXPECT_GE(e.pixels, 300) << "the label's white pixels";
    EXPECT_GE(e.height(), track_px / 3) << "the label's height in pixels, of " << track_px;
    if (value == 1.0) {
      full = e;
    } else {
      EXPECT_NEAR(e.top, full.top, 1) << "the label stays where it is at 100 %";
      EXPECT_NEAR(e.bottom, full.bottom, 1);
    }
  }
}

TEST_F(HalfVolumeTest, HalfVolumeGivesAHalfBar) {
  EXPECT_NEAR(m.volume_bar->w, 0.2, kEps);
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 50%"));
  EXPECT_EQ(engine_get_master_volume(), 0.5);
}

TEST_F(LoudVolumeTest, VolumeAboveOneIsBroughtToExactlyOne) {
  EXPECT_NEAR(m.volume_bar->w, 0.4, kEps);
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 100%"));
  EXPECT_EQ(engine_get_master_volume(), 1.0);
  EXPECT_EQ(settings_after_shutdown(), "0 1280 720 0 1 1.000000");
}

TEST_F(NanVolumeTest, VolumeThatIsNotANumberBecomesZero) {
  EXPECT_EQ(m.volume_bar->w, 0.0);
  EXPECT_EQ(m.volume_track->texture, label("Master Volume: 0%"));
  EXPECT_EQ(engine_get_master_volume(), 0.0);
  EXPECT_EQ(settings_after_shutdown(), "0 1280 720 0 1 0.000000");
}

// The music and effects sliders under the master volume: each shows its group's volume,
// drags like the master bar, steps by keys like it, and ends up in the file.
class GroupVolumesTest : public AudioPageTest {
 protected:
  void before_init() override {
    vt::write_file(dir() + "/settings.txt", "0 1280 720 0 1 1.000000\nmusic_volume 0.5");
  }
};

TEST_F(GroupVolumesTest, MusicAndEffectsBarsShowTheirGroupsAndSetThem) {
  EXPECT_EQ(m.music_track->texture, label("Music Volume: 50%"));
  EXPECT_NEAR(m.music_bar->w, 0.2, kEps);
  EXPECT_EQ(m.effects_track->texture, label("Effects Volume: 100%"));
  EXPECT_NEAR(m.effects_bar->w, 0.4, kEps);
  for (Sprite* s : {m.music_track, m.music_bar, m.effects_track, m.effects_bar})
    EXPECT_FALSE(s->visible);
  EXPECT_EQ(m.music_bar->layer, m.volume_bar->layer);
  EXPECT_EQ(m.music_track->layer, m.volume_track->layer);
  open_page();
  for (Sprite* s : {m.music_track, m.music_bar, m.effects_track, m.effects_bar})
    EXPECT_TRUE(s->visible);

  // The effects track lies below the music track, both as wide as the master's.
  EXPECT_NEAR(m.music_track->x, m.volume_track->x, kEps);
  EXPECT_NEAR(m.music_track->w, m.volume_track->w, kEps);
  EXPECT_GT(m.music_track->y, m.volume_track->y + m.volume_track->h);
  EXPECT_GT(m.effects_track->y, m.music_track->y + m.music_track->h);
  const double effects_y = m.effects_track->y + m.effects_track->h / 2;
  click(0.4, effects_y);  // a quarter along the track
  frame();
  EXPECT_NEAR(audio_group_volume(audio_group_effects()), 0.25, 1e-6);
  EXPECT_EQ(m.effects_track->texture, label("Effects Volume: 25%"));
  EXPECT_NEAR(engine_get_master_volume(), 1.0, 1e-6) << "the master volume stays";
  EXPECT_NEAR(audio_group_volume(audio_group_music()), 0.5, 1e-6);

  // Keys: the focus walks mute, master, music, effects; left steps down by 5%.
  press(SDLK_ESCAPE);  // back to the menu, and in again by the keys
  press(SDLK_RETURN);
  ASSERT_TRUE(m.audio_page_open);
  EXPECT_EQ(menu_focused_item(), m.mute_button);
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.volume_track);
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.music_track);
  press(SDLK_LEFT);
  EXPECT_NEAR(audio_group_volume(audio_group_music()), 0.45, 1e-6);
  EXPECT_EQ(m.music_track->texture, label("Music Volume: 45%"));
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.effects_track);
  press(SDLK_DOWN);
  EXPECT_EQ(menu_focused_item(), m.audio_back_button);

  EXPECT_EQ(settings_after_shutdown(),
            "0 1280 720 0 1 1.000000\nmusic_volume 0.450000\neffects_volume 0.250000");
  EXPECT_NEAR(audio_group_volume(audio_group_music()), 0.45, 1e-6) << "read back";
  EXPECT_EQ(m.music_track->texture, label("Music Volume: 45%"));
}

}  // namespace
