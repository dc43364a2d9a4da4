#pragma once

namespace vintrel_lib::app {

// Starts the application and runs its event loop; returns only by ending the process.
[[noreturn]] void run(int argc, char** argv);

}  // namespace vintrel_lib::app
