#pragma once
// Direct3D's texture stages, specular sum and fog as an OpenGL fragment program; the vertex side
// stays OpenGL's fixed function. One program per distinct combination of the states it reads,
// built on first use and kept for the renderer's life.
//
// A stage without a texture passes the current colour (or alpha) through when its operation
// reads the texture, as Direct3D does: an untextured draw keeps its vertex colour and alpha.
// Not drawn as Direct3D does (and not advertised): premodulation and bump mapping, drawn as
// MODULATE. Transformed vertices get no fog when neither a vertex nor a table fog mode is set.
#include <string>
#include <unordered_map>

#include "device_state.h"
#include "gl_translate.h"
#include "vertex_layout.h"

namespace d3d8::gl {

// Where the fog factor comes from for one draw.
enum class FogSource : uint8_t {
    None,
    VertexDepth,    // vertex fog of transformed vertices: OpenGL's fog coordinate is the eye depth
    VertexFactor,   // pretransformed vertices: the fog coordinate is the factor (specular alpha)
    TableDepth,     // table fog on the depth buffer's z (affine projections)
    TableEyeDepth,  // table fog on w, the eye depth (perspective projections)
};

// The fog of a draw: source and formula (D3DFOGMODE).
struct FogChoice {
    FogSource source = FogSource::None;
    DWORD mode = D3DFOG_NONE;
};
FogChoice ChooseFog(const DeviceState& state, const VertexLayout& layout);

// The text of the fragment program for these states (exposed for tests and logs).
std::string PixelProgramSource(const DeviceState& state, const VertexLayout& layout);

class PixelPrograms {
public:
    PixelPrograms() = default;
    PixelPrograms(const PixelPrograms&) = delete;
    PixelPrograms& operator=(const PixelPrograms&) = delete;
    ~PixelPrograms();

    // Makes the program for these states current (building it the first time).
    void Use(const DeviceState& state, const VertexLayout& layout);

private:
    GLuint Build(const std::string& source);

    std::unordered_map<std::string, GLuint> programs_;
    std::string key_;
};

}  // namespace d3d8::gl
