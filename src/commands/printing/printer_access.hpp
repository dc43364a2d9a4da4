#pragma once

#include <cups/cups.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// The small layer between the printing commands and the CUPS client library. Every operation that
// talks to CUPS reads the destination list afresh and frees it before it returns, on a connection
// of its own whose waits are bounded: the library's shared one waits as long as the server lets it.
namespace vintrel_lib::commands::printing {

enum class PrinterState { Ready, Offline, Paused, Printing, Unknown };

// "READY", "OFFLINE", "PAUSED", "PRINTING" or "UNKNOWN".
std::string_view state_name(PrinterState state);

// One CUPS destination as the commands work with it.
struct PrinterRecord {
  std::string display_name;      // "printer-info" trimmed; the queue name when that is empty
  std::string destination_name;  // the queue that jobs go to
  bool is_default = false;
  PrinterState state = PrinterState::Unknown;

  bool operator==(const PrinterRecord&) const = default;
};

// The IPP printer states that have names of their own.
inline constexpr std::uint32_t kIppStateIdle = 3;
inline constexpr std::uint32_t kIppStateProcessing = 4;
inline constexpr std::uint32_t kIppStateStopped = 5;

// Reads "printer-state" as an unsigned decimal with an optional leading "+". Absent, empty,
// overflowing or malformed values read as 0, which names no state.
std::uint32_t parse_state_number(const char* text);

// "offline-report" among the reasons wins over whatever "printer-state" says.
PrinterState printer_state(const char* state_option, const char* reasons_option);

// Removes Unicode white space at both ends of UTF-8 text.
std::string trim_white_space(std::string_view text);

PrinterRecord record_from_dest(const cups_dest_t& dest);

// The first record whose display name equals `name` exactly, else the first whose queue name
// does. An empty name matches nothing: it is what the page sends while no printer was chosen.
std::optional<PrinterRecord> find_in(const std::vector<PrinterRecord>& printers,
                                     std::string_view name);

// How long listing the printers may take, every request of it together, before the print server
// counts as not answering. A server that answers at all answers in a fraction of that.
inline constexpr std::chrono::milliseconds kListingBound{4000};

// How long a job may wait on the print server without any progress before it is given up. Only a
// stall counts: a large job that keeps moving may take longer.
inline constexpr std::chrono::milliseconds kStallBound{5000};

inline constexpr const char* kListNoAnswer =
    "The print system did not answer, so no printers could be listed.";
inline constexpr const char* kPrintNoAnswer =
    "The print system did not answer, so the job may not have been printed.";

// The print server the client library is configured for: a socket path, or host:port.
std::string server_name();

// Every destination CUPS knows, in its order; empty when CUPS knows none or cannot be reached.
// Fails with kListNoAnswer when the server takes the connection but does not answer in `bound`
// (a stopped scheduler does just that).
base::Result<std::vector<PrinterRecord>> list_printers(
    std::chrono::milliseconds bound = kListingBound);

// The destination `find_in` picks, or nothing; fails as `list_printers` does.
base::Result<std::optional<PrinterRecord>> find_printer(std::string_view name);

// The display names as a log line lists them: ["a", "b\"c"], each quoted and escaped so that
// no name can hide or fake a separator; [] for none.
std::string bracketed_names(const std::vector<PrinterRecord>& printers);

inline constexpr const char* kTempFileFailure = "Failed to create temp file";
inline constexpr const char* kSubmitFailure = "cupsPrintFile failed";

// Names a job file by the nanoseconds within the current second.
std::string nanosecond_stem();

// Writes the bytes unchanged to a new file of the folder, readable by the owner only. The file is
// created exclusively and never through a link, so a name planted in a shared folder is skipped
// for the next one `next_name` gives. Fails with kTempFileFailure, leaving nothing behind.
base::Result<std::filesystem::path> write_job_file(
    const std::filesystem::path& folder, std::span<const std::uint8_t> bytes,
    const std::function<std::string()>& next_name = nanosecond_stem);

// Sends the bytes as one raw job, titled with the path of its temporary file, to the record's
// queue. The file is removed once CUPS has taken it or refused it. Fails with kSubmitFailure when
// CUPS refuses the job and with kPrintNoAnswer when it stalls for `stall`.
base::Result<void> submit(const PrinterRecord& printer, std::span<const std::uint8_t> bytes,
                          const std::filesystem::path& temp_folder,
                          std::chrono::milliseconds stall = kStallBound);

}  // namespace vintrel_lib::commands::printing
