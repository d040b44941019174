#pragma once

// Base64 (RFC 4648, standard alphabet) with padding required and no trailing bits: every text
// that decodes has exactly one encoding.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "web/error.h"

namespace web {

// Errors, with offsets in bytes from 0 and byte values in decimal:
// "Invalid symbol {byte}, offset {offset}.", "Invalid input length: {offset}",
// "Invalid padding", "Invalid last symbol {byte}, offset {offset}."
// The decoded bytes come in a string, the type that their callers write to files.
std::expected<std::string, Error> base64_decode(std::string_view text);

std::string base64_encode(const std::uint8_t* data, std::size_t size);

}  // namespace web
