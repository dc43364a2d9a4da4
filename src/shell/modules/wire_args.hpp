/*
 * Gives command handlers typed values from a call's arguments, or an error they can pass straight
 * on. The typed readers look the member up through find_arg and build their failures with missing
 * and wrong_type. A JSON null counts as missing for them, except in json_arg, where it is a value
 * like the others.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/invocation.hpp"

// Reading the named members of a call's JSON argument object. A missing member, or one of the
// wrong JSON type, fails with the bridge's invalid-arguments text naming it and the command.
namespace vintrel_lib::shell::modules {

// The pointer leads into call.args, so it must not be used once the arguments change or go away.
// Null covers both an absent key and arguments that are not an object.
inline const Json* find_arg(const Invocation& call, const std::string& key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

inline Error missing(const std::string& key, const std::string& command) {
  return fail(invalid_args(key, command, "command " + command + " missing required key " + key));
}

// Names the type found but not its content: a number where text was due reads "invalid type:
// number, expected a string".
inline Error wrong_type(const std::string& key, const std::string& command, const Json& value,
                        const std::string& expected) {
  return fail(invalid_args(
      key, command, "invalid type: " + std::string(value.type_name()) + ", expected " + expected));
}

inline Result<Json> json_arg(const Invocation& call, const std::string& key,
                             const std::string& command) {
  const Json* value = find_arg(call, key);
  if (value == nullptr) return missing(key, command);
  return *value;
}

inline Result<std::string> string_arg(const Invocation& call, const std::string& key,
                                      const std::string& command) {
  const Json* value = find_arg(call, key);
  if (value == nullptr || value->is_null()) return missing(key, command);
  if (!value->is_string()) return wrong_type(key, command, *value, "a string");
  return value->get<std::string>();
}

inline Result<std::uint64_t> unsigned_arg(const Invocation& call, const std::string& key,
                                          const std::string& command) {
  const Json* value = find_arg(call, key);
  if (value == nullptr || value->is_null()) return missing(key, command);
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // An integer may be held as signed even when it is not negative, so 7 is accepted in either
  // form; -1 and 3.5 are refused.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return wrong_type(key, command, *value, "a non-negative integer");
}

// One bad item fails the whole list: ["a", 1] reports the type of the 1. An empty array gives an
// empty list.
inline Result<std::vector<std::string>> string_list_arg(const Invocation& call,
                                                        const std::string& key,
                                                        const std::string& command) {
  const Json* value = find_arg(call, key);
  if (value == nullptr || value->is_null()) return missing(key, command);
  if (!value->is_array()) return wrong_type(key, command, *value, "a list of strings");
  std::vector<std::string> items;
  for (const Json& item : *value) {
    if (!item.is_string()) return wrong_type(key, command, item, "a list of strings");
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace vintrel_lib::shell::modules
