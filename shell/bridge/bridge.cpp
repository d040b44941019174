// The page-side invoke channel: a WebKit script-message handler with reply. Every call carries the
// run's invoke key; it is checked against the access tables and routed to the application's
// dispatcher or to a plug-in, and answered exactly once with a JSON envelope "[ok, value]".

#include <jsc/jsc.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "app/native.h"
#include "acl/decision.h"
#include "base/bridge_message.h"
#include "shell/invoke.h"
#include "shell/main_thread.h"

namespace shell::js {
extern const std::string_view core;
}

namespace shell {
namespace {

// The shell's page scripts name the bridge object and the message channel by these tokens, which
// become the application's names before a script goes into a page. The key's token becomes the
// run's invoke key.
constexpr std::string_view bridge_token = "__SHELL_BRIDGE__";
constexpr std::string_view handler_token = "__SHELL_HANDLER__";
constexpr std::string_view key_token = "@@SHELL_INVOKE_KEY@@";

void replace_all(std::string& text, std::string_view token, std::string_view by) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
    text.replace(at, token.size(), by);
  }
}

std::string with_names(std::string_view script, const ShellNames& names) {
  std::string text(script);
  replace_all(text, bridge_token, names.bridge_object);
  replace_all(text, handler_token, names.message_handler);
  return text;
}

using ScriptReplyPtr = BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_get_type>;

// Holds what an answer needs; the web view is held weakly, so a late answer to a page that is
// gone is dropped.
struct PendingReply {
  ScriptReplyPtr reply;
  GPtr<JSCContext> js;
  GWeakRef view;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, WebKitWebView* v)
      : reply(ScriptReplyPtr::ref(r)), js(GPtr<JSCContext>::ref(c)) {
    g_weak_ref_init(&view, v);
  }
  ~PendingReply() { g_weak_ref_clear(&view); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

void deliver(PendingReply& pending, bool ok, const Json& value) {
  if (!GPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&pending.view)))) return;
  // Written around the value's own text: an envelope array would copy the whole value first.
  std::string text = ok ? "[true," : "[false,";
  text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += ']';
  // Handed over with its length: from a C string the engine measures the text and converts it
  // into a temporary UTF-16 copy first. The engine copies the text while it makes the value.
  auto bytes = GBytesPtr::adopt(g_bytes_new_static(text.data(), text.size()));
  auto answer =
      GPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(pending.js.get(), bytes.get()));
  webkit_script_message_reply_return_value(pending.reply.get(), answer.get());
}

Responder make_responder(std::shared_ptr<PendingReply> pending) {
  return Responder([pending = std::move(pending)](bool ok, Json value) mutable {
    run_on_main([pending = std::move(pending), ok, value = std::move(value)] {
      deliver(*pending, ok, value);
    });
  });
}

void route(App& app, Invoke call, acl::Decision decision) {
  if (auto* rejected = std::get_if<acl::Rejected>(&decision)) {
    call.responder.reject(std::move(rejected->message));
    return;
  }
  if (std::holds_alternative<acl::ToApplication>(decision)) {
    const auto& dispatcher = app.impl().dispatcher;
    std::string command = call.command;
    if (!dispatcher || !dispatcher(call)) {
      call.responder.reject(acl::command_not_found_text(command));
    }
    return;
  }
  auto& target = std::get<acl::ToPlugin>(decision);
  Plugin* plugin = app.find_plugin(target.plugin);
  if (!plugin) {
    call.responder.reject(acl::plugin_not_found_text(target.plugin));
    return;
  }
  if (!plugin->handle(target.command, call)) {
    call.responder.reject(acl::command_not_found_text(target.command));
  }
}

// One message from a page, as it stood when it arrived: the page may navigate away while its
// message is read, and the call must be checked against the page that sent it.
struct Arrival {
  App* app;
  std::string label;
  std::string page_url;
  std::shared_ptr<PendingReply> pending;
};

}  // namespace

// What the bridge keeps for the run, made with the first window.
struct BridgeState {
  // The plug-ins are fixed once the application is built, so their names are gathered once.
  acl::CommandTargets targets;
  // Messages handed to the reader and not yet back on the main thread. Main thread only.
  std::size_t reads_in_flight = 0;
  // Reads the large messages: one thread at most, so they leave it in the order they came.
  ThreadPoolPtr reader;
};

namespace {

void check_and_route(Arrival arrival, BridgeMessage message) {
  App& app = *arrival.app;
  if (!message.key || *message.key != app.impl().invoke_key) {
    // Not answered: the page-side bridge settles only on a real answer, and the reply that
    // WebKit sends when we let go of it carries none. Nothing is kept for the call.
    std::string why = message.key    ? "its invoke key does not match this run's"
                      : message.args ? "it carries no invoke key"
                                     : "it cannot be read: " + message.args.error();
    std::fprintf(stderr, "%s: dropped a page command: %s\n",
                 app.context().names.log_prefix.c_str(), why.c_str());
    return;
  }
  Invoke call;
  call.app = &app;
  call.command = std::move(message.command);
  call.window_label = arrival.label;
  call.webview_label = std::move(arrival.label);
  call.page_url = std::move(arrival.page_url);
  call.responder = make_responder(std::move(arrival.pending));
  std::optional<std::string> unreadable;
  if (message.args) {
    call.args = std::move(*message.args);
  } else {
    unreadable = unreadable_message_text(call.command, message.args.error());
    call.args = Json::object();
  }

  auto page = web::Url::parse(call.page_url);
  if (!page) {
    call.responder.reject(acl::not_allowed_text(call.command));
    return;
  }
  acl::OriginRules rules{app.context().names.local_scheme, {}};
  acl::AccessCall access{call.command, app.impl().invoke_key, acl::classify_origin(*page, rules),
                         call.webview_label, call.window_label};
  auto decision = acl::decide_access(app.context().access, app.impl().on_main.bridge->targets,
                                     app.impl().invoke_key, access);
  // A call that may not be made learns no more than that; one that may is told why its message
  // could not be read.
  if (unreadable && !std::holds_alternative<acl::Rejected>(decision)) {
    call.responder.reject(std::move(*unreadable));
    return;
  }
  route(app, std::move(call), std::move(decision));
}

// Reading a large message takes longer than a frame, so it is done on a thread of its own and
// the call goes on on the main thread when it has been read. Calls are still handled in the
// order they arrive: while any message is being read there, later ones queue behind it.
constexpr std::size_t read_on_main_limit = 64 * 1024;

struct ReadJob {
  GCharPtr text;
  std::size_t size;
  Arrival arrival;
};

void read_on_reader_thread(gpointer data, gpointer) {
  std::unique_ptr<ReadJob> job(static_cast<ReadJob*>(data));
  // The engine allocates room for the longest UTF-8 form of the text (three bytes a character),
  // so the reader's padding mostly fits behind it already. The block is not shrunk: glibc maps
  // a large block afresh unless one as large was freed before, so a block shrunk to the text
  // made the engine's next large text fresh memory again (faulted in, then unmapped at the free);
  // freed whole, it is reused from the heap.
  if (malloc_usable_size(job->text.get()) < job->size + message_padding) {
    // Growing is mostly done in place (a large block is remapped, not copied), where a padded
    // copy would touch fresh memory for the whole text.
    job->text.reset(
        static_cast<char*>(g_realloc(job->text.release(), job->size + message_padding)));
  }
  char* text = job->text.get();
  std::memset(text + job->size, 0, message_padding);
  // The size was measured by strlen, so the text holds no zero byte.
  BridgeMessage message = read_padded_bridge_message(std::string_view(text, job->size));
  // The call goes on before the text is freed.
  post_to_main([arrival = std::move(job->arrival), message = std::move(message)]() mutable {
    --arrival.app->impl().on_main.bridge->reads_in_flight;
    check_and_route(std::move(arrival), std::move(message));
  });
}

gboolean on_message(App::WindowRecord* record, JSCValue* value, WebKitScriptMessageReply* reply) {
  BridgeState& bridge = *record->app->impl().on_main.bridge;
  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  const char* uri = webkit_web_view_get_uri(record->webview);
  Arrival arrival{
      record->app, record->label, uri ? uri : "",
      std::make_shared<PendingReply>(reply, jsc_value_get_context(value), record->webview)};
  std::size_t size = text ? std::strlen(text.get()) : 0;
  if (size <= read_on_main_limit && bridge.reads_in_flight == 0) {
    check_and_route(std::move(arrival), read_bridge_message(std::string_view(text.get(), size)));
    return TRUE;
  }
  ++bridge.reads_in_flight;
  auto* job = new ReadJob{std::move(text), size, std::move(arrival)};
  g_thread_pool_push(bridge.reader.get(), job, nullptr);
  return TRUE;
}

}  // namespace

void attach_bridge(App& app, App::WindowRecord& record) {
  auto& bridge = app.impl().on_main.bridge;
  if (!bridge) {
    bridge = std::make_shared<BridgeState>();
    for (const auto& plugin : app.plugins()) bridge->targets.plugins.emplace(plugin->name());
    bridge->targets.has_app_dispatcher = static_cast<bool>(app.impl().dispatcher);
    bridge->reader =
        ThreadPoolPtr(g_thread_pool_new(read_on_reader_thread, nullptr, 1, FALSE, nullptr));
  }
  const std::string& handler_name = app.context().names.message_handler;
  webkit_user_content_manager_register_script_message_handler_with_reply(
      record.content, handler_name.c_str(), nullptr);
  record.connect_handler(
      record.content, ("script-message-with-reply-received::" + handler_name).c_str(),
      [r = &record](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) {
        return on_message(r, value, reply);
      });
}

void add_page_scripts(App& app, WebKitUserContentManager* content) {
  const ShellNames& names = app.context().names;
  auto add = [content, &names](std::string_view source) {
    if (source.empty()) return;
    std::string text = with_names(source, names);
    auto script = BoxedPtr<WebKitUserScript, webkit_user_script_get_type>::adopt(
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
  };
  // Only the top frame gets the bridge: the access check knows the top page's address alone, so
  // a frame of another origin must not be able to call with the top page's grants.
  std::string bridge(js::core);
  replace_all(bridge, key_token, app.impl().invoke_key);
  add(bridge);
  std::vector<const Plugin*> by_name;
  for (const auto& plugin : app.plugins()) by_name.push_back(plugin.get());
  std::ranges::stable_sort(by_name, {}, &Plugin::name);
  for (const Plugin* plugin : by_name) add(plugin->bridge_script());
  for (const auto& plugin : app.plugins()) add(plugin->page_script());
}

}  // namespace shell
