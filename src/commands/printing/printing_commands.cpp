#include "commands/printing/printing_commands.hpp"

namespace vintrel_lib::commands::printing {

shell::Result<shell::Json> get_all_printers() {
  return shell::fail("get_all_printers is not available yet");
}

shell::Result<void> print(const std::string&, const std::vector<std::uint8_t>&) {
  return shell::fail("print is not available yet");
}

}  // namespace vintrel_lib::commands::printing
