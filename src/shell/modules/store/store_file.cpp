/*
 * Turns a store file into a JSON object and writes text back through a temporary file beside the
 * target. Loading reports no error: it gives an empty object instead, with keep_aside set when a
 * file was there. Writing removes the temporary file on failure and returns the system's error
 * text.
 */
#include "shell/modules/store/store_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/posix_io.hpp"

namespace vintrel_lib::shell::modules {
namespace {

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

LoadedStore load_store_file(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // Streaming zero characters sets the fail bit, so an empty file also ends here with keep_aside
  // true.
  if (!in || !(text << in.rdbuf())) return {Json::object(), true};
  Json data = Json::parse(text.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return {Json::object(), true};
  return {std::move(data), false};
}

Result<void> write_store_file(const std::filesystem::path& file, const std::string& text) {
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error("failed to create " + temp, errno));
  int error = fill_replacement(fd, file.string(), text);
  if (error == 0) error = put_in_place(temp, file.string());
  if (error != 0) {
    ::unlink(temp.c_str());
    // kWroteNothing is swapped for EIO so that strerror gets an errno value.
    return fail(
        system_error("failed to write " + file.string(), error == kWroteNothing ? EIO : error));
  }
  return {};
}

}  // namespace vintrel_lib::shell::modules
