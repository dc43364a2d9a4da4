#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace vintrel_lib::commands::printing {

// The print destinations the system knows, as the page's printer list shows them.
shell::Result<shell::Json> get_all_printers();

// Hands one finished job, its bytes in order, to the named printer.
shell::Result<void> print(const std::string& printer, const std::vector<std::uint8_t>& data);

}  // namespace vintrel_lib::commands::printing
