#include "sentry/event.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "build_config.hpp"

namespace vintrel_lib::sentry {
namespace {

std::string hex(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string address_text(std::uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The service names an ELF image by the first 16 bytes of its build id read as a GUID, whose
// first three fields are little-endian.
std::string debug_id(const std::string& build_id) {
  std::array<unsigned char, 16> guid{};
  std::memcpy(guid.data(), build_id.data(), std::min(build_id.size(), guid.size()));
  std::swap(guid[0], guid[3]);
  std::swap(guid[1], guid[2]);
  std::swap(guid[4], guid[5]);
  std::swap(guid[6], guid[7]);
  std::string text = hex(guid.data(), guid.size());
  return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" +
         text.substr(16, 4) + "-" + text.substr(20);
}

std::string gnu_build_id(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
    const auto* end = at + header.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      const unsigned char* name = at + sizeof(ElfW(Nhdr));
      const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
      if (desc + note->n_descsz > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0) {
        return std::string(reinterpret_cast<const char*>(desc), note->n_descsz);
      }
      at = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return {};
}

int collect_image(dl_phdr_info* info, std::size_t, void* data) {
  auto* images = static_cast<std::vector<Image>*>(data);
  std::uint64_t low = UINT64_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    low = std::min<std::uint64_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<std::uint64_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  if (low >= high) return 0;
  Image image;
  image.start = low;
  image.size = high - low;
  image.build_id = gnu_build_id(info);
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    image.name = base_name(info->dlpi_name);
  } else if (images->empty()) {
    // The first entry without a name is the program itself.
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    image.name = n > 0 ? base_name(std::string_view(path, static_cast<std::size_t>(n))) : "";
  }
  images->push_back(std::move(image));
  return 0;
}

bool continues_name(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         (c != '\0' && std::strchr("._-~+@", c) != nullptr) ||
         static_cast<unsigned char>(c) >= 0x80;
}

base::Json os_context() {
  base::Json os = {{"name", "Linux"}};
  struct utsname system {};
  // Only the kernel release: the node name is the host's name.
  if (::uname(&system) == 0) os["kernel_version"] = system.release;
  return os;
}

}  // namespace

std::string new_event_id() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled < bytes.size()) {
    // Without the kernel's randomness an id only needs to be distinct, not secret.
    static std::uint64_t counter = 0;
    auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::uint64_t mix[2] = {static_cast<std::uint64_t>(now), ++counter};
    std::memcpy(bytes.data(), mix, sizeof mix);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  return hex(bytes.data(), bytes.size());
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  long long fraction = millis % 1000;
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                fraction);
  return text;
}

Event base_event(std::chrono::system_clock::time_point time) {
  return {
      {"event_id", new_event_id()},
      {"timestamp", rfc3339_utc(time)},
      {"platform", "native"},
      {"level", "fatal"},
      {"environment", "production"},
      {"contexts", {{"os", os_context()}}},
      {"sdk", {{"name", kSdkName}, {"version", config::kVersionText}}},
  };
}

void add_exception(Event& event, std::string_view type, std::string_view value,
                   base::Json mechanism, const std::vector<Frame>& frames) {
  base::Json exception = {{"type", type}, {"value", value}, {"mechanism", std::move(mechanism)}};
  std::map<const Image*, bool> used;
  if (!frames.empty()) {
    base::Json list = base::Json::array();
    // The service lists frames oldest first.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      base::Json frame = {{"instruction_addr", address_text(it->address)}};
      if (!it->function.empty()) frame["function"] = it->function;
      if (it->image != nullptr) {
        frame["package"] = it->image->name;
        frame["image_addr"] = address_text(it->image->start);
        used[it->image] = true;
      }
      list.push_back(std::move(frame));
    }
    exception["stacktrace"] = {{"frames", std::move(list)}};
  }
  event["exception"] = {{"values", base::Json::array({std::move(exception)})}};
  if (used.empty()) return;
  base::Json images = base::Json::array();
  for (const auto& [image, _] : used) {
    base::Json entry = {{"type", "elf"},
                        {"code_file", image->name},
                        {"image_addr", address_text(image->start)},
                        {"image_size", image->size}};
    if (!image->build_id.empty()) {
      entry["code_id"] = hex(image->build_id.data(), image->build_id.size());
      entry["debug_id"] = debug_id(image->build_id);
    }
    images.push_back(std::move(entry));
  }
  event["debug_meta"] = {{"images", std::move(images)}};
}

std::vector<Image> loaded_images() {
  std::vector<Image> images;
  ::dl_iterate_phdr(collect_image, &images);
  return images;
}

const Image* image_of(const std::vector<Image>& images, std::uint64_t address) {
  for (const auto& image : images) {
    if (address >= image.start && address - image.start < image.size) return &image;
  }
  return nullptr;
}

void scrub_home(base::Json& value, std::string_view home) {
  if (home.size() < 2) return;  // "/" or nothing: nothing personal to hide
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
      std::size_t end = at + home.size();
      // Only a whole name: "/home/al" must not eat into "/home/alice".
      if (end < text.size() && continues_name(text[end])) continue;
      text.replace(at, home.size(), "~");
    }
  } else if (value.is_structured()) {
    for (auto& member : value) scrub_home(member, home);
  }
}

std::string demangle(const char* mangled) {
  if (mangled == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

}  // namespace vintrel_lib::sentry
