#pragma once

#include <cstddef>
#include <string>

namespace vintrel_lib::shell {

// Makes `text` ready to hold `size` bytes. A document's text is tens of megabytes of memory never
// touched before, and touching it one small page at a time costs more than copying the text, so
// a large text's memory is asked for in huge pages where the system gives them on request.
void reserve_large_text(std::string& text, std::size_t size);

}  // namespace vintrel_lib::shell
