/*
 * Carries out the page's two printing requests, listing the printers and sending a job, through
 * the printer_access functions, and logs how each went. A print looks the name up in a fresh
 * listing, then submits the bytes by way of a temporary file; failures travel back as text in the
 * Result. ListingInTurn runs no listing itself: the caller that gets true from join must run one
 * and call finish even when it failed, or those who joined stay unanswered and later joins keep
 * getting false.
 */
#include "commands/printing/printing_commands.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "commands/printing/printer_access.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::printing {
namespace {

std::shared_ptr<spdlog::logger> logger() { return shell::logging::get(shell::logging::kPrinting); }

types::PrinterDTO printer_to_dto(const PrinterRecord& printer) {
  return {printer.display_name, std::string(state_name(printer.state)), printer.is_default};
}

// The system's temporary folder (TMPDIR when set); nothing when that names no folder.
std::optional<std::filesystem::path> temp_folder() {
  // With the error_code overload a TMPDIR that names no folder comes back as an error instead of
  // an exception.
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  return folder;
}

base::Result<void> submit_to(const PrinterRecord& printer, const std::vector<std::uint8_t>& data) {
  const auto folder = temp_folder();
  if (!folder) return base::fail(kTempFileFailure);
  return submit(printer, data, *folder);
}

void log_silence(spdlog::logger& log, std::chrono::milliseconds bound) {
  log.error("❌ PRINTING - The print system at {} did not answer within {} ms",
            shell::logging::log_text(server_name()), bound.count());
}

}  // namespace

base::Result<std::vector<types::PrinterDTO>> get_all_printers() {
  const auto log = logger();
  log->info("🖨️ PRINTING - Retrieving all printers");
  const auto listed = list_printers();
  if (!listed) {
    log_silence(*log, kListingBound);
    return base::fail(listed.error());
  }
  std::vector<types::PrinterDTO> printers;
  for (const PrinterRecord& record : listed.value()) {
    types::PrinterDTO dto = printer_to_dto(record);
    log->debug("🖨️ PRINTING - Printer found: {} (state: {}, default: {})",
               shell::logging::log_text(dto.name), dto.state, dto.is_default ? "true" : "false");
    printers.push_back(std::move(dto));
  }
  log->info("🖨️ PRINTING - {} printer(s) found in total", printers.size());
  return printers;
}

base::Result<void> print(const std::string& printer, const std::vector<std::uint8_t>& data) {
  const auto log = logger();
  const std::string shown = shell::logging::log_text(printer);
  log->info("🖨️ PRINTING - Attempting to print to: {}", shown);
  log->debug("🖨️ PRINTING - Data size: {} bytes", data.size());

  const auto failed = [&](const std::string& error) {
    log->error("❌ PRINTING - Print failed on '{}': {}", shown, shell::logging::debug_quoted(error));
    return base::fail(error);
  };

  const auto found = find_printer(printer);
  if (!found) {
    log_silence(*log, kListingBound);
    // The listing's own error is replaced, so silence reads the same to the caller whether it came
    // during the lookup or the submission.
    return failed(kPrintNoAnswer);
  }
  if (!found.value()) {
    std::string message = "Printer '" + printer + "' not found in system";
    log->error("❌ PRINTING - {}", shell::logging::log_text(message));
    // A second, fresh listing made for the log alone: it may wait again on a slow server, and its
    // outcome does not change the error returned.
    if (const auto offered = list_printers()) {
      log->error("❌ PRINTING - Available printers: {}", bracketed_names(offered.value()));
    } else {
      log_silence(*log, kListingBound);
    }
    return base::fail(std::move(message));
  }

  log->debug("🖨️ PRINTING - Printer '{}' found, sending print job", shown);
  const auto sent = submit_to(*found.value(), data);
  if (!sent) {
    if (sent.error() == kPrintNoAnswer) log_silence(*log, kStallBound);
    return failed(sent.error());
  }
  log->info("✅ PRINTING - Print job sent successfully to '{}'", shown);
  return {};
}

bool ListingInTurn::join(Answer answer) {
  const std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(answer));
  // Decided under the same lock as the push, so three joins before a finish give true, false,
  // false.
  return waiting_.size() == 1;
}

void ListingInTurn::finish(const Outcome& outcome) {
  std::vector<Answer> answers;
  {
    const std::lock_guard lock(mutex_);
    // The swap empties the list under the lock, so a later join gets true and starts a new
    // listing. The answers run after the lock is released, so one of them may call join without
    // deadlock.
    answers.swap(waiting_);
  }
  for (const Answer& answer : answers) answer(outcome);
}

}  // namespace vintrel_lib::commands::printing
