// The sound converter: WAV files of every sample kind become sound files that the
// engine loads with the same samples, and a sound file goes back to a 16-bit WAV.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_internal.h"
#include "tests/support/audio_support.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"

namespace {

// Each test runs the converter by this path.
const std::string kConverter = std::string(VORLATH_RUN_DIR) + "/sound_convert";

// Appends the low size bytes of value, least significant first; put(&bytes, 16, 4) adds 0x10 0x00
// 0x00 0x00.
void put(std::string* bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) *bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A WAV file: format tag 1 (integer PCM) or 3 (float), the raw little-endian data.
std::string wav(int tag, int bits, int channels, int rate, const std::string& data) {
  std::string bytes = "RIFF";
  // The RIFF size counts everything after itself: "WAVE" (4), the fmt chunk header (8) and body
  // (16), and the data header (8), which is 36, plus the samples.
  put(&bytes, static_cast<uint32_t>(36 + data.size()), 4);
  bytes += "WAVEfmt ";
  put(&bytes, 16, 4);
  put(&bytes, static_cast<uint32_t>(tag), 2);
  put(&bytes, static_cast<uint32_t>(channels), 2);
  put(&bytes, static_cast<uint32_t>(rate), 4);
  // The byte rate; 22050 Hz, two channels and 16 bits give 22050 * 2 * 2 = 88200.
  put(&bytes, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  // The block align: bytes in one frame of all channels.
  put(&bytes, static_cast<uint32_t>(channels * bits / 8), 2);
  put(&bytes, static_cast<uint32_t>(bits), 2);
  bytes += "data";
  put(&bytes, static_cast<uint32_t>(data.size()), 4);
  return bytes + data;
}

// Packs each value into size bytes, so {0x7FFF} with size 2 becomes 0xFF 0x7F.
std::string samples_of(const std::vector<uint32_t>& values, int size) {
  std::string data;
  for (uint32_t v : values) put(&data, v, size);
  return data;
}

class SoundConvertTest : public ::testing::Test {
 protected:
  // Sounds are released before their folder is removed.
  void TearDown() override {
    audio_release_voices_and_sounds();
    vt::remove_tree(dir_);
  }
  // The input and output names are relative, and path() reads the results from dir_, so the
  // converter runs with dir_ as its working folder.
  vt::GameRun convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kConverter};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::run_program(argv, dir_, 30);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  const std::string dir_ = vt::make_temp_dir();
};

TEST_F(SoundConvertTest, EveryKindOfWavBecomesASoundAtItsOwnRate) {
  struct WavCase {
    const char* what;
    std::string wav;
    int rate;
    std::vector<float> left, right;
  };
  // Two-channel samples interleave, so in the first case left gets 0 and 0x8000 (0 and -1) and
  // right gets 0x7FFF and 0x4000 (32767/32768 and 0.5); 8-bit samples are unsigned around 128, so
  // 192 gives 0.5.
  const std::vector<WavCase> cases = {
      {"16-bit, two channels", wav(1, 16, 2, 22050, samples_of({0, 0x7FFF, 0x8000, 0x4000}, 2)),
       22050, {0.0f, -1.0f}, {32767 / 32768.0f, 0.5f}},
      {"8-bit unsigned, one channel", wav(1, 8, 1, 8000, samples_of({128, 0, 192}, 1)), 8000,
       {0.0f, -1.0f, 0.5f}, {}},
      {"32-bit integer, one channel", wav(1, 32, 1, 44100, samples_of({0x40000000, 0xC0000000}, 4)),
       44100, {0.5f, -0.5f}, {}},
      {"32-bit float, one channel", wav(3, 32, 1, 96000, samples_of({0x3E800000, 0xBF000000}, 4)),
       96000, {0.25f, -0.5f}, {}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.what);
    vt::write_file(path("in.wav"), c.wav);
    vt::GameRun run = convert({"in.wav", "out.snd"});
    ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
    Sound* sound = vt::load_and_wait(path("out.snd").c_str());
    ASSERT_NE(sound->left, nullptr);
    EXPECT_EQ(sound->rate, static_cast<uint64_t>(c.rate));
    // Floats are compared exactly, so every conversion must hit the expected sample with no
    // rounding.
    EXPECT_EQ(std::vector<float>(sound->left, sound->left + sound->frames), c.left);
    // A one-channel WAV must give a sound with no right channel.
    EXPECT_EQ(sound->right != nullptr, !c.right.empty());
    if (sound->right) {
      EXPECT_EQ(std::vector<float>(sound->right, sound->right + sound->frames), c.right);
    }
    sound_destroy(sound);
  }
}

TEST_F(SoundConvertTest, ASixteenBitWavComesBackUnchanged) {
  std::string original = wav(1, 16, 2, 48000, samples_of({0, 0xFFFF, 0x8000, 0x7FFF, 0x1234, 0xFEDC}, 2));
  vt::write_file(path("a.wav"), original);
  ASSERT_EQ(convert({"a.wav", "a.snd"}).exit_code, 0);
  ASSERT_EQ(convert({"a.snd", "b.wav"}).exit_code, 0);
  // Byte equality means the header and every sample, 0xFFFF and 0x8000 included, survive both
  // conversions.
  EXPECT_EQ(vt::read_file(path("b.wav")), original);
}

TEST_F(SoundConvertTest, WrongUseExplainsItself) {
  vt::GameRun no_arguments = convert({});
  // Wrong use exits with 2, while bad input further down exits with 1.
  EXPECT_EQ(no_arguments.exit_code, 2);
  EXPECT_NE(no_arguments.output.find("usage: sound_convert INPUT OUTPUT"), std::string::npos);
  vt::write_file(path("notes.txt"), "not a sound\n");
  vt::GameRun not_a_sound = convert({"notes.txt", "out.wav"});
  EXPECT_EQ(not_a_sound.exit_code, 1);
  EXPECT_NE(not_a_sound.output.find("neither a WAV nor a sound file"), std::string::npos);
  // A failed conversion leaves no output file behind.
  EXPECT_FALSE(vt::file_exists(path("out.wav")));
  // A WAV at a rate the engine would not play makes no sound file.
  vt::write_file(path("slow.wav"), wav(1, 16, 1, 44, samples_of({0, 0x7FFF}, 2)));
  vt::GameRun slow = convert({"slow.wav", "slow.snd"});
  EXPECT_EQ(slow.exit_code, 1);
  EXPECT_NE(slow.output.find("slow.wav is at 44 Hz; sound files hold 1000 to 384000 Hz"),
            std::string::npos)
      << slow.output;
  EXPECT_FALSE(vt::file_exists(path("slow.snd")));
}

}  // namespace
