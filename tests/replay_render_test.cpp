// Replays rendered to pictures through the real game, headless: the kept recording
// (tests/data/session.vrp, twelve seconds at 640 by 360) becomes an animated GIF with one
// frame per step of the chosen rate on the recorded clock, whose frames are the pictures
// that the same replay reads back as numbered PNG files; a cut recording renders to its
// last whole frame; and a render that cannot be made, or a recording that differs,
// leaves no file behind.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/replay/replay_file.h"
#include "tests/support/child_process.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"
#include "tests/support/replay_bytes.h"

#ifdef VORLATH_HAVE_GIF
#include <gif_lib.h>
#endif

namespace {

constexpr double kTimeout = 120;
constexpr double kNoQuit = kTimeout + 1;  // a replay ends by itself
const std::string kKept = VORLATH_SOURCE_DIR "/tests/data/session.vrp";

// A picture as 0xRRGGBB pixels.
struct Frame {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

vt::GameRun render(const std::string& dir, const std::string& recording,
                   const std::vector<std::string>& settings,
                   const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> env = {"VORLATH_REPLAY=" + recording};
  env.insert(env.end(), settings.begin(), settings.end());
  return vt::run_game(dir, kNoQuit, kTimeout, env, prefix);
}

// Seconds of recorded time from the first frame to the last whole one: each frame
// starts with its counter reading.
double recorded_seconds(const std::string& bytes) {
  ReplayRecording r;
  char error[256];
  if (!replay_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r, error,
                    sizeof error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  int64_t ticks = 0;
  for (uint64_t frame = 2; frame < r.blocks; ++frame) {
    size_t pos = r.block_starts[frame];
    ReplayRecord record;
    EXPECT_TRUE(replay_decode_record(r.records, r.records_size, &pos, &record));
    EXPECT_EQ(record.tag, 'C') << "frame " << frame << " starts with the clock";
    ticks += record.delta;
  }
  const double seconds = static_cast<double>(ticks) / static_cast<double>(r.frequency);
  replay_recording_free(&r);
  return seconds;
}

// Pictures at `rate` from time 0 to the last frame's time, both included.
size_t expected_frames(double seconds, double rate) {
  return static_cast<size_t>(std::floor(seconds * rate + 1e-9)) + 1;
}

Frame load_png(const std::string& path) {
  Frame f;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return f;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  f.w = rgb->w;
  f.h = rgb->h;
  for (int y = 0; y < f.h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < f.w; ++x) f.pixels.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(rgb);
  return f;
}

#ifdef VORLATH_HAVE_GIF
// Every frame of an animated GIF as a viewer shows it (each drawn over the last), and
// each frame's delay in hundredths of a second.
std::vector<Frame> decode_gif(const std::string& path, std::vector<int>* delays) {
  std::vector<Frame> frames;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode " << path << ": " << GifErrorString(gif ? gif->Error : error);
    if (gif) DGifCloseFile(gif, &error);
    return frames;
  }
  Frame shown;
  shown.w = gif->SWidth;
  shown.h = gif->SHeight;
  shown.pixels.assign(static_cast<size_t>(shown.w) * shown.h, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
        shown.pixels[static_cast<size_t>(d.Top + y) * shown.w + d.Left + x] =
            (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
      }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    delays->push_back(control.DelayTime);
    frames.push_back(shown);
  }
  DGifCloseFile(gif, &error);
  return frames;
}
#endif

size_t distinct_colours(const Frame& f) {
  std::vector<uint32_t> c = f.pixels;
  std::sort(c.begin(), c.end());
  return static_cast<size_t>(std::unique(c.begin(), c.end()) - c.begin());
}

// The last line a run printed.
std::string last_line(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

#ifdef VORLATH_HAVE_GIF
TEST(ReplayRender, TheKeptRecordingBecomesAGifOfItsRecordedTimeShowingTheReplaysPictures) {
  struct Case {
    const char* rate;
    const char* scale;
    int w, h;
  };
  const Case cases[] = {{"30", "1", 640, 360}, {"12.5", "0.5", 320, 180}};
  const double seconds = recorded_seconds(vt::read_file(kKept));
  ASSERT_GT(seconds, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("rate ") + c.rate + ", scale " + c.scale);
    vt::RunDir dir;
    const std::vector<std::string> settings = {std::string("VORLATH_RENDER_FPS=") + c.rate,
                                               std::string("VORLATH_RENDER_SCALE=") + c.scale};
    auto with = [&](const std::string& target) {
      std::vector<std::string> s = settings;
      s.push_back("VORLATH_RENDER=" + target);
      return s;
    };
    vt::GameRun gif_run = render(dir.path, kKept, with("out.gif"));
    ASSERT_EQ(gif_run.exit_code, 0) << vt::describe(gif_run);
    vt::GameRun png_run = render(dir.path, kKept, with("frames"));
    ASSERT_EQ(png_run.exit_code, 0) << vt::describe(png_run);
    EXPECT_NE(gif_run.output.find("the end matches the recorded run"), std::string::npos)
        << "the replay's checks still run: " << gif_run.output;

    std::vector<int> delays;
    const std::vector<Frame> frames = decode_gif(dir.file("out.gif"), &delays);
    const size_t expected = expected_frames(seconds, std::stod(c.rate));
    ASSERT_EQ(frames.size(), expected);
    int total = 0;
    for (int d : delays) total += d;
    EXPECT_EQ(total, std::lround(100.0 * expected / std::stod(c.rate))) << "the delays add up";
    const std::string size = std::to_string(std::filesystem::file_size(dir.file("out.gif")));
    EXPECT_EQ(last_line(gif_run.output).rfind("render: out.gif: " + std::to_string(expected) +
                                                  " frames at " + c.rate + " frames/s, ",
                                              0),
              0u)
        << "the last line says where the file is: " << last_line(gif_run.output);
    EXPECT_EQ(last_line(gif_run.output).find(" frames/s, " + std::to_string(c.w) + "x" +
                                             std::to_string(c.h) + ", "),
              last_line(gif_run.output).find(" frames/s, "));

    // Frame n of the GIF is picture n of the same replay read back losslessly: the same
    // colours where the picture has at most 256; otherwise the flat areas (the most used
    // colours) exact and the rest close.
    for (size_t n = 0; n < frames.size(); ++n) {
      char name[32];
      snprintf(name, sizeof name, "/frames/%06zu.png", n);
      const Frame png = load_png(dir.path + name);
      ASSERT_EQ(png.w, c.w) << name;
      ASSERT_EQ(png.h, c.h) << name;
      ASSERT_EQ(frames[n].w, c.w);
      if (distinct_colours(png) <= 256) {
        ASSERT_EQ(frames[n].pixels, png.pixels) << "frame " << n;
        continue;
      }
      size_t same = 0;
      double error = 0;
      for (size_t i = 0; i < png.pixels.size(); ++i) {
        const uint32_t a = png.pixels[i], b = frames[n].pixels[i];
        same += a == b;
        for (int shift = 0; shift < 24; shift += 8)
          error += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
      }
      EXPECT_GT(same, png.pixels.size() * 9 / 10) << "frame " << n;
      EXPECT_LT(error / (3.0 * png.pixels.size()), 2.0) << "frame " << n;
    }
    EXPECT_EQ(std::filesystem::exists(dir.path + "/frames/" + std::to_string(expected) + ".png"),
              false);
  }
}

TEST(ReplayRender, ACutRecordingRendersToItsLastWholeFrame) {
  vt::RunDir dir;
  const std::string whole = vt::read_file(kKept);
  const std::string cut = whole.substr(0, whole.size() / 2);
  vt::write_file(dir.file("cut.vrp"), cut);
  const double seconds = recorded_seconds(cut);
  ASSERT_GT(seconds, 1);
  vt::GameRun run = render(dir.path, "cut.vrp", {"VORLATH_RENDER=cut.gif"});
  ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
  EXPECT_NE(run.output.find("(the recording stops there)"), std::string::npos) << run.output;
  std::vector<int> delays;
  EXPECT_EQ(decode_gif(dir.file("cut.gif"), &delays).size(), expected_frames(seconds, 30));
}
#endif

// The recording with frame 8's checksum changed: the replay differs there.
std::string differing(const std::string& file) {
  ReplayRecording r;
  char error[256];
  if (!replay_parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &r, error,
                    sizeof error))
    return "";
  ReplayBuffer out;
  replay_put_bytes(&out, file.data(), vt::replay_blocks_offset(file));
  for (uint64_t i = 0; i < r.blocks; ++i) {
    const size_t begin = r.block_starts[i];
    const size_t end = i + 1 < r.blocks ? r.block_starts[i + 1] : r.records_size;
    std::string block(reinterpret_cast<const char*>(r.records) + begin, end - begin);
    if (i == 8) block[block.size() - 1] ^= 1;  // the checksum ends frame 8's records
    replay_put_framed(&out, 'B', reinterpret_cast<const uint8_t*>(block.data()), block.size());
  }
  replay_put_framed(&out, 'X', reinterpret_cast<const uint8_t*>(r.summary), strlen(r.summary));
  std::string result(reinterpret_cast<const char*>(out.bytes), out.size);
  replay_buffer_free(&out);
  replay_recording_free(&r);
  return result;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplayRender, ARenderThatCannotBeMadeOrDiffersLeavesNoFile) {
  // A full disk, as a limit on the size of the files the game may write (ulimit -f, with
  // SIGXFSZ at its default action, which would end the process at the first write past it).
  const std::vector<std::string> small_disk = {"/bin/sh", "-c",
                                               "ulimit -f 40; exec \"$0\" \"$@\""};
  // Each PNG file is a file of its own: a limit below one picture.
  const std::vector<std::string> tiny_disk = {"/bin/sh", "-c", "ulimit -f 4; exec \"$0\" \"$@\""};
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    int status;
    const char* message;
    bool needs_gif;
    std::vector<std::string> prefix;
  };
  const Case cases[] = {
      {"a scale of 0", {"VORLATH_RENDER=out.gif", "VORLATH_RENDER_SCALE=0"}, 2,
       "vorlath: cannot render to out.gif: VORLATH_RENDER_SCALE=0 is not a decimal number above 0 "
       "and up to 16", false, {}},
      {"a scale that leaves no pixel", {"VORLATH_RENDER=frames", "VORLATH_RENDER_SCALE=0.001"}, 2,
       "vorlath: cannot render to frames: a scale of 0.001 makes the 640x360 window 1x0 pixels", false, {}},
      {"a rate a GIF cannot show", {"VORLATH_RENDER=out.gif", "VORLATH_RENDER_FPS=60"}, 2,
       "VORLATH_RENDER_FPS=60 is not a decimal number from 0.1 to 50", false, {}},
      // Only plain decimal numbers: what strtod would also take is refused.
      {"a rate after a space", {"VORLATH_RENDER=out.gif", "VORLATH_RENDER_FPS= 30"}, 2,
       "VORLATH_RENDER_FPS= 30 is not a decimal number from 0.1 to 50", false, {}},
      {"a rate in hexadecimal", {"VORLATH_RENDER=out.gif", "VORLATH_RENDER_FPS=0x1e"}, 2,
       "VORLATH_RENDER_FPS=0x1e is not a decimal number from 0.1 to 50", false, {}},
      {"a rate with an exponent", {"VORLATH_RENDER=frames", "VORLATH_RENDER_FPS=1e-300"}, 2,
       "VORLATH_RENDER_FPS=1e-300 is not a decimal number from 0.1 to 1000", false, {}},
      {"a rate below a picture every ten seconds",
       {"VORLATH_RENDER=frames", "VORLATH_RENDER_FPS=0.0000001"}, 2,
       "VORLATH_RENDER_FPS=0.0000001 is not a decimal number from 0.1 to 1000", false, {}},
      {"a rate with a sign", {"VORLATH_RENDER=out.gif", "VORLATH_RENDER_FPS=+30"}, 2,
       "VORLATH_RENDER_FPS=+30 is not a decimal number", false, {}},
      {"a rate named infinite", {"VORLATH_RENDER=frames", "VORLATH_RENDER_FPS=inf"}, 2,
       "VORLATH_RENDER_FPS=inf is not a decimal number", false, {}},
      {"a rate with a point and nothing after", {"VORLATH_RENDER=frames", "VORLATH_RENDER_FPS=30."}, 2,
       "VORLATH_RENDER_FPS=30. is not a decimal number", false, {}},
      {"a scale after a space", {"VORLATH_RENDER=frames", "VORLATH_RENDER_SCALE= 1"}, 2,
       "VORLATH_RENDER_SCALE= 1 is not a decimal number above 0 and up to 16", false, {}},
      {"a scale in hexadecimal", {"VORLATH_RENDER=frames", "VORLATH_RENDER_SCALE=0x1"}, 2,
       "VORLATH_RENDER_SCALE=0x1 is not a decimal number", false, {}},
      {"a scale with an exponent", {"VORLATH_RENDER=frames", "VORLATH_RENDER_SCALE=1e0"}, 2,
       "VORLATH_RENDER_SCALE=1e0 is not a decimal number", false, {}},
      {"a full disk, PNG files", {"VORLATH_RENDER=frames", "VORLATH_RENDER_SCALE=4"}, 2,
       "vorlath: cannot render to frames: ", false, tiny_disk},
      {"a folder that is not there", {"VORLATH_RENDER=no-such-folder/out.gif"}, 2,
       "vorlath: cannot render to no-such-folder/out.gif: No such file or directory", false, {}},
      {"the recording itself", {"VORLATH_RENDER=session.vrp"}, 2,
       "vorlath: cannot render to session.vrp: it is the recording", false, {}},
      {"a player's file", {"VORLATH_RENDER=./topscore.txt"}, 2,
       "vorlath: cannot render to ./topscore.txt: it is the player's file topscore.txt", false, {}},
      {"a full disk", {"VORLATH_RENDER=out.gif"}, 2,
       "vorlath: cannot render to out.gif: cannot write: File too large", true, small_disk},
      {"a recording that differs", {"VORLATH_RENDER=out.gif"}, 3,
       "replay differs at frame 8", true, {}},
  };
  vt::RunDir dir;
  vt::write_file(dir.file("topscore.txt"), "7");
  const std::string kept = vt::read_file(kKept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifndef VORLATH_HAVE_GIF
    if (c.needs_gif) continue;
#endif
    const bool differs = c.status == 3;
    vt::write_file(dir.file("session.vrp"), differs ? differing(kept) : kept);
    const std::vector<std::string> before = names_in(dir.path);
    vt::GameRun run = render(dir.path, "session.vrp", c.settings, c.prefix);
    EXPECT_EQ(run.exit_code, c.status) << vt::describe(run);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (c.status == 2) {
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << "one line";
    }
    EXPECT_EQ(names_in(dir.path), before) << "no partial file";
    EXPECT_EQ(vt::read_file(dir.file("session.vrp")), differs ? differing(kept) : kept);
    EXPECT_EQ(vt::read_file(dir.file("topscore.txt")), "7");
  }
}

// Ctrl+C, SIGTERM or a closed terminal during a render: the render removes what it has
// written (the GIF's temporary file, the PNG files so far, the folder it made) and ends by
// that signal, so that the same command runs again at once.
struct Started {
  pid_t pid = -1;
  std::string output;  // the file that collects what it prints
};

Started start_render(const std::string& dir, const std::vector<std::string>& settings) {
  Started started;
  started.output = dir + "/../render-output.txt";
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                  "SDL_RENDER_DRIVER=software", "VORLATH_REPLAY=" + kKept};
  env.insert(env.end(), settings.begin(), settings.end());
  env = vt::child_environment({"DISPLAY", "WAYLAND_DISPLAY"}, env);
  std::vector<std::string> argv = {VORLATH_BINARY};
  std::vector<char*> c_argv = vt::c_array(argv);
  std::vector<char*> c_env = vt::c_array(env);
  started.pid = fork();
  if (started.pid == 0) {
    const int out = open(started.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(126);
    execve(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }
  return started;
}

// Waits up to `seconds` for `done`, or for the process to end; whether `done` held.
bool wait_while_running(pid_t pid, double seconds, const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    if (done()) return true;
    if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// How the process ended; -1 when it had not after `seconds` (it is then killed).
int wait_end(pid_t pid, double seconds, int* status) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    if (waitpid(pid, status, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return -1;
}

// The names in a folder that start with `prefix`.
size_t count_starting(const std::string& folder, const std::string& prefix) {
  size_t n = 0;
  std::error_code none;
  for (const auto& e : std::filesystem::directory_iterator(folder, none))
    n += e.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}

TEST(ReplayRender, AStopSignalRemovesWhatTheRenderHasWritten) {
  struct Case {
    const char* what;
    int signal;
    const char* target;
    bool folder_there;  // an empty folder made beforehand, which stays
  };
  const Case cases[] = {
#ifdef VORLATH_HAVE_GIF
      {"Ctrl+C, a GIF", SIGINT, "out.gif", false},
      {"SIGTERM, a GIF", SIGTERM, "out.gif", false},
#endif
      {"Ctrl+C, PNG files into a folder of the player's", SIGINT, "frames", true},
      {"SIGTERM, PNG files into a folder it makes", SIGTERM, "frames", false},
      {"a closed terminal, PNG files", SIGHUP, "frames", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::RunDir dir;
    const std::string target = dir.file(c.target);
    if (c.folder_there) {
      ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    }
    const std::vector<std::string> before = names_in(dir.path);
    // Large pictures at a high rate: the render lasts long enough to be stopped midway.
    const bool gif = std::string(c.target).ends_with(".gif");
    Started run = start_render(dir.path, {std::string("VORLATH_RENDER=") + c.target,
                                          "VORLATH_RENDER_SCALE=2", "VORLATH_RENDER_FPS=50"});
    ASSERT_GT(run.pid, 0);
    // Midway: the GIF's temporary file has frames in it, or a few PNG files are there.
    const bool midway = wait_while_running(run.pid, 60, [&] {
      if (!gif) return count_starting(target, "0000") >= 3;
      std::error_code none;
      for (const auto& e : std::filesystem::directory_iterator(dir.path, none))
        if (e.path().filename().string().rfind("out.gif.", 0) == 0 &&
            std::filesystem::file_size(e.path(), none) > 10000)
          return true;
      return false;
    });
    ASSERT_TRUE(midway) << vt::read_file(run.output);
    kill(run.pid, c.signal);
    int status = 0;
    ASSERT_EQ(wait_end(run.pid, 60, &status), 0) << "ends soon after the signal";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << vt::read_file(run.output);
    EXPECT_EQ(WTERMSIG(status), c.signal) << "ends by the signal, as its default action would";
    EXPECT_EQ(names_in(dir.path), before) << "nothing partial";
    if (c.folder_there) {
      EXPECT_TRUE(names_in(target).empty()) << "the folder is empty again";
    }
    std::filesystem::remove(run.output);
  }
}

}  // namespace
