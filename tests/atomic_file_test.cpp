// Writing a text file safely: the new text replaces the old in one step, a link keeps
// pointing at the file it named (made when it is not there yet), the file keeps its
// permissions, and a file the writer may not write is left alone.
#include "engine/base/atomic_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/process.h"

namespace {

void print_text(FILE* stream, void* text) { fputs(static_cast<const char*>(text), stream); }

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = vt::make_temp_dir(); }
  void TearDown() override { vt::remove_tree(dir); }
  bool write(const std::string& name, const char* text) {
    return write_file_atomically((dir + "/" + name).c_str(), print_text,
                                 const_cast<char*>(text));
  }
  // Every name in the directory, to see that no temporary file is left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

TEST_F(AtomicFileTest, CreatesAndReplacesTheFileLeavingNothingElse) {
  ASSERT_TRUE(write("settings.txt", "0 1280 720 0 1 1.000000"));
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "0 1280 720 0 1 1.000000");
  ASSERT_TRUE(write("settings.txt", "1"));
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "1");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.txt"});
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetGetsTheText) {
  vt::write_file(dir + "/real.txt", "old");
  std::filesystem::create_symlink("real.txt", dir + "/topscore.txt");
  ASSERT_TRUE(write("topscore.txt", "7"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/topscore.txt"));
  EXPECT_EQ(vt::read_file(dir + "/real.txt"), "7");
}

// Each link leads, directly or through another link, to a file that does not exist yet:
// the write creates that file and every link stays.
struct DanglingCase {
  const char* name;
  // Link name and what it points at; a target starting with '/' is made absolute by
  // putting the test's folder in front of it.
  std::vector<std::pair<std::string, std::string>> links;
  std::string made;                                        // the file the write creates
};

void PrintTo(const DanglingCase& c, std::ostream* out) { *out << c.name; }

class DanglingLinkTest : public AtomicFileTest,
                         public ::testing::WithParamInterface<DanglingCase> {};

TEST_P(DanglingLinkTest, TheLinkStaysAndItsTargetIsMade) {
  const DanglingCase& c = GetParam();
  std::filesystem::create_directory(dir + "/saves");
  for (const auto& [link, target] : c.links)
    std::filesystem::create_symlink(target[0] == '/' ? dir + target : target, dir + "/" + link);
  ASSERT_TRUE(write("topscore.txt", "12"));
  for (const auto& link : c.links)
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/" + link.first)) << link.first;
  EXPECT_EQ(vt::read_file(dir + "/" + c.made), "12");
  EXPECT_EQ(vt::read_file(dir + "/topscore.txt"), "12");
}

INSTANTIATE_TEST_SUITE_P(
    Links, DanglingLinkTest,
    ::testing::Values(
        DanglingCase{"Beside", {{"topscore.txt", "real.txt"}}, "real.txt"},
        DanglingCase{"InAFolder", {{"topscore.txt", "saves/best.txt"}}, "saves/best.txt"},
        DanglingCase{"RelativeToTheLinksFolder",
                     {{"topscore.txt", "saves/link.txt"}, {"saves/link.txt", "best.txt"}},
                     "saves/best.txt"},
        DanglingCase{"Absolute", {{"topscore.txt", "/saves/best.txt"}}, "saves/best.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, LinksInACircleAreSkipped) {
  std::filesystem::create_symlink("b.txt", dir + "/topscore.txt");
  std::filesystem::create_symlink("topscore.txt", dir + "/b.txt");
  EXPECT_FALSE(write("topscore.txt", "12"));
  EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "topscore.txt"}));
}

TEST_F(AtomicFileTest, TheFileKeepsItsPermissions) {
  vt::write_file(dir + "/keybinds.txt", "0");
  chmod((dir + "/keybinds.txt").c_str(), 0640);
  ASSERT_TRUE(write("keybinds.txt", "1"));
  struct stat st;
  ASSERT_EQ(stat((dir + "/keybinds.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Runs `body` as the player: in a child process that has dropped to the unprivileged user
// (the one setpriv runs the game as in the process tests) when this one is root (root may write any file), directly otherwise. 1 when it returned
// true, 0 when false, -1 when the privileges could not be dropped.
template <typename Body>
int as_player(const std::string& dir, Body body) {
  if (geteuid() != 0) return body() ? 1 : 0;
  if (!vt::hand_to_player(dir)) return -1;
  const uid_t player = vt::kPlayerUid;
  pid_t pid = fork();
  if (pid == 0) {
    bool dropped = setgroups(0, nullptr) == 0 && setresgid(player, player, player) == 0 &&
                   setresuid(player, player, player) == 0;
    _exit(!dropped ? 2 : body() ? 1 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 2 ? -1 : WEXITSTATUS(status);
}

ino_t inode_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

// A player protects a hand-made file by making it read-only: the write skips it, as a
// plain fopen for writing would, instead of renaming a new file over it.
TEST_F(AtomicFileTest, TheWriterSkipsAFileItMayNotWrite) {
  struct Case {
    mode_t mode;
    bool written;
  };
  for (Case c : {Case{0444, false}, Case{0644, true}}) {
    SCOPED_TRACE(c.mode);
    const std::string path = dir + "/keybinds.txt";
    vt::write_file(path, "hand-made");
    chmod(path.c_str(), c.mode);
    const ino_t before = inode_of(path);
    EXPECT_EQ(as_player(dir, [&] { return write("keybinds.txt", "new"); }), c.written ? 1 : 0);
    EXPECT_EQ(vt::read_file(path), c.written ? "new" : "hand-made");
    if (!c.written) {
      EXPECT_EQ(inode_of(path), before) << "the very same file";
    }
    EXPECT_EQ(names(), std::vector<std::string>{"keybinds.txt"});
    std::filesystem::remove(path);
  }
}

// Root may write any file, so for root a read-only file is replaced as before.
TEST_F(AtomicFileTest, RootStillWritesAReadOnlyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  vt::write_file(dir + "/settings.txt", "old");
  chmod((dir + "/settings.txt").c_str(), 0444);
  ASSERT_TRUE(write("settings.txt", "new"));
  EXPECT_EQ(vt::read_file(dir + "/settings.txt"), "new");
}

TEST_F(AtomicFileTest, AnUnwritablePlaceIsReportedAndLeavesNothing) {
  EXPECT_FALSE(write("missing-folder/settings.txt", "1"));
  std::filesystem::create_directory(dir + "/settings.txt");  // a folder in the file's place
  EXPECT_FALSE(write("settings.txt", "1"));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.txt"});
}

}  // namespace
