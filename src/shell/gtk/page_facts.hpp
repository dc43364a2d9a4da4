#pragma once

#include "base/json.hpp"

// What the host knows that the page must not work out for itself.
namespace vintrel_lib::shell::gtk {

// Given to every page of ours at load, beside its platform: the update target it asks for
// ("updateTarget") and the home folder its error reports leave out ("home").
Json page_facts();

}  // namespace vintrel_lib::shell::gtk
