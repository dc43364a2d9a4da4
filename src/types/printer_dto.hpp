#pragma once

#include <string>

#include "base/json.hpp"

namespace vintrel_lib::types {

// One print destination as the page's printer list sees it.
struct PrinterDTO {
  std::string name;   // the trimmed "printer-info" (else the queue name), given back to `print`
  std::string state;  // "READY", "OFFLINE", "PAUSED", "PRINTING" or "UNKNOWN"
  bool is_default = false;

  bool operator==(const PrinterDTO&) const = default;
};

// The bridge form: exactly these three keys, in this order.
inline void to_json(base::Json& json, const PrinterDTO& dto) {
  json = base::Json::object();
  json["name"] = dto.name;
  json["state"] = dto.state;
  json["is_default"] = dto.is_default;
}

}  // namespace vintrel_lib::types
