#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace vintrel_lib::sentry {

// One error event as it travels to the service.
using Event = base::Json;

inline constexpr const char* kSdkName = "vintrel.native";

// A loaded program or library, as far as a report names it.
struct Image {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::string name;      // the file name only: an install path can hold the user's name
  std::string build_id;  // raw bytes of the GNU build id, may be empty
};

// One code address of a stack, resolved as far as is known.
struct Frame {
  std::uint64_t address = 0;
  std::string function;
  const Image* image = nullptr;
};

// 32 lower-case hexadecimal characters of a random (version 4) UUID.
std::string new_event_id();

// "YYYY-MM-DDTHH:MM:SS.mmmZ"
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// The members every event carries: id, time, platform, level, environment, the operating system
// and the client. Deliberately no release name, user, host name, breadcrumbs or environment.
Event base_event(std::chrono::system_clock::time_point time);

// Adds exception.values[0] with its mechanism and stack (frames given innermost first), and
// debug_meta.images for the images the frames fall in.
void add_exception(Event& event, std::string_view type, std::string_view value,
                   base::Json mechanism, const std::vector<Frame>& frames);

// The images loaded in this process now. Not for signal handlers.
std::vector<Image> loaded_images();

// The image that holds the address, or null.
const Image* image_of(const std::vector<Image>& images, std::uint64_t address);

// Every text of the event with the home directory written as "~", so that paths in messages
// do not carry the user's name.
void scrub_home(base::Json& value, std::string_view home);

// The human-readable name of a C++ type name as the compiler mangles it.
std::string demangle(const char* mangled);

}  // namespace vintrel_lib::sentry
