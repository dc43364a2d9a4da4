#include "app/run.hpp"

#include <cstdlib>

namespace vintrel_lib::app {

void run(int, char**) { std::exit(0); }

}  // namespace vintrel_lib::app
