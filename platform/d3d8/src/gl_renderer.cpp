#include "renderer.h"

namespace d3d8 {
std::unique_ptr<Renderer> CreateGlRenderer(UINT, UINT, std::string* error) {
    *error = "not yet";
    return nullptr;
}
}  // namespace d3d8
