// The `image` and `resources` groups: images that a page makes from pixels, encoded bytes or a
// file are kept natively in the page's resource table, and handed back by number; `resources`
// closes any resource by that number.

#include "core/group.h"
#include "core/image_worker.h"
#include "shell/files.h"
#include "shell/main_thread.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

// 64 MiB: an image file larger than that holds more than any image a page may have decoded.
constexpr std::size_t image_file_limit = std::size_t{64} << 20;

// Decodes off the main thread; the image joins the page's table, and the page gets its number,
// back on the main thread.
void decode_later(CoreState& state, const Call& call, Responder responder,
                  std::vector<std::uint8_t> bytes) {
  state.image_worker.run([state = state.shared_from_this(), webview = call.webview_label(),
                          responder = std::move(responder), bytes = std::move(bytes)]() mutable {
    auto image = decode_image_bytes(bytes, max_image_pixels);
    post_to_main([state = std::move(state), webview = std::move(webview),
                  responder = std::move(responder), image = std::move(image)]() mutable {
      if (!image) return responder.reject("failed to decode the image: " + image.error().message);
      responder.resolve(state->resources_of(webview).add(
          std::make_shared<ImageResource>(std::move(*image))));
    });
  });
}

std::expected<std::shared_ptr<ImageResource>, std::string> image_of(CoreState& state,
                                                                    const Call& call) {
  auto rid = call.u32("rid");
  if (!rid) return std::unexpected(rid.error());
  return state.resources_of(call.webview_label()).get_as<ImageResource>(*rid);
}

const CommandTable<CoreState>& image_table() {
  static const auto commands =
      CommandTable<CoreState>()
          .sync("new",
                [](CoreState& state, Call& call) -> Answer {
                  auto rgba = call.bytes("rgba");
                  if (!rgba) return std::unexpected(rgba.error());
                  auto width = call.u32("width");
                  if (!width) return std::unexpected(width.error());
                  auto height = call.u32("height");
                  if (!height) return std::unexpected(height.error());
                  const std::uint64_t needed = std::uint64_t{*width} * *height * 4;
                  if (*width == 0 || *height == 0 || rgba->size() != needed) {
                    return std::unexpected("a " + std::to_string(*width) + " x " +
                                           std::to_string(*height) + " image needs " +
                                           std::to_string(needed) + " bytes of RGBA data, not " +
                                           std::to_string(rgba->size()));
                  }
                  return state.resources_of(call.webview_label())
                      .add(std::make_shared<ImageResource>(
                          DecodedImage{std::move(*rgba), *width, *height}));
                })
          .async("from_bytes",
                 [](CoreState& state, Call& call, Responder responder) {
                   auto bytes = call.bytes("bytes");
                   if (!bytes) return responder.reject(bytes.error());
                   decode_later(state, call, std::move(responder), std::move(*bytes));
                 })
          .async(
              "from_path",
              [](CoreState& state, Call& call, Responder responder) {
                auto path = call.string("path");
                if (!path) return responder.reject(path.error());
                // Only a regular file, read without blocking: a FIFO or a device named by the
                // page would otherwise hold the main thread for ever.
                auto text = read_file(*path, image_file_limit);
                if (!text) {
                  return responder.reject("failed to read " + *path + ": " + text.error().message);
                }
                decode_later(state, call, std::move(responder), {text->begin(), text->end()});
              })
          // The pixels of a large image make a long list: it is built off the main thread. The
          // resource is held by the task, so a close meanwhile does not take the pixels away from
          // under it.
          .async("rgba",
                 [](CoreState& state, Call& call, Responder responder) {
                   auto image = image_of(state, call);
                   if (!image) return responder.reject(image.error());
                   state.image_worker.run(
                       [image = std::move(*image), responder = std::move(responder)]() mutable {
                         responder.resolve(Json(image->image.rgba));
                       });
                 })
          .sync("size", [](CoreState& state, Call& call) -> Answer {
            auto image = image_of(state, call);
            if (!image) return std::unexpected(image.error());
            return Json{{"width", (*image)->image.width}, {"height", (*image)->image.height}};
          });
  return commands;
}

const CommandTable<CoreState>& resources_table() {
  static const auto commands =
      CommandTable<CoreState>().sync("close", [](CoreState& state, Call& call) -> Answer {
        auto rid = call.u32("rid");
        if (!rid) return std::unexpected(rid.error());
        if (!state.resources_of(call.webview_label()).close(*rid)) {
          return std::unexpected(ResourceTable::invalid_id_text(*rid));
        }
        return nullptr;
      });
  return commands;
}

}  // namespace

std::unique_ptr<Plugin> make_image_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("image", image_table(), std::move(state));
}

std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("resources", resources_table(), std::move(state));
}

}  // namespace shell::core
