#pragma once

// One command call from a page, and the answer that goes back to it.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

class App;
using Json = nlohmann::json;

// Answers one page call exactly once. It may be moved to and answered from any thread; the
// answer is delivered on the main thread, and dropped when the page's web view is gone. A
// Responder destroyed without an answer rejects the call, so no page promise is left pending.
class Responder {
 public:
  using Sink = std::move_only_function<void(bool ok, Json value)>;

  Responder() = default;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  ~Responder();

  void resolve(Json value = nullptr);
  // The page's promise is rejected with the text as its value.
  void reject(std::string text);
  bool answered() const noexcept { return !sink_; }

 private:
  Sink sink_;
};

struct Invoke {
  App* app = nullptr;   // the application of the calling web view
  std::string command;  // as the page sent it
  Json args;            // the argument object
  std::string window_label;
  std::string webview_label;
  std::string page_url;  // the address of the calling page
  Responder responder;
};

}  // namespace shell
