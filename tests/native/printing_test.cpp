/*
 * Checks the printing helpers by calling them directly, without a running print server. CUPS
 * destinations are built in memory and turned into records, and hand-made records then go through
 * the lookup by name and the bracketed list of names. The bridge objects are compared as exact
 * JSON text. The job file tests write into a fresh temporary folder each, then look at the result
 * on disk: bytes, name, permissions and what is left after a failure. Two of them change
 * process-wide settings, the umask and the file size limit, and put them back before checking the
 * written file.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/printing/printer_access.hpp"
#include "types/printer_dto.hpp"

namespace {

namespace fs = std::filesystem;
using vintrel_lib::base::Json;
using vintrel_lib::commands::printing::bracketed_names;
using vintrel_lib::commands::printing::find_in;
using vintrel_lib::commands::printing::kTempFileFailure;
using vintrel_lib::commands::printing::PrinterRecord;
using vintrel_lib::commands::printing::PrinterState;
using vintrel_lib::commands::printing::record_from_dest;
using vintrel_lib::commands::printing::trim_white_space;
using vintrel_lib::commands::printing::write_job_file;
using vintrel_lib::types::PrinterDTO;

// Ties a scratch folder to a scope: the constructor creates it and the destructor deletes it with
// everything inside, so a test that stops early at an ASSERT still cleans up.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vintrel-print-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer it is given, which is why the pattern is
    // a mutable string and not a literal.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, since an
    // exception leaving a destructor would end the whole test run.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps bytes such as 0x0d and 0x0a as they are on disk. A file that cannot be opened
// reads as an empty string, so an expected empty result does not prove that the file exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> every_byte_value() {
  std::vector<std::uint8_t> bytes;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never reach 256. The
  // result runs from 0x00 to 0xff, 256 bytes, and its length matters to the test that caps the
  // file size at 100.
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// ---- A CUPS destination read into a record -----------------------------------------------------

struct DestCase {
  const char* label;
  // For these three options nullopt means the option is left out of the destination, while "" adds
  // it with an empty value. The two are separate cases: both a missing and an empty state must
  // give Unknown.
  std::optional<const char*> info;
  std::optional<const char*> state;
  std::optional<const char*> reasons;
  int is_default;
  std::string display_name;
  PrinterState expected_state;
  bool expected_default;
};

std::vector<DestCase> dest_cases() {
  const auto none = std::nullopt;
  return {
      {"idle", "Front Desk", "3", "none", 1, "Front Desk", PrinterState::Ready, true},
      {"processing with a plus", "Front Desk", "+4", none, 0, "Front Desk", PrinterState::Printing,
       false},
      {"stopped", "Front Desk", "5", "paused", 0, "Front Desk", PrinterState::Paused, false},
      {"leading zeros", "Front Desk", "003", none, 0, "Front Desk", PrinterState::Ready, false},
      {"another IPP value", "Front Desk", "7", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"zero", "Front Desk", "0", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"letters", "Front Desk", "abc", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"empty state", "Front Desk", "", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"missing state", "Front Desk", none, none, 0, "Front Desk", PrinterState::Unknown, false},
      {"two plus signs", "Front Desk", "++3", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"a plus alone", "Front Desk", "+", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"negative", "Front Desk", "-3", none, 0, "Front Desk", PrinterState::Unknown, false},
      {"blank around", "Front Desk", " 3 ", none, 0, "Front Desk", PrinterState::Unknown, false},
      // 2^32 + 3 must not wrap round to the idle state.
      {"overflowing", "Front Desk", "4294967299", none, 0, "Front Desk", PrinterState::Unknown,
       false},
      {"offline report while idle", "Front Desk", "3", "offline-report", 0, "Front Desk",
       PrinterState::Offline, false},
      {"offline report among others", "Front Desk", "4", "media-empty-warning,offline-report", 0,
       "Front Desk", PrinterState::Offline, false},
      {"offline report without a state", "Front Desk", none, "offline-report", 0, "Front Desk",
       PrinterState::Offline, false},
      {"other reasons keep the state", "Front Desk", "5", "paused,media-needed", 0, "Front Desk",
       PrinterState::Paused, false},
      {"description trimmed", "  Padded \t", "3", none, 0, "Padded", PrinterState::Ready, false},
      // Without a description the queue is known by its name.
      {"no description", none, "3", none, 0, "desk_queue", PrinterState::Ready, false},
      {"empty description", "", "3", none, 0, "desk_queue", PrinterState::Ready, false},
      {"blank description", " \t ", "3", none, 0, "desk_queue", PrinterState::Ready, false},
      // Only an is-default field of exactly 1 marks the default.
      {"default field 2", "Front Desk", "3", none, 2, "Front Desk", PrinterState::Ready, false},
  };
}

TEST(PrinterRecords, AreReadFromTheDestinationOptions) {
  for (const DestCase& c : dest_cases()) {
    SCOPED_TRACE(c.label);
    char name[] = "desk_queue";
    // Zero options and a null array are the starting point cupsAddOption expects. The name is a
    // local array because the CUPS field is a non-const char pointer.
    cups_dest_t dest{name, nullptr, c.is_default, 0, nullptr};
    // cupsAddOption may move the array, so it takes the address of the pointer, and it returns the
    // new count. Both have to be carried into the next call and into cupsFreeOptions.
    if (c.info)
      dest.num_options = cupsAddOption("printer-info", *c.info, dest.num_options, &dest.options);
    if (c.state)
      dest.num_options = cupsAddOption("printer-state", *c.state, dest.num_options, &dest.options);
    if (c.reasons) {
      dest.num_options =
          cupsAddOption("printer-state-reasons", *c.reasons, dest.num_options, &dest.options);
    }
    const PrinterRecord record = record_from_dest(dest);
    // The options are freed before the checks, so the record must hold its own copies of the texts
    // and not point into the destination.
    cupsFreeOptions(dest.num_options, dest.options);

    EXPECT_EQ(record.display_name, c.display_name);
    EXPECT_EQ(record.destination_name, "desk_queue");
    EXPECT_EQ(record.state, c.expected_state);
    EXPECT_EQ(record.is_default, c.expected_default);
  }
}

TEST(PrinterRecords, TrimWhiteSpaceOfEveryKindAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Front Desk", "Front Desk"},
      {"  Front  Desk  ", "Front  Desk"},
      {"\t\n\v\f\rDesk\r\n", "Desk"},
      {"\u00a0Desk\u3000", "Desk"},
      {"\u2003\u2028Desk\u205f\u0085", "Desk"},
      {"Caf\u00e9 ", "Caf\u00e9"},
      {"   ", ""},
      {"", ""},
      // A zero-width space is not white space; a cut-off sequence stays as it was.
      {"\u200bDesk\u200b", "\u200bDesk\u200b"},
      {"Desk \xc2", "Desk \xc2"},
      {"\xa0 Desk", "\xa0 Desk"},
  };
  for (const auto& [text, trimmed] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(trim_white_space(text), trimmed);
  }
}

// ---- Finding the printer a job goes to ------------------------------------------------------

PrinterRecord record(std::string display_name, std::string destination_name) {
  // Lookup and listing are checked by name alone, so the default flag and the state are fixed
  // fillers here.
  return {std::move(display_name), std::move(destination_name), false, PrinterState::Ready};
}

TEST(FindPrinter, TriesDescriptionsBeforeQueueNamesAndComparesExactly) {
  // The third and fourth entries cross over: "Front" is the queue of one and the description of
  // the other. A single pass testing both fields would stop at the third entry and return "Front",
  // whereas descriptions first gives "kitchen_queue".
  const std::vector<PrinterRecord> printers = {
      record("Receipt Desk", "desk_a"), record("Receipt Desk", "desk_b"),
      record("Kitchen", "Front"),       record("Front", "kitchen_queue"),
      record("", "unnamed_queue"),      record("Bar", "desk_a2"),
  };
  // The expected value is the queue name, because the description "Receipt Desk" is shared and
  // could not tell which of the two entries was returned.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      // Two destinations with one description: always the first.
      {"Receipt Desk", "desk_a"},
      {"desk_b", "desk_b"},
      // A description wins over an earlier queue of that name.
      {"Front", "kitchen_queue"},
      {"Kitchen", "Front"},
      {"unnamed_queue", "unnamed_queue"},
      {"Receipt Desk ", std::nullopt},
      {" Receipt Desk", std::nullopt},
      {"receipt desk", std::nullopt},
      {"desk", std::nullopt},
      {"Receipt", std::nullopt},
      // Nothing chosen yet must not fall on the queue without a description.
      {"", std::nullopt},
  };
  for (const auto& [name, destination] : cases) {
    SCOPED_TRACE("\"" + name + "\"");
    const auto found = find_in(printers, name);
    // Has to be an ASSERT: if the lookup found something where nothing was expected, the code
    // below would dereference an empty optional.
    ASSERT_EQ(found.has_value(), destination.has_value());
    if (found) {
      EXPECT_EQ(found->destination_name, *destination);
    }
  }
  EXPECT_FALSE(find_in({}, "Receipt Desk"));
}

TEST(FindPrinter, NamesOnOfferAreListedQuotedAndEscaped) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "[]"},
      {{"Receipt Desk"}, R"(["Receipt Desk"])"},
      {{"Receipt Desk", "Receipt Desk", ""}, R"(["Receipt Desk", "Receipt Desk", ""])"},
      {{"Say \"hi\"", "back\\slash", "a\", \"b"}, R"(["Say \"hi\"", "back\\slash", "a\", \"b"])"},
      {{"tab\there", "line\nbreak", "\x1b[31mred"},
       R"(["tab\there", "line\nbreak", "\u{1b}[31mred"])"},
  };
  for (const auto& [names, text] : cases) {
    SCOPED_TRACE(text);
    std::vector<PrinterRecord> printers;
    for (const std::string& name : names) printers.push_back(record(name, "queue"));
    EXPECT_EQ(bracketed_names(printers), text);
  }
}

// ---- The bridge form of the list -------------------------------------------------------------

TEST(PrinterDto, TravelsAsCompactObjectsWithKeysInOrder) {
  const std::vector<PrinterDTO> printers = {{"Receipt \"Desk\"", "READY", true},
                                            {"", "OFFLINE", false}};
  // Comparing the dumped text, not a parsed value, is what pins the key order name, state,
  // is_default and the absence of blanks. The two raw literals join into one string.
  EXPECT_EQ(Json(printers).dump(),
            R"([{"name":"Receipt \"Desk\"","state":"READY","is_default":true},)"
            R"({"name":"","state":"OFFLINE","is_default":false}])");
  EXPECT_EQ(Json(std::vector<PrinterDTO>{}).dump(), "[]");
}

// ---- The job's temporary file ----------------------------------------------------------------

unsigned mode_of(const fs::path& path) {
  struct stat status;
  // lstat looks at the entry itself, so a symbolic link would show its own mode and not that of
  // its target. The mask drops the file type and keeps the permission and special bits. A failed
  // call gives 0, which cannot pass for 0600.
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(JobFile, HoldsTheBytesUnchangedForTheOwnerOnly) {
  TempDir dir;
  const auto bytes = every_byte_value();
  // Even a permissive umask must not open the job to other users.
  const mode_t old_mask = ::umask(0);
  // With a umask of 0 the system removes no permission bits, so the 0600 checked below must come
  // from write_job_file itself. The old mask returns before the ASSERT, which would otherwise
  // leave the function with the mask still cleared.
  const auto file = write_job_file(dir.path(), bytes);
  ::umask(old_mask);
  ASSERT_TRUE(file) << file.error();

  EXPECT_EQ(file.value().parent_path(), dir.path());
  const std::string stem = file.value().filename().string();
  // An empty name would pass the digits check below, as nothing in it is a non-digit, and would
  // then make stoull throw.
  ASSERT_FALSE(stem.empty());
  EXPECT_EQ(stem.find_first_not_of("0123456789"), std::string::npos) << stem;
  EXPECT_LT(std::stoull(stem), 1'000'000'000ULL);
  // Building the string from iterators keeps the zero byte at the front, where a C string would
  // end at once.
  EXPECT_EQ(read_file(file.value()), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(mode_of(file.value()), 0600u);
}

TEST(JobFile, NeverWritesThroughWhatIsAlreadyThere) {
  TempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere";
  std::ofstream(elsewhere) << "keep";
  // Three names are taken in three ways: 100 links to an existing file, 101 links to a missing one
  // and 102 is a plain file. An ordinary create would follow 101 and make "missing" appear, so the
  // file has to be created exclusively.
  fs::create_symlink(elsewhere, dir.path() / "100");
  fs::create_symlink(dir.path() / "missing", dir.path() / "101");
  std::ofstream(dir.path() / "102") << "older job";

  // The supplied names count up from 100. Each taken one is passed over, so the fourth attempt,
  // 103, is the first to succeed.
  int next = 100;
  const auto file = write_job_file(dir.path(), std::vector<std::uint8_t>{0x1b, 0x40},
                                   [&] { return std::to_string(next++); });
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file.value(), dir.path() / "103");
  EXPECT_EQ(read_file(file.value()), "\x1b@");
  EXPECT_EQ(read_file(elsewhere), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_EQ(read_file(dir.path() / "102"), "older job");
}

TEST(JobFile, FailsWithItsTextAndLeavesNothing) {
  TempDir dir;
  // Here it is the folder that is missing, so no choice of file name could help and the fixed
  // failure text is expected.
  const auto missing = write_job_file(dir.path() / "no-such-folder", every_byte_value());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kTempFileFailure);

  // A name that stays taken ends the attempts instead of looping.
  std::ofstream(dir.path() / "7") << "taken";
  int calls = 0;
  const auto taken = write_job_file(dir.path(), every_byte_value(), [&] {
    ++calls;
    return std::string("7");
  });
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), kTempFileFailure);
  // The bounds leave the exact number of attempts open: at least one retry must follow a clash,
  // and the retries must end.
  EXPECT_GT(calls, 1);
  EXPECT_LT(calls, 1000);
  EXPECT_EQ(read_file(dir.path() / "7"), "taken");
}

TEST(JobFile, IsRemovedWhenItCannotBeWrittenInFull) {
  TempDir dir;
  // A file size limit below the job makes the write stop short.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ kills the process when a write goes past the limit. Once it is ignored, the
  // write fails with an error that write_job_file can handle.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
  // limit again. Of the 256 bytes at most 100 fit, so a partial file exists for a moment and must
  // be gone at the end.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto file = write_job_file(dir.path(), every_byte_value());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), kTempFileFailure);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(JobFile, EmptyJobGivesAnEmptyFile) {
  TempDir dir;
  // No bytes to write is not a failure: the call must succeed and leave a file of length zero.
  const auto file = write_job_file(dir.path(), {});
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(fs::file_size(file.value()), 0u);
}

}  // namespace
