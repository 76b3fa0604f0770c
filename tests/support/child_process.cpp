// The environment and argument arrays for the test support's child processes.
#include "tests/support/child_process.h"

extern char** environ;

namespace vt {
namespace {

// The text before the first '='; an entry without '=' is returned whole, because find gives npos
// and substr then takes everything.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& drop,
                                           const std::vector<std::string>& add) {
  std::vector<std::string> out;
  // Keeps only the last `add` entry of each name: {"A=1", "B=2", "A=3"} appends B=2 then A=3.
  auto overridden_later = [&](size_t i) {
    for (size_t j = i + 1; j < add.size(); ++j)
      if (env_name(add[j]) == env_name(add[i])) return true;
    return false;
  };
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string name = env_name(*entry);
    bool skip = false;
    // An inherited entry is left out when its name is in `drop` or in `add`, so `add` entries end
    // up after the kept inherited ones.
    for (const std::string& d : drop) skip = skip || name == d;
    for (const std::string& a : add) skip = skip || name == env_name(a);
    if (!skip) out.emplace_back(*entry);
  }
  for (size_t i = 0; i < add.size(); ++i)
    if (!overridden_later(i)) out.push_back(add[i]);
  return out;
}

std::vector<char*> c_array(std::vector<std::string>& strings) {
  std::vector<char*> out;
  // The pointers go into each string's own buffer, so growing or changing `strings` afterwards
  // leaves them dangling.
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace vt
