// The page-side invoke channel: a WebKit script-message handler with reply. Every call carries the
// run's invoke key; it is checked against the access tables and routed to the application's
// dispatcher or to a plug-in, and answered exactly once with a JSON envelope "[ok, value]".

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "app/native.h"
#include "shell/acl/decision.h"
#include "shell/main_thread.h"

namespace shell {
namespace {

constexpr char handler_name[] = "torvale";
constexpr std::string_view key_placeholder = "@@TORVALE_INVOKE_KEY@@";

// Holds what an answer needs; the web view is held weakly, so a late answer to a page that is
// gone is dropped.
struct PendingReply {
  WebKitScriptMessageReply* reply;  // a boxed type, with its own reference count
  GPtr<JSCContext> js;
  GWeakRef view;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, WebKitWebView* v)
      : reply(webkit_script_message_reply_ref(r)), js(GPtr<JSCContext>::ref(c)) {
    g_weak_ref_init(&view, v);
  }
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_weak_ref_clear(&view);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

void deliver(PendingReply& pending, bool ok, const Json& value) {
  GObject* alive = static_cast<GObject*>(g_weak_ref_get(&pending.view));
  if (!alive) return;
  g_object_unref(alive);
  Json envelope = Json::array({ok, value});
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* answer = jsc_value_new_string(pending.js.get(), text.c_str());
  webkit_script_message_reply_return_value(pending.reply, answer);
  g_object_unref(answer);
}

Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* js, WebKitWebView* view) {
  auto pending = std::make_shared<PendingReply>(reply, js, view);
  return Responder([pending](bool ok, Json value) mutable {
    run_on_main([pending = std::move(pending), ok, value = std::move(value)] {
      deliver(*pending, ok, value);
    });
  });
}

acl::CommandTargets command_targets(const App& app) {
  acl::CommandTargets targets;
  for (const auto& plugin : app.plugins()) targets.plugins.emplace(plugin->name());
  targets.has_app_dispatcher = static_cast<bool>(app.dispatcher());
  return targets;
}

void route(App& app, Invoke call, acl::Decision decision) {
  if (auto* rejected = std::get_if<acl::Rejected>(&decision)) {
    call.responder.reject(std::move(rejected->message));
    return;
  }
  if (std::holds_alternative<acl::ToApplication>(decision)) {
    const auto& dispatcher = app.dispatcher();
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

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* record = static_cast<App::WindowRecord*>(data);
  App& app = *record->app;
  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  Json message = text ? Json::parse(text.get(), nullptr, false) : Json();
  const Json* key = message.is_object() && message.contains("key") ? &message["key"] : nullptr;
  if (!key || !key->is_string() || key->get_ref<const std::string&>() != app.invoke_key()) {
    // Not answered: the page-side bridge settles only on a real answer, and the reply that
    // WebKit sends when we let go of it carries none. Nothing is kept for the call.
    std::fputs("torvale: dropped a page command whose invoke key does not match this run's\n",
               stderr);
    return TRUE;
  }
  const Json& command = message.contains("cmd") ? message["cmd"] : Json();
  Invoke call;
  call.app = &app;
  call.command = command.is_string() ? command.get<std::string>() : std::string();
  call.args = message.contains("args") ? message["args"] : Json::object();
  call.window_label = record->label;
  call.webview_label = record->label;
  const char* uri = webkit_web_view_get_uri(record->webview);
  call.page_url = uri ? uri : "";
  call.responder = make_responder(reply, jsc_value_get_context(value), record->webview);

  auto page = web::Url::parse(call.page_url);
  if (!page) {
    call.responder.reject(acl::not_allowed_text(call.command));
    return TRUE;
  }
  acl::OriginRules rules{std::string(local_scheme), {}};
  acl::AccessCall access{call.command, key->get_ref<const std::string&>(),
                         acl::classify_origin(*page, rules), call.webview_label,
                         call.window_label};
  auto decision =
      acl::decide_access(app.context().access, command_targets(app), app.invoke_key(), access);
  route(app, std::move(call), std::move(decision));
  return TRUE;
}

}  // namespace

void attach_bridge(App& app, App::WindowRecord& record) {
  (void)app;
  webkit_user_content_manager_register_script_message_handler_with_reply(record.content,
                                                                         handler_name, nullptr);
  g_signal_connect(record.content,
                   (std::string("script-message-with-reply-received::") + handler_name).c_str(),
                   G_CALLBACK(on_message), &record);
}

void add_page_scripts(App& app, WebKitUserContentManager* content) {
  auto add = [content](std::string_view source) {
    if (source.empty()) return;
    std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  // Only the top frame gets the bridge: the access check knows the top page's address alone, so
  // a frame of another origin must not be able to call with the top page's grants.
  bool first = true;
  for (std::string_view source : app.context().page_scripts) {
    if (first) {
      std::string core(source);
      if (auto at = core.find(key_placeholder); at != std::string::npos) {
        core.replace(at, key_placeholder.size(), app.invoke_key());
      }
      add(core);
      first = false;
    } else {
      add(source);
    }
  }
  for (const auto& plugin : app.plugins()) add(plugin->page_script());
}

}  // namespace shell
