#pragma once

#include <webkit2/webkit2.h>

namespace vintrel_lib::shell::gtk {

// Lets the view's text fields undo and redo their typing with the usual keys. Only key presses
// that the page did not handle reach the window again, so the page's own shortcuts keep theirs.
void forward_editing_history_keys(WebKitWebView* view);

}  // namespace vintrel_lib::shell::gtk
