/*
 * Gathers the update target and home folder into one JSON object for pages.
 */
#include "shell/gtk/page_facts.hpp"

#include "shell/home_folder.hpp"
#include "shell/updater/updater.hpp"

namespace vintrel_lib::shell::gtk {

Json page_facts() { return {{"updateTarget", updater::kDefaultTarget}, {"home", home_folder()}}; }

}  // namespace vintrel_lib::shell::gtk
