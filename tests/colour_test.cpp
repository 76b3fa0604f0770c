// The two ways a colour is written as one 32-bit value, built from red, green, blue and
// alpha: red in the lowest byte (text, bars, debug lines, the clear colour) and
// 0xRRGGBBAA (raw pixels), each read back as the engine draws it.
#include <gtest/gtest.h>

#include "engine/base/colour.h"
#include "engine/core/engine.h"
#include "engine/scene/scene.h"
#include "tests/support/harness.h"

namespace {

static_assert(colour_rgba(0x11, 0x22, 0x33, 0x44) == 0x44332211);
static_assert(colour_pixel_rgba(0x11, 0x22, 0x33, 0x44) == 0x11223344);
static_assert(colour_rgba(255, 255, 255, 255) == 0xFFFFFFFF);

struct Channels {
  uint8_t r, g, b, a;
};
constexpr Channels kCases[] = {
    {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {200, 100, 50, 255}};

TEST(ColourTest, TheRedLowestFormRoundTripsThroughColour) {
  for (const Channels& c : kCases) {
    EXPECT_EQ(colour_from_value(colour_rgba(c.r, c.g, c.b, c.a)), (Colour{c.r, c.g, c.b, c.a}));
    EXPECT_EQ(colour_value(Colour{c.r, c.g, c.b, c.a}), colour_rgba(c.r, c.g, c.b, c.a));
  }
}

class ColourDrawTest : public vt::EngineTest {
 protected:
  void TearDown() override {
    engine_set_clear_colour(0);
    vt::EngineTest::TearDown();
  }
};

// A pixel texture of colour_pixel_rgba and the clear colour of colour_rgba each show the
// channels they were built from.
TEST_F(ColourDrawTest, EachFormDrawsTheChannelsItWasBuiltFrom) {
  for (const Channels& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << " " << int(c.g) << " " << int(c.b));
    const uint32_t raw = colour_pixel_rgba(c.r, c.g, c.b, c.a);
    Sprite* square = sprite_create(texture_from_pixels(1, 1, &raw, 1), nullptr);
    sprite_set_rect(square, 0, 0, 0.5, 1);
    engine_set_clear_colour(colour_rgba(c.r, c.g, c.b, c.a));
    frame();
    // The square keeps its shape in the middle of the window's left half.
    EXPECT_EQ(pixel(window_w() / 4, window_h() / 2), (vt::Rgba{c.r, c.g, c.b, 255}))
        << "the pixel texture";
    EXPECT_EQ(pixel(window_w() - 10, 10), (vt::Rgba{c.r, c.g, c.b, 255})) << "the clear";
    sprite_destroy(square);
  }
}

}  // namespace
