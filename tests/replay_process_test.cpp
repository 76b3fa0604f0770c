// Replays through the real game, headless: one session recorded once for the suite, then
// played back with other player's files on disk (the recording's own are used, and the
// disk's stay exactly as they were), cut at chosen bytes, and broken in the ways a
// player's download could break it; the recording kept in tests/data stays playable.
//
// tests/data/session.vrp is twelve seconds of the real game, headless: the splash and two
// countdowns that run out, from "settings.txt" 0 640 360 0 1 1.000000 and "topscore.txt"
// 4. Made in a run directory holding those two files with
//   SDL_VIDEODRIVER=dummy VORLATH_RECORD=session.vrp timeout -s TERM 12 ./vorlath
// It stays as it is: when a change to the rules or the engine makes it differ, that is
// what it is there to show.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/replay/replay_file.h"
#include "tests/support/harness.h"
#include "tests/support/process.h"
#include "tests/support/replay_bytes.h"

namespace {

constexpr double kTimeout = 60;
// Playback gets no quit request: it must end by itself, long before this.
constexpr double kNoQuit = kTimeout + 1;

struct Files {
  const char* settings;
  const char* keybinds;
  const char* topscore;
};
// What the recorded session started with, and other files the replays find on disk.
const Files kRecorded{"0 640 360 0 1 1.000000", nullptr, "3"};
const Files kOnDisk{"1 300 200 1 0 0.500000", "1\n10 Pause Menu 113 0 0", "77"};

void put_files(const std::string& dir, const Files& f) {
  vt::write_file(dir + "/settings.txt", f.settings);
  if (f.keybinds) vt::write_file(dir + "/keybinds.txt", f.keybinds);
  vt::write_file(dir + "/topscore.txt", f.topscore);
}

// Name, bytes and inode of every file in a folder.
struct Entry {
  std::string name, bytes;
  ino_t inode;
  friend bool operator==(const Entry&, const Entry&) = default;
};
std::vector<Entry> listing(const std::string& dir) {
  std::vector<Entry> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    lstat(e.path().c_str(), &info);
    out.push_back({e.path().filename(), vt::read_file(e.path()), info.st_ino});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

vt::GameRun play(const std::string& dir, const std::string& recording) {
  return vt::run_game(dir, kNoQuit, kTimeout, {"VORLATH_REPLAY=" + recording});
}

std::string summary_line(const std::string& output) {
  size_t at = output.find("replay: ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

class ReplayProcess : public ::testing::Test {
 protected:
  // One recorded session for the whole suite: the splash, then level 1 until a quit.
  static void SetUpTestSuite() {
    session_dir = new std::string(vt::make_run_dir());
    put_files(*session_dir, kRecorded);
    recording = new std::string(*session_dir + "/session.vrp");
    vt::GameRun run = vt::run_game(*session_dir, 1.5, kTimeout, {"VORLATH_RECORD=" + *recording});
    recorded_ok = run.exit_code == 0;
    if (!recorded_ok) fprintf(stderr, "recording run: %s\n", vt::describe(run).c_str());
  }
  static void TearDownTestSuite() {
    vt::remove_tree(*session_dir);
    delete session_dir;
    delete recording;
  }
  void SetUp() override {
    ASSERT_TRUE(recorded_ok);
    put_files(dir.path, kOnDisk);
  }
  static std::string* session_dir;
  static std::string* recording;
  static bool recorded_ok;
  vt::RunDir dir;
};
std::string* ReplayProcess::session_dir = nullptr;
std::string* ReplayProcess::recording = nullptr;
bool ReplayProcess::recorded_ok = false;

TEST_F(ReplayProcess, PlaysBackTheSameTwiceFromTheRecordedFilesAndWritesNothing) {
  const std::vector<Entry> before = listing(dir.path);
  std::string first;
  for (int round = 0; round < 2; ++round) {
    vt::GameRun run = play(dir.path, *recording);
    ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
    std::string line = summary_line(run.output);
    EXPECT_NE(line.find(" checksums match; final level 1, best level 3; the end matches the "
                        "recorded run"),
              std::string::npos)
        << "the recorded best level 3, not the 77 on disk: " << line;
    EXPECT_EQ(line.find(" 0 checksums"), std::string::npos) << line;
    if (round == 0) first = line;
    EXPECT_EQ(line, first) << "played twice: the same";
    EXPECT_EQ(listing(dir.path), before) << "every file as it was: bytes and inodes";
  }
  EXPECT_EQ(vt::read_file(*session_dir + "/topscore.txt"), "3") << "the recorded run's own";
}

TEST_F(ReplayProcess, ACutRecordingPlaysToItsLastWholeFrameOrIsRefused) {
  const std::string whole = vt::read_file(*recording);
  ReplayRecording parsed;
  char error[256];
  ASSERT_TRUE(replay_parse(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), &parsed,
                           error, sizeof error))
      << error;
  const uint64_t blocks = parsed.blocks;
  replay_recording_free(&parsed);
  const std::vector<Entry> before = listing(dir.path);

  const size_t cuts[] = {0, 20, whole.size() / 3, whole.size() / 2, whole.size() - 1};
  for (size_t cut : cuts) {
    const std::string path = dir.path + "/../cut-" + std::to_string(cut) + ".vrp";
    vt::write_file(path, whole.substr(0, cut));
    vt::GameRun run = play(dir.path, path);
    ReplayRecording r;
    const bool playable = replay_parse(reinterpret_cast<const uint8_t*>(whole.data()), cut, &r,
                                       error, sizeof error);
    const uint64_t frames = playable ? r.blocks - 1 : 0;
    replay_recording_free(&r);
    std::filesystem::remove(path);
    if (!playable) {
      EXPECT_EQ(run.exit_code, 2) << "cut at " << cut << ": " << vt::describe(run);
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
      EXPECT_NE(run.output.find("vorlath: replay "), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.exit_code, 0) << "cut at " << cut << ": " << vt::describe(run);
      EXPECT_LE(frames, blocks - 1);
      EXPECT_NE(summary_line(run.output)
                    .find("replay: " + std::to_string(frames) + " frames (the recording stops there)"),
                std::string::npos)
          << "cut at " << cut << ": " << run.output;
    }
    EXPECT_EQ(listing(dir.path), before) << "cut at " << cut;
  }
}

TEST_F(ReplayProcess, FilesThatCannotBePlayedAreRefusedInOneLineWritingNothing) {
  std::string future = vt::read_file(*recording);
  future[8] = static_cast<char>(kReplayFormat + 1);
  std::string corrupted = vt::read_file(*recording);
  corrupted[corrupted.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    const char* content;  // nullptr: no such file
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, "", "No such file"},
      {"empty", "", "", "the file is empty"},
      {"a text file", "0 1280 720 0 1 1.000000", "", "not a Vorlath replay"},
      {"from a newer program", "bytes", future, "newer program"},
      {"corrupted", "bytes", corrupted, "corrupted"},
  };
  const std::vector<Entry> before = listing(dir.path);
  for (const Case& c : cases) {
    const std::string path = dir.path + "/../broken.vrp";
    std::filesystem::remove(path);
    if (c.content) vt::write_file(path, c.bytes.empty() ? c.content : c.bytes);
    vt::GameRun run = play(dir.path, path);
    EXPECT_EQ(run.exit_code, 2) << c.what << ": " << vt::describe(run);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.what << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.what << ": " << run.output;
    EXPECT_EQ(listing(dir.path), before) << c.what << ": nothing written";
    std::filesystem::remove(path);
  }
}

TEST_F(ReplayProcess, ARunThatCannotRecordAsAskedStopsInOneLineWritingNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder that is not there", {"VORLATH_RECORD=no-such-folder/session.vrp"},
       "vorlath: cannot record to no-such-folder/session.vrp: No such file or directory"},
      {"both asked", {"VORLATH_RECORD=new.vrp", "VORLATH_REPLAY=" + *recording},
       "vorlath: a run either records or replays, not both"},
  };
  const std::vector<Entry> before = listing(dir.path);
  for (const Case& c : cases) {
    vt::GameRun run = vt::run_game(dir.path, kNoQuit, kTimeout, c.env);
    EXPECT_EQ(run.exit_code, 2) << c.what << ": " << vt::describe(run);
    EXPECT_EQ(run.output, std::string(c.reason) + "\n") << c.what;
    EXPECT_EQ(listing(dir.path), before) << c.what;
  }
}

// A recording made over one of the player's files would destroy it, and the game's write
// at exit would destroy the recording: however the path names that file, nothing starts.
TEST_F(ReplayProcess, ARecordPathThatIsOneOfThePlayersFilesIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(link(dir.file("topscore.txt").c_str(), dir.file("best-link").c_str()), 0);
  ASSERT_EQ(symlink("settings.txt", dir.file("settings-link").c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
    const char* file;  // the player's file it names
  };
  const std::string folder = dir.path.substr(dir.path.find_last_of('/') + 1);
  const Case cases[] = {
      {"the name itself", "topscore.txt", "topscore.txt"},
      {"through the folder", "./../" + folder + "/keybinds.txt", "keybinds.txt"},
      {"the whole path", dir.file("settings.txt"), "settings.txt"},
      {"a hard link", "best-link", "topscore.txt"},
      {"a symbolic link", "settings-link", "settings.txt"},
  };
  for (const Case& c : cases) {
    const std::vector<Entry> before = listing(dir.path);
    vt::GameRun run = vt::run_game(dir.path, kNoQuit, kTimeout, {"VORLATH_RECORD=" + c.path});
    EXPECT_EQ(run.exit_code, 2) << c.what << ": " << vt::describe(run);
    EXPECT_EQ(run.output, "vorlath: cannot record to " + c.path + ": it is the player's file " +
                              c.file + "\n")
        << c.what;
    EXPECT_EQ(listing(dir.path), before) << c.what << ": every file as it was";
  }
  // A player's file that is not there yet would be made by the recording, then replaced
  // by the game's write at exit.
  std::filesystem::remove(dir.file("keybinds.txt"));
  const std::vector<Entry> before = listing(dir.path);
  vt::GameRun run = vt::run_game(dir.path, kNoQuit, kTimeout, {"VORLATH_RECORD=./keybinds.txt"});
  EXPECT_EQ(run.exit_code, 2) << vt::describe(run);
  EXPECT_EQ(run.output,
            "vorlath: cannot record to ./keybinds.txt: it is the player's file keybinds.txt\n");
  EXPECT_EQ(listing(dir.path), before);
}

// A recording holds the player's files in a header of at most 64 MiB: files too large for
// it are not recorded, rather than making a recording that cannot be played.
TEST_F(ReplayProcess, PlayersFilesTooLargeForARecordingStopTheStartInOneLine) {
  struct Case {
    const char* what;
    off_t settings, topscore;  // sizes; the files hold zero bytes
    const char* reason;
  };
  const off_t mib = off_t{1} << 20;
  const Case cases[] = {
      {"one file of 64 MiB and a byte", 4, 64 * mib + 1,
       "vorlath: cannot record: topscore.txt is larger than a recording can hold (64 MiB)\n"},
      {"two files of 33 MiB", 33 * mib, 33 * mib,
       "vorlath: cannot record: the player's files are larger than a recording can hold "
       "(64 MiB)\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(truncate(dir.file("settings.txt").c_str(), c.settings), 0);
    ASSERT_EQ(truncate(dir.file("topscore.txt").c_str(), c.topscore), 0);
    vt::GameRun run = vt::run_game(dir.path, kNoQuit, kTimeout, {"VORLATH_RECORD=big.vrp"});
    EXPECT_EQ(run.exit_code, 2) << c.what << ": " << vt::describe(run);
    EXPECT_EQ(run.output, c.reason) << c.what;
    EXPECT_FALSE(vt::file_exists(dir.file("big.vrp"))) << c.what << ": no recording made";
  }
}

// The recording rebuilt with the records of its blocks changed by `change` (valid CRCs).
std::string rebuilt(const std::string& file,
                    const std::function<void(std::vector<std::string>& blocks)>& change) {
  ReplayRecording r;
  char error[256];
  if (!replay_parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &r, error,
                    sizeof error))
    return "";
  std::vector<std::string> blocks;
  for (uint64_t i = 0; i < r.blocks; ++i) {
    const size_t begin = r.block_starts[i];
    const size_t end = i + 1 < r.blocks ? r.block_starts[i + 1] : r.records_size;
    blocks.emplace_back(reinterpret_cast<const char*>(r.records) + begin, end - begin);
  }
  change(blocks);
  ReplayBuffer out;
  replay_put_bytes(&out, file.data(), vt::replay_blocks_offset(file));
  for (const std::string& block : blocks)
    replay_put_framed(&out, 'B', reinterpret_cast<const uint8_t*>(block.data()), block.size());
  replay_put_framed(&out, 'X', reinterpret_cast<const uint8_t*>(r.summary), strlen(r.summary));
  std::string result(reinterpret_cast<const char*>(out.bytes), out.size);
  replay_buffer_free(&out);
  replay_recording_free(&r);
  return result;
}

// Where the first record with `tag` starts in a block's records.
size_t find_record(const std::string& records, uint8_t tag) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records.data());
  size_t pos = 0;
  ReplayRecord record;
  while (pos < records.size()) {
    const size_t here = pos;
    if (!replay_decode_record(bytes, records.size(), &pos, &record)) break;
    if (record.tag == tag) return here;
  }
  return std::string::npos;
}

TEST_F(ReplayProcess, ADifferenceStopsThePlaybackNamingTheFrameAndWhatDiffers) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"the best level in frame 8's checksum",
       [](std::vector<std::string>& blocks) {
         // Count, then sprites, bodies, level, boxes, time left, best level: 4 bytes each.
         const size_t k = find_record(blocks[8], 'K');
         blocks[8][k + 2 + 5 * 4] ^= 1;
       },
       "replay differs at frame 8: best level (recorded "},
      {"frame 1's end of the events left out",
       [](std::vector<std::string>& blocks) { blocks[1].erase(find_record(blocks[1], 'Q'), 1); },
       "replay differs at frame 1: the run reads the next event where the recording holds "
       "the mouse"},
      // The game quits in the last frame; frames recorded after it were never played.
      {"two more frames after the game quit",
       [](std::vector<std::string>& blocks) {
         blocks.push_back(blocks[blocks.size() - 2]);
         blocks.push_back(blocks[blocks.size() - 2]);
       },
       "the run ends where the recording goes on to frame "},
  };
  const std::string whole = vt::read_file(*recording);
  const std::vector<Entry> before = listing(dir.path);
  for (const Case& c : cases) {
    const std::string path = dir.path + "/../changed.vrp";
    const std::string changed = rebuilt(whole, c.change);
    ASSERT_FALSE(changed.empty()) << c.what;
    vt::write_file(path, changed);
    vt::GameRun run = play(dir.path, path);
    std::filesystem::remove(path);
    EXPECT_EQ(run.exit_code, 3) << c.what << ": " << vt::describe(run);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    EXPECT_EQ(run.output.find("the end matches"), std::string::npos) << run.output;
    EXPECT_EQ(listing(dir.path), before) << c.what;
  }
}

// A recording asking for a window of more pixels than any screen has is refused before a
// window is opened: playing it would draw gigabytes at that size.
TEST_F(ReplayProcess, AnImpossibleWindowIsRefusedBeforeAnythingIsDrawn) {
  const std::string changed = rebuilt(vt::read_file(*recording), [](std::vector<std::string>& b) {
    b[3].insert(0, std::string("s\x80\x80\x01\x80\x80\x01", 7));  // 16384 by 16384
  });
  ASSERT_FALSE(changed.empty());
  const std::string path = dir.path + "/../huge.vrp";
  vt::write_file(path, changed);
  const std::vector<Entry> before = listing(dir.path);
  vt::GameRun run = play(dir.path, path);
  std::filesystem::remove(path);
  EXPECT_EQ(run.exit_code, 2) << vt::describe(run);
  EXPECT_EQ(run.output, "vorlath: replay " + path +
                            ": asks for an impossible window (16384 by 16384) at frame 3\n");
  EXPECT_EQ(listing(dir.path), before);
}

// The recording with another header: the identity text and the settings.txt it keeps
// replaced (a null keeps that part), the blocks and the end as they were.
std::string reheaded(const std::string& file, const char* identity, const char* settings) {
  ReplayRecording r;
  char error[256];
  if (!replay_parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &r, error,
                    sizeof error))
    return "";
  ReplayBuffer header;
  const std::string id = identity ? identity : r.engine_version;
  replay_put_u8(&header, static_cast<uint8_t>(id.size()));
  replay_put_bytes(&header, id.data(), id.size());
  replay_put_u32(&header, r.seed);
  replay_put_u64(&header, r.frequency);
  replay_put_u8(&header, r.file_count);
  for (uint8_t i = 0; i < r.file_count; ++i) {
    const ReplayPlayerFile& f = r.files[i];
    const bool replaced = settings && strcmp(f.name, "settings.txt") == 0;
    replay_put_u8(&header, static_cast<uint8_t>(strlen(f.name)));
    replay_put_bytes(&header, f.name, strlen(f.name));
    replay_put_u8(&header, f.present || replaced ? 1 : 0);
    if (!f.present && !replaced) continue;
    const std::string bytes =
        replaced ? settings : std::string(reinterpret_cast<const char*>(f.bytes), f.size);
    replay_put_varint(&header, bytes.size());
    replay_put_bytes(&header, bytes.data(), bytes.size());
  }
  ReplayBuffer out;
  replay_put_bytes(&out, file.data(), kReplayMagicSize + 4);  // magic and format
  replay_put_framed(&out, 'H', header.bytes, header.size);
  const size_t blocks = vt::replay_blocks_offset(file);
  replay_put_bytes(&out, file.data() + blocks, file.size() - blocks);
  std::string result(reinterpret_cast<const char*>(out.bytes), out.size);
  replay_buffer_free(&out);
  replay_buffer_free(&header);
  replay_recording_free(&r);
  return result;
}

// The settings.txt a recording keeps asks for the window the replay opens first: one of
// more pixels than any screen has is refused as a recorded size would be, before a window
// is opened. A side start-up would not take (0 after the cut to 16 bits, over 16384)
// gives the default size, as it does outside a replay.
TEST_F(ReplayProcess, KeptSettingsAskingForAnImpossibleWindowAreRefusedBeforeAnythingOpens) {
  struct Case {
    const char* settings;
    const char* refusal;  // nullptr: plays to the end
  };
  const Case cases[] = {
      {"0 16384 16384 0 1 1.000000", "(16384 by 16384)"},
      {"1 12000 6000 0 1 1.000000\nmusic_volume 0.5", "(12000 by 6000)"},
      {"0 65536 16384 0 1 1.000000", nullptr},
  };
  const std::vector<Entry> before = listing(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::string path = dir.path + "/../settings-window.vrp";
    const std::string changed = reheaded(vt::read_file(*recording), nullptr, c.settings);
    ASSERT_FALSE(changed.empty());
    vt::write_file(path, changed);
    vt::GameRun run = play(dir.path, path);
    std::filesystem::remove(path);
    if (c.refusal) {
      EXPECT_EQ(run.exit_code, 2) << vt::describe(run);
      EXPECT_EQ(run.output, "vorlath: replay " + path +
                                ": its settings.txt asks for an impossible window " + c.refusal +
                                "\n");
    } else {
      EXPECT_EQ(run.exit_code, 0) << vt::describe(run);
    }
    EXPECT_EQ(listing(dir.path), before);
  }
}

// A recording names the build that made it. One made by another build says so first and
// plays as far as the two agree; one from before builds were named (its version alone)
// says nothing more unless it differs, and then that its build is not known.
TEST_F(ReplayProcess, ARecordingOfAnotherBuildSaysSoFirstAndPlaysAsFarAsItAgrees) {
  const std::string whole = vt::read_file(*recording);
  ReplayRecording r;
  char error[256];
  ASSERT_TRUE(replay_parse(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), &r,
                           error, sizeof error));
  const std::string ours = r.engine_version;
  replay_recording_free(&r);
  EXPECT_EQ(ours, engine_build_identity()) << "this build's recording names it";
  EXPECT_EQ(ours.rfind(std::string(engine_version()) + "-", 0), 0u) << ours;
  EXPECT_EQ(ours.size(), strlen(engine_version()) + 13) << "a dash and 12 hexadecimal digits";

  struct Case {
    const char* what;
    std::string identity;
    bool differs;          // frame 8's checksum changed
    std::string first;     // the first line, or "" when the summary comes first
    int status;
    const char* last;      // in the last line
  };
  const std::string other = std::string(engine_version()) + "-000000000000";
  const std::string says = "replay: recorded by build " + other + ", this is build " + ours +
                           "; it plays as far as they agree";
  const Case cases[] = {
      {"another build that agrees", other, false, says, 0, "the end matches the recorded run"},
      {"another build that differs", other, true, says, 3, "replay differs at frame 8: "},
      {"an earlier version", "0.9.0", false,
       "replay: recorded by build 0.9.0, this is build " + ours + "; it plays as far as they agree",
       0, "the end matches the recorded run"},
      {"a recording naming no build that agrees", engine_version(), false, "", 0,
       "the end matches the recorded run"},
      {"a recording naming no build that differs", engine_version(), true, "", 3,
       "(the recording does not name the build that made it)"},
      {"this build differing", ours, true, "", 3, ")"},
  };
  const std::vector<Entry> before = listing(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = reheaded(whole, c.identity.c_str(), nullptr);
    if (c.differs) {
      changed = rebuilt(changed, [](std::vector<std::string>& blocks) {
        blocks[8][find_record(blocks[8], 'K') + 2] ^= 1;  // the sprites' hash
      });
    }
    ASSERT_FALSE(changed.empty());
    const std::string path = dir.path + "/../build.vrp";
    vt::write_file(path, changed);
    vt::GameRun run = play(dir.path, path);
    std::filesystem::remove(path);
    EXPECT_EQ(run.exit_code, c.status) << vt::describe(run);
    std::vector<std::string> lines;
    for (size_t at = 0; at < run.output.size();) {
      const size_t end = run.output.find('\n', at);
      lines.push_back(run.output.substr(at, end - at));
      at = end == std::string::npos ? run.output.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), c.first.empty() ? 1u : 2u) << run.output;
    if (!c.first.empty()) {
      EXPECT_EQ(lines[0], c.first);
    }
    EXPECT_NE(lines.back().find(c.last), std::string::npos) << lines.back();
    if (c.status == 3 && c.identity != engine_version()) {
      EXPECT_EQ(lines.back().find("does not name"), std::string::npos) << lines.back();
    }
    EXPECT_EQ(listing(dir.path), before);
  }
}

TEST(ReplayKept, TheRecordingInTheTestsFolderStaysPlayable) {
  vt::RunDir dir;
  vt::GameRun run = play(dir.path, VORLATH_SOURCE_DIR "/tests/data/session.vrp");
  ASSERT_EQ(run.exit_code, 0) << vt::describe(run);
  EXPECT_NE(summary_line(run.output).find("final level 1, best level 4; the end matches the "
                                         "recorded run"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output, summary_line(run.output) + "\n")
      << "it names no build, and its version is this build's: nothing more is said";
  EXPECT_FALSE(vt::file_exists(dir.file("topscore.txt")));
  EXPECT_FALSE(vt::file_exists(dir.file("settings.txt")));
}

}  // namespace
