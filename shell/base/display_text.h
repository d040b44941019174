#pragma once

// Texts that a page hands to the window system (window titles, menu item texts, dialog texts and
// file names) are bounded before they reach it. X refuses a request larger than its maximum
// request size with a BadLength error, which GDK treats as fatal, and GTK lays out a label's
// whole text on the main thread, so an unbounded text can end or freeze the client.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// 4 KiB of UTF-8: far beyond any title or label a person reads, and far below X's smallest
// maximum request size (256 KiB).
inline constexpr std::size_t display_text_limit = 4096;

// How wide, in average characters, a label that shows a page's text may grow. A longer text is
// ellipsized (menu items, buttons) or wrapped (a dialog's message): laid out in one line, 4 KiB of
// one word is tens of thousands of pixels, and the window around it would grow past the screen
// and past the largest window X allows.
inline constexpr int display_text_width_chars = 60;

// The text, cut at the last character boundary within the limit when it is longer.
std::string_view clip_display_text(std::string_view text,
                                   std::size_t limit = display_text_limit) noexcept;
// The same as an owned text, ready to hand to a C function.
std::string display_text(std::string_view text);

}  // namespace shell
