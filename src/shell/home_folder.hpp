#pragma once

#include <string>

namespace vintrel_lib::shell {

// The user's home folder as the password database gives it, without a trailing slash; empty
// when it is unknown. Both halves' error reports write it as "~".
std::string home_folder();

}  // namespace vintrel_lib::shell
