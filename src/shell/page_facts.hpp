#pragma once

#include <string>

#include "shell/json.hpp"

// What the host knows that the page must not work out for itself.
namespace vintrel_lib::shell {

// The user's home folder as the password database gives it, without a trailing slash; empty
// when it is unknown. Both halves' error reports write it as "~".
std::string home_folder();

// Given to every page of ours at load, beside its platform: the update target it asks for
// ("updateTarget") and the home folder its error reports leave out ("home").
Json page_facts();

}  // namespace vintrel_lib::shell
