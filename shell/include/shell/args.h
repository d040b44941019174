#pragma once

// Reading a command's arguments from its JSON argument object, with the argument-error texts
// every command shares: "invalid args `{key}` for command `{command}`: {reason}".

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

std::string args_error(std::string_view command, std::string_view key, std::string_view reason);

// "invalid type: {found}, expected {expected}", naming the value found.
std::string type_error(const nlohmann::json& found, std::string_view expected);

// The value under key, or the missing-key argument error. A null counts as present.
std::expected<const nlohmann::json*, std::string> read_argument(const nlohmann::json& args,
                                                                std::string_view command,
                                                                std::string_view key);

std::expected<std::string, std::string> read_string_argument(const nlohmann::json& args,
                                                             std::string_view command,
                                                             std::string_view key);

// A JSON number written as an integer within the signed 64-bit range; fractions, exponents,
// strings of digits and anything else are refused.
std::expected<std::int64_t, std::string> read_integer_argument(const nlohmann::json& args,
                                                               std::string_view command,
                                                               std::string_view key);

std::expected<bool, std::string> read_bool_argument(const nlohmann::json& args,
                                                    std::string_view command,
                                                    std::string_view key);

// Absent or null gives nothing; any other type than a string is an error.
std::expected<std::optional<std::string>, std::string> read_optional_string_argument(
    const nlohmann::json& args, std::string_view command, std::string_view key);

// A finite JSON number.
std::expected<double, std::string> read_number_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key);

std::expected<std::uint32_t, std::string> read_u32_argument(const nlohmann::json& args,
                                                            std::string_view command,
                                                            std::string_view key);

std::expected<std::vector<std::string>, std::string> read_string_list_argument(
    const nlohmann::json& args, std::string_view command, std::string_view key);

// An array of integers 0 to 255.
std::expected<std::vector<std::uint8_t>, std::string> read_bytes_argument(
    const nlohmann::json& args, std::string_view command, std::string_view key);

}  // namespace shell
