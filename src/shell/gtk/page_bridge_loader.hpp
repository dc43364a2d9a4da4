#pragma once

#include <webkit2/webkit2.h>

namespace vintrel_lib::shell::gtk {

// Each web process loads the page bridge, told which origin is ours; `app_data` is the
// Application. Connected to the context's "initialize-web-extensions".
void load_page_bridge(WebKitWebContext* context, gpointer app_data);

}  // namespace vintrel_lib::shell::gtk
