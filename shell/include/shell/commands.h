#pragma once

// Page commands, all written one way: a table of named entries over the object they work on (a
// plug-in, a core group's state, the application).
//
// A synchronous entry returns its answer: a JSON value, or the text the page's call is rejected
// with. An asynchronous entry is handed the call's responder and answers through it later, from
// any thread. Either way the entry sees the call through a Call, whose argument readers name the
// command in their error texts, so no entry spells its own name out.
//
// Tables are built once, on first use, and never change afterwards; their names are what a
// plug-in or group gives as its commands().

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/args.h"
#include "shell/fatal.h"
#include "shell/invoke.h"

namespace shell {

// The answer of a synchronous command.
using Answer = std::expected<Json, std::string>;

// One call as its command's entry sees it. It refers to the call and lives only while the entry
// runs; an entry that answers later keeps what it needs, not the Call.
class Call {
 public:
  Call(Invoke& invoke, std::string_view name) noexcept : invoke_(invoke), name_(name) {}

  // The command's name in its table, as the argument errors name it.
  std::string_view name() const noexcept { return name_; }
  App& app() const noexcept { return *invoke_.app; }
  const Json& args() const noexcept { return invoke_.args; }
  const std::string& window_label() const noexcept { return invoke_.window_label; }
  const std::string& webview_label() const noexcept { return invoke_.webview_label; }

  // The readers of args.h, for this command.
  std::string args_error(std::string_view key, std::string_view reason) const {
    return shell::args_error(name_, key, reason);
  }
  std::expected<const Json*, std::string> value(std::string_view key) const {
    return read_argument(args(), name_, key);
  }
  std::expected<std::string, std::string> string(std::string_view key) const {
    return read_string_argument(args(), name_, key);
  }
  std::expected<std::optional<std::string>, std::string> optional_string(
      std::string_view key) const {
    return read_optional_string_argument(args(), name_, key);
  }
  std::expected<std::int64_t, std::string> integer(std::string_view key) const {
    return read_integer_argument(args(), name_, key);
  }
  std::expected<bool, std::string> boolean(std::string_view key) const {
    return read_bool_argument(args(), name_, key);
  }
  std::expected<double, std::string> number(std::string_view key) const {
    return read_number_argument(args(), name_, key);
  }
  std::expected<std::uint32_t, std::string> u32(std::string_view key) const {
    return read_u32_argument(args(), name_, key);
  }
  std::expected<std::vector<std::string>, std::string> string_list(std::string_view key) const {
    return read_string_list_argument(args(), name_, key);
  }
  std::expected<std::vector<std::uint8_t>, std::string> bytes(std::string_view key) const {
    return read_bytes_argument(args(), name_, key);
  }

 private:
  Invoke& invoke_;
  std::string_view name_;
};

template <class Self>
class CommandTable {
 public:
  using Sync = std::function<Answer(Self&, Call&)>;
  using Async = std::function<void(Self&, Call&, Responder)>;

  // A name is given once; the names are literals, so they outlive the table.
  CommandTable& sync(std::string_view name, Sync run) { return add(name, std::move(run)); }
  CommandTable& async(std::string_view name, Async run) { return add(name, std::move(run)); }

  bool contains(std::string_view name) const { return entries_.contains(name); }

  // The commands of the table, in bytewise order.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    out.reserve(entries_.size());
    for (const auto& [name, run] : entries_) out.push_back(name);
    return out;
  }

  // Answers false for a name the table does not have, and leaves the call alone; otherwise the
  // entry has taken the call over, and it is answered (or will be) through its responder.
  bool dispatch(Self& self, std::string_view name, Invoke& invoke) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    Call call(invoke, it->first);
    if (const auto* run = std::get_if<Sync>(&it->second)) {
      Answer answer = (*run)(self, call);
      if (answer) {
        invoke.responder.resolve(std::move(*answer));
      } else {
        invoke.responder.reject(std::move(answer.error()));
      }
    } else {
      std::get<Async>(it->second)(self, call, std::move(invoke.responder));
    }
    return true;
  }

 private:
  template <class Run>
  CommandTable& add(std::string_view name, Run run) {
    if (!entries_.emplace(name, std::move(run)).second) {
      fatal("the command " + std::string(name) + " is in its table twice");
    }
    return *this;
  }

  std::map<std::string_view, std::variant<Sync, Async>, std::less<>> entries_;
};

}  // namespace shell
