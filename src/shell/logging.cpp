#include "shell/logging.hpp"

#include <glib.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

namespace vintrel_lib::shell::logging {
namespace {

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sinks() {
  static auto sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sinks;
}

// spdlog's own level names ("warning", lower case) are fixed in the packaged library.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    auto name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }
};

// Hands each formatted line to a callback (the window's log event).
class CallbackSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CallbackSink(LineCallback callback)
      : base_sink(make_line_formatter()), callback_(std::move(callback)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buffer;
    formatter_->format(msg, buffer);
    std::string line(buffer.data(), buffer.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    callback_(line, msg.level);
  }
  void flush_() override {}

 private:
  LineCallback callback_;
};

struct Installed {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
};

Installed& installed() {
  static Installed value;
  return value;
}

// Applies the start-up size rule, then opens the file for appending.
Result<spdlog::sink_ptr> open_log_file(const std::filesystem::path& path) {
  std::error_code error;
  bool truncate = false;
  auto size = std::filesystem::file_size(path, error);
  if (!error && size > kLogFileSizeLimit) {
    // A file that cannot be deleted is emptied instead, so the limit still holds.
    truncate = !std::filesystem::remove(path, error);
  }
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), truncate);
    sink->set_formatter(make_line_formatter());
    return spdlog::sink_ptr(std::move(sink));
  } catch (const spdlog::spdlog_ex& e) {
    return fail("unable to open log file " + path.string() + ": " + e.what());
  }
}

struct Decoded {
  char32_t cp = 0;
  std::size_t length = 1;
  bool valid = false;
};

// One character, or the maximal invalid subpart (Unicode's rule, which counts a truncated
// sequence as one error; GLib's make_valid counts each byte).
Decoded decode_at(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t more = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < more; ++k) {
    if (at + length >= bytes.size()) return {0, length, false};
    unsigned char next = byte(at + length);
    if (next < low || next > high) return {0, length, false};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (next & 0x3F);
    ++length;
  }
  return {cp, length, true};
}

// The characters that debug notation writes as \u{...}: controls and the common invisible ones.
bool is_unprintable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& target) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = std::make_shared<spdlog::logger>(target, shared_sinks());
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

void add_sink(spdlog::sink_ptr sink) { shared_sinks()->add_sink(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { shared_sinks()->remove_sink(sink); }

Result<void> init_logging(const LogSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.folder, error);
  if (error) {
    return fail("unable to create log folder " + settings.folder.string() + ": " + error.message());
  }

  std::vector<spdlog::sink_ptr> sinks;
  if (settings.to_stdout) {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(make_line_formatter());
    sinks.push_back(std::move(out));
  }
  for (const auto& name : {settings.product_name + ".log", std::string("logs.log")}) {
    auto file = open_log_file(settings.folder / name);
    if (!file) return Error{file.error()};
    sinks.push_back(std::move(file.value()));
  }
  if (settings.on_line) sinks.push_back(std::make_shared<CallbackSink>(settings.on_line));

  auto& state = installed();
  std::lock_guard lock(state.mutex);
  for (const auto& old : state.sinks) remove_sink(old);
  for (const auto& sink : sinks) add_sink(sink);
  state.sinks = std::move(sinks);
  return {};
}

void stop_logging() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  for (const auto& sink : state.sinks) remove_sink(sink);
  state.sinks.clear();
}

std::filesystem::path default_log_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_state_dir()) / std::string(identifier);
}

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelNameFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return formatter;
}

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::err:
    case spdlog::level::critical:
      return "ERROR";
    default:
      return "OFF";
  }
}

std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string debug_quoted(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    auto decoded = decode_at(bytes, at);
    if (!decoded.valid) {
      for (std::size_t i = 0; i < decoded.length; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      static_cast<unsigned char>(bytes[at + i]));
        out += escaped;
      }
    } else {
      switch (decoded.cp) {
        case U'\0':
          out += "\\0";
          break;
        case U'\t':
          out += "\\t";
          break;
        case U'\r':
          out += "\\r";
          break;
        case U'\n':
          out += "\\n";
          break;
        case U'\\':
          out += "\\\\";
          break;
        case U'"':
          out += "\\\"";
          break;
        default:
          if (is_unprintable(decoded.cp)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(decoded.cp));
            out += escaped;
          } else {
            out.append(bytes.substr(at, decoded.length));
          }
      }
    }
    at += decoded.length;
  }
  out += '"';
  return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_quoted(*value) + ")" : "None";
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    auto decoded = decode_at(bytes, at);
    if (decoded.valid) {
      out.append(bytes.substr(at, decoded.length));
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
    at += decoded.length;
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    auto decoded = decode_at(bytes, at);
    if (!decoded.valid) return false;
    at += decoded.length;
  }
  return true;
}

}  // namespace vintrel_lib::shell::logging
