// The `image` and `resources` groups: images that a page makes from pixels, encoded bytes or a
// file are kept natively in the page's resource table, and handed back by number; `resources`
// closes any resource by that number.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "shell/args.h"
#include "core/group.h"
#include "shell/files.h"
#include "shell/main_thread.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

Answer add_image(CoreState& state, const Invoke& call, DecodedImage image) {
  return state.resources_of(call.webview_label)
      .add(std::make_shared<ImageResource>(std::move(image)));
}

// One thread, started with the first task, that runs the image work whose cost grows with the
// image rather than with what the page sent (decoding, copying the pixels out), in the order
// asked. The main thread only hands the work over, so a large image never freezes the window,
// and a flood of calls queues up here instead of starting a thread each.
class ImageWorker {
 public:
  static void run(std::move_only_function<void()> task) {
    // Never destroyed: its thread may still wait for work while the process ends.
    static auto* worker = new ImageWorker;
    worker->push(std::move(task));
  }

 private:
  void push(std::move_only_function<void()> task) {
    std::deque<std::move_only_function<void()>> run_here;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      if (!started_) {
        try {
          std::thread([this] { loop(); }).detach();
          started_ = true;
        } catch (const std::system_error&) {
          run_here.swap(tasks_);  // no thread to be had: late here rather than never
        }
      }
    }
    wake_.notify_one();
    for (auto& t : run_here) t();
  }

  void loop() {
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> tasks_;
  bool started_ = false;
};

// 64 MiB: an image file larger than that holds more than any image a page may have decoded.
constexpr std::size_t image_file_limit = std::size_t{64} << 20;

// Decodes off the main thread; the image joins the page's table, and the page gets its number,
// back on the main thread.
Answer decode_later(std::shared_ptr<CoreState> state, Invoke& call,
                    std::vector<std::uint8_t> bytes) {
  ImageWorker::run([state = std::move(state), webview = call.webview_label,
                    responder = std::move(call.responder), bytes = std::move(bytes)]() mutable {
    auto image = decode_image_bytes(bytes, max_image_pixels);
    post_to_main([state = std::move(state), webview = std::move(webview),
                  responder = std::move(responder), image = std::move(image)]() mutable {
      if (!image) return responder.reject("failed to decode the image: " + image.error().message);
      responder.resolve(state->resources_of(webview).add(
          std::make_shared<ImageResource>(std::move(*image))));
    });
  });
  return nullptr;
}

using ImageFn = std::function<Json(const DecodedImage&)>;

Command on_image(std::shared_ptr<CoreState> state, std::string_view name, ImageFn op) {
  return {name, [state, name, op = std::move(op)](Invoke& call) -> Answer {
            auto rid = read_rid_argument(call.args, name);
            if (!rid) return std::unexpected(rid.error());
            auto image = state->resources_of(call.webview_label).get_as<ImageResource>(*rid);
            if (!image) return std::unexpected(image.error());
            return op((*image)->image);
          }};
}

}  // namespace

std::unique_ptr<Plugin> make_image_group(std::shared_ptr<CoreState> state) {
  std::vector<Command> commands;
  commands.push_back(
      {"new", [state](Invoke& call) -> Answer {
         auto rgba = read_bytes_argument(call.args, "new", "rgba");
         if (!rgba) return std::unexpected(rgba.error());
         auto width = read_u32_argument(call.args, "new", "width");
         if (!width) return std::unexpected(width.error());
         auto height = read_u32_argument(call.args, "new", "height");
         if (!height) return std::unexpected(height.error());
         const std::uint64_t needed = std::uint64_t{*width} * *height * 4;
         if (*width == 0 || *height == 0 || rgba->size() != needed) {
           return std::unexpected("a " + std::to_string(*width) + " x " + std::to_string(*height) +
                                  " image needs " + std::to_string(needed) +
                                  " bytes of RGBA data, not " + std::to_string(rgba->size()));
         }
         return add_image(*state, call, DecodedImage{std::move(*rgba), *width, *height});
       }});
  commands.push_back({"from_bytes", [state](Invoke& call) -> Answer {
                        auto bytes = read_bytes_argument(call.args, "from_bytes", "bytes");
                        if (!bytes) return std::unexpected(bytes.error());
                        return decode_later(state, call, std::move(*bytes));
                      }});
  commands.push_back({"from_path", [state](Invoke& call) -> Answer {
                        auto path = read_string_argument(call.args, "from_path", "path");
                        if (!path) return std::unexpected(path.error());
                        // Only a regular file, read without blocking: a FIFO or a device named
                        // by the page would otherwise hold the main thread for ever.
                        auto text = read_file(*path, image_file_limit);
                        if (!text) {
                          return std::unexpected("failed to read " + *path + ": " +
                                                 text.error().message);
                        }
                        return decode_later(state, call, {text->begin(), text->end()});
                      }});
  // The pixels of a large image make a long list: it is built off the main thread. The resource
  // is held by the task, so a close meanwhile does not take the pixels away from under it.
  commands.push_back({"rgba", [state](Invoke& call) -> Answer {
                        auto rid = read_rid_argument(call.args, "rgba");
                        if (!rid) return std::unexpected(rid.error());
                        auto image =
                            state->resources_of(call.webview_label).get_as<ImageResource>(*rid);
                        if (!image) return std::unexpected(image.error());
                        ImageWorker::run([image = std::move(*image),
                                          responder = std::move(call.responder)]() mutable {
                          responder.resolve(Json(image->image.rgba));
                        });
                        return nullptr;
                      }});
  commands.push_back(on_image(state, "size", [](const DecodedImage& image) {
    return Json{{"width", image.width}, {"height", image.height}};
  }));
  return std::make_unique<CommandGroup>("image", std::move(commands));
}

std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<CoreState> state) {
  std::vector<Command> commands;
  commands.push_back({"close", [state](Invoke& call) -> Answer {
                        auto rid = read_rid_argument(call.args, "close");
                        if (!rid) return std::unexpected(rid.error());
                        if (!state->resources_of(call.webview_label).close(*rid)) {
                          return std::unexpected(ResourceTable::invalid_id_text(*rid));
                        }
                        return nullptr;
                      }});
  return std::make_unique<CommandGroup>("resources", std::move(commands));
}

}  // namespace shell::core
