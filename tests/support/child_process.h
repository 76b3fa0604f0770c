// Pieces shared by the support code that starts child processes (process.cpp and
// xsession.cpp): the environment a child gets and the argument arrays exec wants.
#pragma once
#include <string>
#include <vector>

namespace vt {

// The current environment without the names in `drop`, followed by `add`; an entry
// of `add` replaces an inherited one of the same name, and a later one an earlier one.
std::vector<std::string> child_environment(const std::vector<std::string>& drop,
                                           const std::vector<std::string>& add);

// Pointers to the strings' characters with a null at the end, as execvpe wants them;
// valid while `strings` lives unchanged.
std::vector<char*> c_array(std::vector<std::string>& strings);

}  // namespace vt
