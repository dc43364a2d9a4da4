#pragma once

#include <webkit2/webkit2.h>

namespace vintrel_lib::shell::gtk {

// Answers a request of our scheme from the application's asset table; `app` is the Application.
void answer_scheme_request(WebKitURISchemeRequest* request, gpointer app);

}  // namespace vintrel_lib::shell::gtk
