#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/result.hpp"
#include "types/printer_dto.hpp"

namespace vintrel_lib::commands::printing {

// The print destinations the system knows, in CUPS's order, as the page's printer list shows
// them. Never fails: without CUPS the list is empty.
std::vector<types::PrinterDTO> get_all_printers();

// Hands one finished job, its bytes in order and unchanged, to the printer of that name (its
// description first, else its queue name). Fails with "Printer '<name>' not found in system" or
// with the submission's own text, so the page can keep its dialog open and say why.
shell::Result<void> print(const std::string& printer, const std::vector<std::uint8_t>& data);

}  // namespace vintrel_lib::commands::printing
