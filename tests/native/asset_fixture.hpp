#pragma once

#include <brotli/encode.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/asset_table.hpp"
#include "shell/assets/content_sniff.hpp"
#include "shell/logging.hpp"

namespace vintrel_test {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(),
                             &size, out.data())) {
    throw std::runtime_error("cannot compress the fixture");
  }
  out.resize(size);
  return out;
}

// A small asset table built the way the generator builds the real one: every file compressed
// and sniffed. The fixture owns the bytes, so it must outlive the tables it makes.
class FixtureTable {
 public:
  FixtureTable& add(std::string key, std::string_view content) {
    std::vector<std::uint8_t> raw = bytes_of(content);
    std::string sniffed(vintrel_lib::shell::sniff_content_type(raw));
    files_.push_back({std::move(key), brotli_compress(raw), std::move(sniffed)});
    return *this;
  }

  // Stores the data as it is, without compressing it (a damaged entry).
  FixtureTable& add_stored(std::string key, std::vector<std::uint8_t> data) {
    files_.push_back({std::move(key), std::move(data), ""});
    return *this;
  }

  vintrel_lib::shell::AssetTable table(
      std::vector<std::string> every_page = {},
      vintrel_lib::shell::AssetTable::PageHashes per_page = {}) const {
    std::vector<vintrel_lib::shell::AssetEntry> entries;
    for (const File& file : files_) entries.push_back({file.key, file.data, file.sniffed});
    return vintrel_lib::shell::AssetTable(std::move(entries), std::move(every_page),
                                          std::move(per_page));
  }

 private:
  struct File {
    std::string key;
    std::vector<std::uint8_t> data;
    std::string sniffed;
  };
  std::deque<File> files_;  // a deque never moves what it holds, so entries stay valid
};

// Collects the debug lines of one log target while it lives.
class CapturedDebugLines {
 public:
  explicit CapturedDebugLines(std::string target)
      : sink_(std::make_shared<Sink>(std::move(target))) {
    vintrel_lib::shell::logging::add_sink(sink_);
  }
  ~CapturedDebugLines() { vintrel_lib::shell::logging::remove_sink(sink_); }
  CapturedDebugLines(const CapturedDebugLines&) = delete;
  CapturedDebugLines& operator=(const CapturedDebugLines&) = delete;

  std::vector<std::string> lines() const { return sink_->lines(); }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit Sink(std::string target) : target_(std::move(target)) {}
    std::vector<std::string> lines() {
      std::lock_guard lock(mutex_);
      return lines_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      if (msg.level != spdlog::level::debug || msg.logger_name != target_) return;
      lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

   private:
    std::string target_;
    std::vector<std::string> lines_;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace vintrel_test
