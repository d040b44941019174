#include "core/group.h"

#include <cmath>

#include "app/native.h"
#include "shell/args.h"
#include "shell/main_thread.h"

namespace shell::core {

CommandGroup::CommandGroup(std::string_view name, std::vector<Command> commands) : name_(name) {
  add(std::move(commands));
}

void CommandGroup::add(std::vector<Command> commands) {
  for (auto& command : commands) commands_.insert_or_assign(command.name, std::move(command.run));
}

bool CommandGroup::handle(std::string_view command, Invoke& call) {
  auto it = commands_.find(command);
  if (it == commands_.end()) return false;
  run_on_main([&run = it->second, call = std::move(call)]() mutable {
    Answer answer = run(call);
    if (answer) {
      call.responder.resolve(std::move(*answer));
    } else {
      call.responder.reject(std::move(answer.error()));
    }
  });
  return true;
}

ResourceTable& CoreState::resources_of(std::string_view webview) {
  auto it = resources.find(webview);
  if (it == resources.end()) it = resources.emplace(std::string(webview), ResourceTable{}).first;
  return it->second;
}

void CoreState::forget_page(std::string_view webview) {
  events.forget_webview(webview);
  std::erase_if(app_listeners, [&](const AppListener& l) { return l.webview == webview; });
  if (auto it = resources.find(webview); it != resources.end()) resources.erase(it);
}

void CoreState::emit(std::string_view event, const Json& payload,
                     std::optional<std::string_view> target) {
  for (const auto& delivery : events.deliveries(event, target)) {
    App::WindowRecord* record = app.impl().on_main.window_record(delivery.webview);
    if (!record) continue;
    Json message = {{"event", event}, {"payload", payload}};
    Json handlers = delivery.handlers;
    // The page-side bridge runs its callbacks in the order given; a handler the page has
    // dropped meanwhile is skipped there.
    const std::string& bridge = app.context().names.bridge_object;
    std::string script = "(function(b){if(b&&b.__deliverEvent)b.__deliverEvent(" +
                         message.dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
                         handlers.dump() + ");})(window." + bridge + ");";
    webkit_web_view_evaluate_javascript(record->webview, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

std::expected<double, std::string> read_number_argument(const Json& args, std::string_view command,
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

std::expected<std::uint64_t, std::string> read_unsigned(const Json& args, std::string_view command,
                                                        std::string_view key, std::uint64_t max,
                                                        std::string_view type) {
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  const Json& v = **value;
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

std::expected<const Json*, std::string> read_array(const Json& args, std::string_view command,
                                                   std::string_view key) {
  auto value = read_argument(args, command, key);
  if (!value) return value;
  if (!(*value)->is_array()) {
    return std::unexpected(args_error(command, key, type_error(**value, "a sequence")));
  }
  return value;
}

}  // namespace

std::expected<ResourceId, std::string> read_rid_argument(const Json& args, std::string_view command,
                                                         std::string_view key) {
  return read_u32_argument(args, command, key);
}

std::expected<std::uint32_t, std::string> read_u32_argument(const Json& args,
                                                            std::string_view command,
                                                            std::string_view key) {
  auto value = read_unsigned(args, command, key, UINT32_MAX, "u32");
  if (!value) return std::unexpected(value.error());
  return static_cast<std::uint32_t>(*value);
}

std::expected<std::vector<std::string>, std::string> read_string_list_argument(
    const Json& args, std::string_view command, std::string_view key) {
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

std::expected<std::vector<std::uint8_t>, std::string> read_bytes_argument(const Json& args,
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

std::expected<std::string, std::string> read_target_label(const Invoke& call,
                                                          std::string_view command,
                                                          const std::string& own) {
  auto label = read_optional_string_argument(call.args, command, "label");
  if (!label) return std::unexpected(label.error());
  return label->value_or(own);
}

}  // namespace shell::core
