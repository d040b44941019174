// The `image` and `resources` groups: images that a page makes from pixels, encoded bytes or a
// file are kept natively in the page's resource table, and handed back by number; `resources`
// closes any resource by that number.

#include <cerrno>
#include <fstream>
#include <iterator>

#include "shell/args.h"
#include "shell/core/group.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

Answer add_image(CoreState& state, const Invoke& call, DecodedImage image) {
  return state.resources_of(call.webview_label)
      .add(std::make_shared<ImageResource>(std::move(image)));
}

Answer decoded(CoreState& state, const Invoke& call, std::span<const std::uint8_t> bytes) {
  auto image = decode_image_bytes(bytes);
  if (!image) return std::unexpected("failed to decode the image: " + image.error().message);
  return add_image(state, call, std::move(*image));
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
                        return decoded(*state, call, *bytes);
                      }});
  commands.push_back({"from_path", [state](Invoke& call) -> Answer {
                        auto path = read_string_argument(call.args, "from_path", "path");
                        if (!path) return std::unexpected(path.error());
                        std::ifstream in(*path, std::ios::binary);
                        if (!in)
                          return std::unexpected("failed to read " + *path + ": " +
                                                 os_error(errno).message);
                        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>()};
                        return decoded(*state, call, bytes);
                      }});
  commands.push_back(
      on_image(state, "rgba", [](const DecodedImage& image) { return Json(image.rgba); }));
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
