#include "shell/large_text.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vintrel_lib::shell {
namespace {

// Below this a text fits in a few huge pages at best, and the request is not worth a call.
constexpr std::size_t kLarge = std::size_t{4} << 20;

}  // namespace

void reserve_large_text(std::string& text, std::size_t size) {
  text.reserve(size);
  if (size < kLarge) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + size) / page * page;
  // Only a hint: where it is refused the text simply takes small pages.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace vintrel_lib::shell
