#pragma once

// The leaf reaching up into the shell: the layer check must name this include.
#include "shell/core.hpp"
