// The audio options page: the mute-while-away switch, the master volume bar with its
// percentage, the drag that sets the volume, and the clamp of a stored volume.
#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 100%"));
  EXPECT_NEAR(m.volume_bar->w, 0.4, kEps);
  EXPECT_NEAR(m.volume_bar->x, 0.3, kEps);
  for (Sprite* s :
       {m.audio_panel, m.mute_button, m.volume_track, m.volume_bar, m.audio_back_button}) {
    EXPECT_FALSE(s->visible);
  }
  EXPECT_EQ(m.volume_bar->layer, 4);
  EXPECT_EQ(m.volume_track->layer, 5);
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
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 75%"));

  // Hold the button and drag left past the track's start.
  mouse_down(0.6, 0.4);
  frame();
  move_mouse(0.1, 0.4);
  frame();
  EXPECT_EQ(engine_get_master_volume(), 0.0);
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 0%"));
  EXPECT_NEAR(m.volume_bar->w, 0.0, kEps);
  mouse_up(0.1, 0.4);
  frame();
  EXPECT_EQ(engine.active_slider, nullptr);
}

TEST_F(HalfVolumeTest, HalfVolumeGivesAHalfBar) {
  EXPECT_NEAR(m.volume_bar->w, 0.2, kEps);
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 50%"));
  EXPECT_EQ(engine_get_master_volume(), 0.5);
}

TEST_F(LoudVolumeTest, VolumeAboveOneIsBroughtToExactlyOne) {
  EXPECT_NEAR(m.volume_bar->w, 0.4, kEps);
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 100%"));
  EXPECT_EQ(engine_get_master_volume(), 1.0);
  EXPECT_EQ(settings_after_shutdown(), "0 1280 720 0 1 1.000000");
}

TEST_F(NanVolumeTest, VolumeThatIsNotANumberBecomesZero) {
  EXPECT_EQ(m.volume_bar->w, 0.0);
  EXPECT_EQ(m.volume_bar->texture, label("Master Volume: 0%"));
  EXPECT_EQ(engine_get_master_volume(), 0.0);
  EXPECT_EQ(settings_after_shutdown(), "0 1280 720 0 1 0.000000");
}

}  // namespace
