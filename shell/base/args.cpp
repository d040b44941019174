#include "shell/args.h"

#include <cmath>

namespace shell {

using nlohmann::json;

std::string args_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string type_error(const json& found, std::string_view expected) {
  std::string what;
  switch (found.type()) {
    case json::value_t::null: what = "null"; break;
    case json::value_t::boolean: what = found.get<bool>() ? "boolean `true`" : "boolean `false`"; break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: what = "integer `" + found.dump() + "`"; break;
    case json::value_t::number_float: what = "floating point `" + found.dump() + "`"; break;
    case json::value_t::string:
      what = "string " + found.dump(-1, ' ', false, json::error_handler_t::replace);
      break;
    case json::value_t::array: what = "sequence"; break;
    case json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
}

std::expected<const json*, std::string> read_argument(const json& args, std::string_view command,
                                                      std::string_view key) {
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end()) return &*it;
  }
  return std::unexpected(
      args_error(command, key,
                 "command " + std::string(command) + " missing required key " + std::string(key)));
}

std::expected<std::string, std::string> read_string_argument(const json& args,
                                                             std::string_view command,
                                                             std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return std::unexpected(args_error(command, key, type_error(**value, "a string")));
  }
  return (*value)->get<std::string>();
}

std::expected<std::int64_t, std::string> read_integer_argument(const json& args,
                                                               std::string_view command,
                                                               std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  const json& v = **value;
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    return std::unexpected(
        args_error(command, key, "invalid value: integer `" + std::to_string(u) + "`, expected i64"));
  }
  return std::unexpected(args_error(command, key, type_error(v, "i64")));
}

std::expected<bool, std::string> read_bool_argument(const json& args, std::string_view command,
                                                    std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) {
    return std::unexpected(args_error(command, key, type_error(**value, "a boolean")));
  }
  return (*value)->get<bool>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string_argument(
    const json& args, std::string_view command, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    return std::unexpected(args_error(command, key, type_error(*it, "a string")));
  }
  return it->get<std::string>();
}

std::expected<double, std::string> read_number_argument(const json& args, std::string_view command,
                                                        std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_number())
    return std::unexpected(args_error(command, key, type_error(**value, "f64")));
  double number = (*value)->get<double>();
  if (!std::isfinite(number)) {
    return std::unexpected(args_error(command, key, type_error(**value, "a finite f64")));
  }
  return number;
}

namespace {

std::expected<std::uint64_t, std::string> read_unsigned(const json& args, std::string_view command,
                                                        std::string_view key, std::uint64_t max,
                                                        std::string_view type) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  const json& v = **value;
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    auto number = v.get<std::uint64_t>();
    if (number <= max) return number;
  }
  if (v.is_number_integer()) {
    return std::unexpected(args_error(
        command, key, "invalid value: integer `" + v.dump() + "`, expected " + std::string(type)));
  }
  return std::unexpected(args_error(command, key, type_error(v, type)));
}

std::expected<const json*, std::string> read_array(const json& args, std::string_view command,
                                                   std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return value;
  if (!(*value)->is_array()) {
    return std::unexpected(args_error(command, key, type_error(**value, "a sequence")));
  }
  return value;
}

}  // namespace

std::expected<std::uint32_t, std::string> read_u32_argument(const json& args,
                                                            std::string_view command,
                                                            std::string_view key) {
  auto value = read_unsigned(args, command, key, UINT32_MAX, "u32");
  if (!value) return std::unexpected(value.error());
  return static_cast<std::uint32_t>(*value);
}

std::expected<std::vector<std::string>, std::string> read_string_list_argument(
    const json& args, std::string_view command, std::string_view key) {
  auto value = read_array(args, command, key);
  if (!value) return std::unexpected(value.error());
  std::vector<std::string> out;
  for (const auto& item : **value) {
    if (!item.is_string())
      return std::unexpected(args_error(command, key, type_error(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes_argument(const json& args,
                                                                          std::string_view command,
                                                                          std::string_view key) {
  auto value = read_array(args, command, key);
  if (!value) return std::unexpected(value.error());
  std::vector<std::uint8_t> out;
  out.reserve((*value)->size());
  for (const auto& item : **value) {
    if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) {
      out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    } else if (item.is_number_integer()) {
      return std::unexpected(
          args_error(command, key, "invalid value: integer `" + item.dump() + "`, expected u8"));
    } else {
      return std::unexpected(args_error(command, key, type_error(item, "u8")));
    }
  }
  return out;
}

}  // namespace shell
