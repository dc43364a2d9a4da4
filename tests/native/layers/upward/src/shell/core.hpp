#pragma once

#include "base/leaf.hpp"
