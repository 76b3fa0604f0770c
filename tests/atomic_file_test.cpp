// Writing a text file safely: the new text replaces the old in one step, a link keeps
// pointing at the file it named, and the file keeps its permissions.
#include "engine/core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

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

TEST_F(AtomicFileTest, TheFileKeepsItsPermissions) {
  vt::write_file(dir + "/keybinds.txt", "0");
  chmod((dir + "/keybinds.txt").c_str(), 0640);
  ASSERT_TRUE(write("keybinds.txt", "1"));
  struct stat st;
  ASSERT_EQ(stat((dir + "/keybinds.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, AnUnwritablePlaceIsReportedAndLeavesNothing) {
  EXPECT_FALSE(write("missing-folder/settings.txt", "1"));
  std::filesystem::create_directory(dir + "/settings.txt");  // a folder in the file's place
  EXPECT_FALSE(write("settings.txt", "1"));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.txt"});
}

}  // namespace
