/*
 * Finds the home folder of the process's real user id in the password database; the HOME variable
 * is not consulted.
 */
#include "shell/home_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vintrel_lib::shell {

std::string home_folder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      found->pw_dir == nullptr) {
    return {};
  }
  // "/home/ann//" becomes "/home/ann", while "/" stays.
  std::string home = found->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

}  // namespace vintrel_lib::shell
