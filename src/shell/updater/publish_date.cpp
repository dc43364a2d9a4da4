/*
 * Reads an RFC 3339 date-time and writes a date back out in a different layout. The parser moves
 * one cursor, `at`, from left to right; its helpers advance it only past what they accept, and
 * each range is checked once its fields are read. The local time and its offset are kept apart
 * throughout, with no conversion to UTC.
 */
#include "shell/updater/publish_date.hpp"

#include <cstdio>
#include <cstdlib>

namespace vintrel_lib::shell::updater {
namespace {

// A century is a leap year only when 400 divides it: 2000 is one, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be within 1 to 12, as it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `at`, advancing it.
bool digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  // On a failure `value` may hold a partial number, while `at` stays where it was.
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

Result<PublishDate> parse_rfc3339(std::string_view text) {
  const auto invalid = [&](const char* why) {
    return fail("'" + std::string(text) + "' is not an RFC 3339 date and time: " + why);
  };
  PublishDate date;
  std::size_t at = 0;
  if (!digits(text, at, 4, date.year) || !expect(text, at, '-') ||
      !digits(text, at, 2, date.month) || !expect(text, at, '-') ||
      !digits(text, at, 2, date.day)) {
    return invalid("expected a date YYYY-MM-DD");
  }
  // This has to come before the day check, which looks the month up in a table.
  if (date.month < 1 || date.month > 12) return invalid("month out of range");
  if (date.day < 1 || date.day > days_in_month(date.year, date.month)) {
    return invalid("day out of range");
  }
  if (at >= text.size() || (text[at] != 'T' && text[at] != 't')) {
    return invalid("expected 'T' between date and time");
  }
  ++at;
  if (!digits(text, at, 2, date.hour) || !expect(text, at, ':') ||
      !digits(text, at, 2, date.minute) || !expect(text, at, ':') ||
      !digits(text, at, 2, date.second)) {
    return invalid("expected a time HH:MM:SS");
  }
  // 60 is a leap second, which the grammar allows.
  if (date.hour > 23 || date.minute > 59 || date.second > 60) return invalid("time out of range");
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    // The first digit is worth 100000000 ns and each next one a tenth of that, so ".25" adds
    // 200000000 and 50000000. After nine digits the scale is 0: further digits are still consumed
    // but add nothing.
    std::uint32_t scale = 100000000;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) {
      date.nanosecond += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
    }
    if (count == 0) return invalid("expected digits after '.'");
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours = 0, minutes = 0;
    if (!digits(text, at, 2, hours) || !expect(text, at, ':') || !digits(text, at, 2, minutes)) {
      return invalid("expected an offset +HH:MM");
    }
    if (hours > 23 || minutes > 59) return invalid("offset out of range");
    // The sign applies to hours and minutes together: "-05:30" gives -19800.
    date.offset_seconds = sign * (hours * 3600 + minutes * 60);
  } else {
    return invalid("expected 'Z' or an offset");
  }
  // The whole text must be used up, so even a trailing blank is refused.
  if (at != text.size()) return invalid("unexpected text after the offset");
  return date;
}

std::string date_text(const PublishDate& date) {
  char year[16];
  // The parser yields 0 to 9999 only; a date filled in otherwise gets a signed year, such as
  // +12345 or -0005.
  if (date.year < 0 || date.year > 9999) {
    std::snprintf(year, sizeof year, "%+05d", date.year);
  } else {
    std::snprintf(year, sizeof year, "%04d", date.year);
  }
  std::string fraction = "0";
  if (date.nanosecond != 0) {
    char digits[16];
    // Padding to nine digits keeps leading zeros: 50000000 becomes "050000000" and then "05".
    // Being nonzero, the text has a digit at which the trimming stops.
    std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(date.nanosecond));
    fraction = digits;
    fraction.erase(fraction.find_last_not_of('0') + 1);
  }
  // The sign is printed separately, so -1800 still reads as -00:30:00 although its hours are zero.
  const int offset = std::abs(date.offset_seconds);
  char out[96];
  std::snprintf(out, sizeof out, "%s-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", year, date.month,
                date.day, date.hour, date.minute, date.second, fraction.c_str(),
                date.offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60, offset % 60);
  return out;
}

}  // namespace vintrel_lib::shell::updater
