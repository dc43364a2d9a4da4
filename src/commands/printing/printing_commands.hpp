#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "types/printer_dto.hpp"

namespace vintrel_lib::commands::printing {

// The print destinations the system knows, in CUPS's order, as the page's printer list shows
// them. Without CUPS the list is empty; a print server that takes the connection but does not
// answer in time fails it with kListNoAnswer.
base::Result<std::vector<types::PrinterDTO>> get_all_printers();

// Runs one printer listing at a time: a call made while one runs is answered with its outcome, so
// a print server that hangs holds one worker however often the list is asked for meanwhile.
class ListingInTurn {
 public:
  using Outcome = base::Result<std::vector<types::PrinterDTO>>;
  using Answer = std::function<void(const Outcome&)>;

  // Adds `answer` to those of the listing under way. True when none was under way: the caller
  // then runs the listing and hands its outcome to `finish`.
  bool join(Answer answer);
  // Answers every caller that joined the listing that has just ended.
  void finish(const Outcome& outcome);

 private:
  std::mutex mutex_;
  std::vector<Answer> waiting_;
};

// Hands one finished job, its bytes in order and unchanged, to the printer of that name (its
// description first, else its queue name). Fails with "Printer '<name>' not found in system", with
// kPrintNoAnswer when the print server is silent, or with the submission's own text, so the page
// can keep its dialog open and say why.
base::Result<void> print(const std::string& printer, const std::vector<std::uint8_t>& data);

}  // namespace vintrel_lib::commands::printing
