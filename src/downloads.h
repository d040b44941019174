#pragma once

// Downloads that the web engine performs: saved to ~/Downloads under a name taken from the
// address, and shown in the file manager once finished.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace torvale {

// The longest file name, in bytes, that the file systems of a Linux desktop hold.
inline constexpr std::size_t max_file_name_bytes = 255;
// While it downloads, the web engine writes to the destination's name with this appended.
inline constexpr std::string_view engine_partial_suffix = ".wkdownload";
// The longest name a download may have, leaving room for the engine's partial file.
inline constexpr std::size_t max_download_name_bytes =
    max_file_name_bytes - engine_partial_suffix.size();

// The last path segment as written (percent signs kept), else "download".
std::string download_file_name(const web::Url& url);

// `name` when it fits in the longest download name, else cut to fit on a UTF-8 character
// boundary, its extension kept whole where it has one.
std::string fit_download_name(std::string_view name);

// folder/name, or the first of "name (1).ext", "name (2).ext", … that is free; each cut to fit
// the longest download name, the number never cut off.
std::string free_download_path(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists);

// The address as a log line may show it: a user name and password in it are left out.
std::string address_for_log(const std::string& address);

shell::DownloadHook make_download_hook(shell::App& app);

}  // namespace torvale
