#pragma once

// Helpers shared by the build-time generators: reading their inputs and writing C++ source that
// holds the data as constants.
//
// The file reader and writer here are the generators' own, not the shell's read_file and
// write_file_atomically: the generators run on the build machine before the program exists and
// link nothing of the shell, and what they read and write is the project's own files and the
// build's output, with no limit on size and no one else writing there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

// Creates the file's folder when it is missing.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view text);

// "constexpr std::uint8_t name[] = {...};" with a line feed at the end.
std::string byte_array(std::string_view name, std::span<const std::uint8_t> bytes);

// A C++ string literal that reads back as text, byte for byte.
std::string string_literal(std::string_view text);

// A 64-bit unsigned literal in hexadecimal.
std::string u64_literal(std::uint64_t value);

}  // namespace tools
