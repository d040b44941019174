#pragma once

// Downloads that the web engine performs: saved to ~/Downloads under a name taken from the
// address, and shown in the file manager once finished.

#include <functional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace torvale {

// The last path segment as written (percent signs kept), else "download".
std::string download_file_name(const web::Url& url);

// folder/name, or the first of "name (1).ext", "name (2).ext", … that is free.
std::string free_download_path(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists);

shell::DownloadHook make_download_hook(shell::App& app);

}  // namespace torvale
