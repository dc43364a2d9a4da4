#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vintrel_lib::shell::updater {

// A release's publish date as the manifest gave it: the local time and its UTC offset.
struct PublishDate {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC

  bool operator==(const PublishDate&) const = default;
};

// Reads an RFC 3339 date-time ("2025-07-01T09:05:30.250+02:00"). Fraction digits past the ninth
// are dropped.
Result<PublishDate> parse_rfc3339(std::string_view text);

// "2025-07-01 9:05:30.25 +02:00:00": date, unpadded hour, fraction without trailing zeros (or
// "0"), and the offset with seconds, as the manifest gave it.
std::string date_text(const PublishDate& date);

}  // namespace vintrel_lib::shell::updater
