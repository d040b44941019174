// The web contexts behind the windows: one per data folder, each serving the local page scheme
// and reporting its downloads to the window that started them.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app/native.h"
#include "window/local_pages.h"

namespace shell {
namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const AppContext& context = app->context();
  auto page = serve_local_page(*context.pages, context.names.local_scheme,
                               webkit_uri_scheme_request_get_uri(request));
  if (!page) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(page->body.size());
  // The body moves into a GBytes that frees it with the stream.
  auto* body = new std::vector<std::uint8_t>(std::move(page->body));
  auto bytes = GBytesPtr::adopt(g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
  auto stream = GPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      GPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), page->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", page->content_type.c_str());
  // Local pages are part of the program; a stale copy from the cache must never be shown.
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A download's state between its signals.
struct DownloadState {
  App* app;
  bool failed = false;
  std::string error;
};

std::string download_url(WebKitDownload* download) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  return uri ? uri : "";
}

const DownloadHook* hook_for(App& app, WebKitDownload* download) {
  auto* record = app.impl().on_main.window_record_for_view(webkit_download_get_web_view(download));
  if (!record || !record->config.on_download.requested) return nullptr;
  return &record->config.on_download;
}

gboolean on_decide_destination(DownloadState* state, WebKitDownload* download) {
  const DownloadHook* hook = hook_for(*state->app, download);
  if (!hook) return FALSE;
  DownloadRequest request{download_url(download), {}};
  if (!hook->requested(request)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  if (request.destination.empty()) return FALSE;
  // The engine wants a URI, which needs an absolute path.
  GCharPtr absolute(g_canonicalize_filename(request.destination.c_str(), nullptr));
  GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_finished(DownloadState* state, WebKitDownload* download) {
  const DownloadHook* hook = hook_for(*state->app, download);
  if (!hook || !hook->finished) return;
  DownloadFinished finished{download_url(download), {}, !state->failed, state->error};
  if (const char* dest = webkit_download_get_destination(download)) {
    GCharPtr path(g_filename_from_uri(dest, nullptr, nullptr));
    finished.path = path ? path.get() : dest;
  }
  hook->finished(finished);
}

// The state is the download object's data: the object frees it after its handlers are gone.
void on_download_started(App& app, WebKitDownload* download) {
  auto* state = new DownloadState{&app};
  g_object_set_data_full(G_OBJECT(download), app.context().names.download_data.c_str(), state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  connect(download, "decide-destination",
          [state](WebKitDownload* d, gchar*) { return on_decide_destination(state, d); });
  connect(download, "failed", [state](WebKitDownload*, GError* error) {
    state->failed = true;
    state->error = error && error->message ? error->message : "no reason given";
  });
  connect(download, "finished", [state](WebKitDownload* d) { on_download_finished(state, d); });
}

}  // namespace

WebKitWebContext* web_context_for(App& app, const std::string& data_folder) {
  auto& contexts = app.impl().on_main.contexts;
  if (auto it = contexts.find(data_folder); it != contexts.end()) return it->second.get();

  GPtr<WebKitWebsiteDataManager> data;
  if (data_folder.empty()) {
    data = GPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(nullptr));
  } else {
    data = GPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", data_folder.c_str(),
        nullptr));
  }
  auto context = GPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_register_uri_scheme(context.get(), app.context().names.local_scheme.c_str(),
                                         on_scheme_request, &app, nullptr);
  // Secure, so the local pages may use the APIs the web keeps for secure contexts. It is not
  // marked CORS-enabled: remote pages cannot read local pages.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context.get()),
      app.context().names.local_scheme.c_str());
  connect(context.get(), "download-started", [&app](WebKitWebContext*, WebKitDownload* download) {
    on_download_started(app, download);
  });
  auto* raw = context.get();
  contexts.emplace(data_folder, std::move(context));
  return raw;
}

}  // namespace shell
