/*
 * Bakes the lightmap grid of one surface of the scene's object. PrepareBake reads the settings and
 * mesh, resizes the grid to match the texture, collects the lights, and builds or keeps the UV
 * triangle tree. Bake then visits the grid column by column. Each texel takes several sample
 * points in texture space, finds the triangle under each, maps it to a world position and normal,
 * and sums the light of every light, with shadow rays. Texels with no covered sample are filled
 * from their neighbours at the end. EndBake pairs each PrepareShadowRays with one
 * FinishShadowRays.
 */
#include "lightmap_calculator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "morvane/output.h"
#include "win32/win32.h"

namespace lightmap {

namespace {

// Direct3D's triangle-list type; any other primitive type makes the mesh unusable.
constexpr int kTriangleList = 4;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

}  // namespace

// Starts as the identity, so samples before any bake map unchanged.
LightmapCalculator::LightmapCalculator(BakeScene* scene) : owner(scene) { D3DXMatrixIdentity(&objectMatrix); }

LightmapCalculator::~LightmapCalculator() = default;

// ready stays false while the grid is rebuilt, so GetTexel and IsTexelEmpty read nothing
// meanwhile.
void LightmapCalculator::ResetBuffer() {
    ready = false;
    texels.clear();
    int desiredWidth = owner ? owner->DesiredWidth() : 0;
    int desiredHeight = owner ? owner->DesiredHeight() : 0;
    // A desired size of 0 or less falls back to kDefaultSide; larger ones are capped at kMaxSide.
    width = desiredWidth > 0 ? std::min(desiredWidth, kMaxSide) : kDefaultSide;
    height = desiredHeight > 0 ? std::min(desiredHeight, kMaxSide) : kDefaultSide;
    texels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            Texel* texel = At(x, y);
            // Test pattern: a border, grid lines on every eighth column and row (x = 8 is a line),
            // and dark cells between.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                *texel = {50, 255, 90, 1};
            else if (x % 8 != 0 && y % 8 != 0)
                *texel = {0, 0, 0, 1};
            else
                *texel = {20, 125, 40, 1};
        }
    }
    ready = true;
}

uint32_t LightmapCalculator::GetTexel(int x, int y) const {
    if (!ready || !Inside(x, y)) return 0;
    const Texel* texel = At(x, y);
    // Packed as 0x00RRGGBB, the form BuildBmpImage's callback takes; 0 outside the grid or while
    // not ready.
    return (uint32_t(texel->red) << 16) | (uint32_t(texel->green) << 8) | uint32_t(texel->blue);
}

bool LightmapCalculator::IsTexelEmpty(int x, int y) const { return !ready || !Inside(x, y) || At(x, y)->empty != 0; }

void LightmapCalculator::MakeSoftShadowOffsets(int bakeMode, float radius) {
    softOffsets = SoftShadowOffsets(bakeMode, radius);
}

namespace {

// The same corners, bit for bit.
bool SameCorners(const std::vector<D3DXVECTOR2>& a, const std::vector<D3DXVECTOR2>& b) {
    // Raw bytes are compared, so 0.0 and -0.0 differ and force a rebuild; two empty lists match.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

void LightmapCalculator::BuildUvTree(BakeMesh& mesh) {
    const int set = settings.textureCoordSet != 0 ? 1 : 0;
    ReadUvCorners(mesh, set, &readCorners);
    // The tree is kept only when the source, coordinate set and every corner match the last build;
    // otherwise it is rebuilt and treeBuilds counts it.
    if (Tree() && treeSource == mesh.Source() && treeSet == set && SameCorners(readCorners, treeCorners)) return;
    // Swapping keeps the read corners as treeCorners, which ComputeSample indexes by triangle, and
    // recycles the old buffer for the next read.
    treeCorners.swap(readCorners);
    treeSource = mesh.Source();
    treeSet = set;
    store.Build(treeCorners);
    ++treeBuilds;
}

void LightmapCalculator::DeleteUvTree() {
    store.Clear();
    treeCorners.clear();
    treeSource = nullptr;
}

LightmapSample LightmapCalculator::ComputeSample(int x, int y, BakeMesh* mesh, int sample) {
    LightmapSample result;
    // Returns the sample untouched without a usable mesh, a scene or a tree.
    if (!mesh || !owner || !meshUsable || !Tree()) return result;

    const D3DXVECTOR2 uv = SamplePoint(x, y, width, height, mode, sample);
    const UvTriangleTree* leaf = Tree()->FindLeaf(uv.x, uv.y);
    if (!leaf) return result;

    // The UV plane lies in x–z with v as z, and a ray is cast straight down from height 1; the
    // hit's b1 and b2 locate the point within the triangle.
    const D3DXVECTOR3 origin(uv.x, 1.0f, uv.y);
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    const int* candidates = leaf->Triangles();
    for (int i = 0; i < leaf->GetTriangleCount(); ++i) {
        // The tree's corners are the mesh's: the bake compared them when it kept the tree.
        const int t = candidates[i];
        D3DXVECTOR3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR2& c = treeCorners[static_cast<size_t>(t + k)];
            corner[k] = D3DXVECTOR3(c.x, 0.0f, c.y);
        }
        float distance = 0.0f, b1 = 0.0f, b2 = 0.0f;
        if (!IntersectTriangle(origin, down, corner[0], corner[1], corner[2], &distance, &b1, &b2)) continue;
        D3DXVECTOR3 p[3], n[3];
        for (int k = 0; k < 3; ++k) {
            const unsigned long vertex = mesh->Index(static_cast<unsigned long>(t + k));
            p[k] = mesh->Position(vertex);
            n[k] = mesh->Normal(vertex);
        }
        // The UV weights carry over to the 3D corners: b1 = 0.25 and b2 = 0.5 give p0 +
        // 0.25(p1−p0) + 0.5(p2−p0).
        const D3DXVECTOR3 local = p[0] + (p[1] - p[0]) * b1 + (p[2] - p[0]) * b2;
        const D3DXVECTOR3 localNormal = InterpolateNormal(p[0], p[1], p[2], n[0], n[1], n[2], local);
        // The position is transformed with translation and the normal without; the normal is then
        // renormalized because the matrix may scale.
        D3DXVec3TransformCoord(&result.position, &local, &objectMatrix);
        D3DXVECTOR3 worldNormal;
        D3DXVec3TransformNormal(&worldNormal, &localNormal, &objectMatrix);
        D3DXVec3Normalize(&result.normal, &worldNormal);
        result.notCovered = false;
        // The first candidate hit in the leaf's order wins when UV triangles overlap.
        return result;
    }
    return result;
}

Transmission LightmapCalculator::LightTransmission(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    // Starts unblocked at full tint, which stays when ShadowRay returns false and leaves the
    // colour as it is.
    float colour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    if (owner) owner->ShadowRay(from, to, to - from, colour);
    Transmission reach;
    for (int j = 0; j < 3; ++j) reach.tint[j] = colour[j];
    reach.blocked = colour[3];
    return reach;
}

void LightmapCalculator::LightSample(LightmapSample& sample, int s) {
    // With overbright the sum may reach 1023 and is then scaled by a quarter: 1023 × 0.25 =
    // 255.75, which a texel clamps to 255.
    const int cap = settings.useOverbright ? 1023 : 255;
    int accumulator[3] = {0, 0, 0};
    // Soft shadows need a mode above 1 and an offset for this sample index; each sample then moves
    // every light by its own offset.
    const bool soft = mode > 1 && settings.softUseShadows && s >= 0 && s < static_cast<int>(softOffsets.size());
    for (const BakeLightSource& source : lights) {
        BakeLight light = source.light;
        if (soft) {
            light.info.Position.x += softOffsets[static_cast<size_t>(s)].x;
            light.info.Position.y += softOffsets[static_cast<size_t>(s)].y;
            light.info.Position.z += softOffsets[static_cast<size_t>(s)].z;
        }
        Transmission reach;
        if (settings.useShadow) {
            // A directional light (type 0) is traced toward a far point against its direction; the
            // others are traced toward their position.
            const D3DXVECTOR3 target = light.type == 0 ? source.directionalTarget
                                                       : D3DXVECTOR3(light.info.Position.x, light.info.Position.y,
                                                                     light.info.Position.z);
            reach = LightTransmission(sample.position, target);
        }
        const LightTerms terms = ComputeLightTerms(light, sample.position, sample.normal, reach, settings);
        if (terms.skipped) continue;
        for (int j = 0; j < 3; ++j) AddTerm(&accumulator[j], terms.term[j], cap);
    }
    const float scale = settings.useOverbright ? 0.25f : 1.0f;
    for (int j = 0; j < 3; ++j) sample.colour[j] = static_cast<float>(accumulator[j]) * scale;
    sample.colour[3] = 0.0f;
}

bool LightmapCalculator::BakeTexel(int x, int y, Texel* texel) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int covered = 0;
    // Only covered samples are averaged: 16 samples with 4 covered divide by 4, so texels at
    // triangle edges are not darkened.
    for (int s = 0; s < samples; ++s) {
        LightmapSample sample = ComputeSample(x, y, bakeMesh, s);
        if (sample.notCovered) continue;
        LightSample(sample, s);
        for (int j = 0; j < 3; ++j) sum[j] += sample.colour[j];
        ++covered;
    }
    // Marked for FillEmptyTexels.
    if (covered == 0) {
        texel->empty = 1;
        return false;
    }
    const float count = static_cast<float>(covered);
    texel->red = static_cast<uint8_t>(std::clamp(static_cast<int>(sum[0] / count), 0, 255));
    texel->green = static_cast<uint8_t>(std::clamp(static_cast<int>(sum[1] / count), 0, 255));
    texel->blue = static_cast<uint8_t>(std::clamp(static_cast<int>(sum[2] / count), 0, 255));
    texel->empty = 0;
    return true;
}

void LightmapCalculator::FillEmptyTexels() {
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            Texel* texel = At(x, y);
            // Each texel left empty takes the average of its non-empty neighbours (up to eight),
            // or black with none. Filled texels keep empty = 1, so texels later in the scan never
            // average them.
            if (texel->empty != 1) continue;
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if ((dx == 0 && dy == 0) || !Inside(x + dx, y + dy)) continue;
                    const Texel* neighbour = At(x + dx, y + dy);
                    if (neighbour->empty != 0) continue;
                    sum[0] += neighbour->red;
                    sum[1] += neighbour->green;
                    sum[2] += neighbour->blue;
                    ++count;
                }
            }
            texel->red = static_cast<uint8_t>(count ? sum[0] / count : 0);
            texel->green = static_cast<uint8_t>(count ? sum[1] / count : 0);
            texel->blue = static_cast<uint8_t>(count ? sum[2] / count : 0);
        }
    }
}

void LightmapCalculator::ReportProgress(const char* start, uint32_t startTicks, long done, long total) {
    char seconds[64];
    // Elapsed milliseconds × 0.001 gives seconds; the start text is cut to kProgressTextLength
    // characters.
    diagnostics::FormatFloat(static_cast<double>(GetTickCount() - startTicks) * 0.001, 5, seconds, sizeof seconds);
    std::string text(start, std::min<size_t>(std::char_traits<char>::length(start), kProgressTextLength));
    text += seconds;
    text += " seconds";
    owner->SetProgressText(text.c_str());
    // For example, 64 columns of a 256×256 grid give 16384 / 65536 = 0.25.
    owner->SetProgressFraction(static_cast<float>(done) / static_cast<float>(total));
}

bool LightmapCalculator::PrepareBake() {
    if (!owner || !owner->HasObject()) return false;
    objectMatrix = owner->ObjectMatrix();
    const D3DSURFACE_DESC desc = owner->TextureDescription();
    // Without a texture the description is all zero, and nothing is baked.
    if (desc.Width == 0 || desc.Height == 0) {
        owner->Report("desc.Width<=0||desc.Height<=0");
        return false;
    }
    settings = owner->Settings();
    const int surfaceNr = settings.shadowSurfaceNr;
    if (!owner->HasSurface(surfaceNr)) {
        owner->Report("surface==NULL : ", surfaceNr);
        return false;
    }
    BakeMesh* mesh = owner->SurfaceMesh(surfaceNr);
    if (!mesh) return false;
    // Any difference from the texture's size triggers a reset, which sizes the grid from the
    // desired size, capped or defaulted.
    if (static_cast<int>(desc.Width) != width || static_cast<int>(desc.Height) != height) ResetBuffer();
    if (!ready) return false;

    bakeMesh = mesh;
    coordSet = settings.textureCoordSet != 0 ? 1 : 0;
    // Needs the chosen texture set and a triangle list; otherwise ComputeSample returns each
    // sample untouched.
    meshUsable = mesh->HasTextureSet(coordSet) && mesh->PolygonType() == kTriangleList;
    mode = std::min(settings.antiAliasMode, kMaxAntiAliasMode);
    samples = SamplesPerTexel(mode);
    // New offsets are made only above four samples, the same modes that LightSample's soft check
    // allows.
    if (samples > 4) MakeSoftShadowOffsets(mode, settings.softShadowRadius);
    lights.clear();
    const int positions = owner->LightPositionCount();
    for (int i = 0; i < positions; ++i) {
        BakeLightSource source;
        // Empty positions and kinds outside 0–2 are skipped. The target is computed for every
        // light but used only for type 0: direction (0, −1, 0) puts it kDirectionalDistance
        // straight up.
        if (!owner->Light(i, &source.light) || source.light.type < 0 || source.light.type > 2) continue;
        const D3DVECTOR& d = source.light.info.Direction;
        source.directionalTarget = -Normalized(D3DXVECTOR3(d.x, d.y, d.z)) * kDirectionalDistance;
        lights.push_back(source);
    }
    BuildUvTree(*mesh);
    owner->PrepareShadowRays();
    // Recorded so that EndBake calls FinishShadowRays once, also when a bake is stopped.
    shadowRaysPrepared = true;
    return true;
}

void LightmapCalculator::BakeColumn(int x) {
    for (int y = 0; y < height; ++y) {
        Texel* texel = At(x, y);
        // With fewer than one sample, every texel is left empty.
        if (samples < 1)
            texel->empty = 1;
        else
            BakeTexel(x, y, texel);
    }
}

void LightmapCalculator::EndBake() {
    if (shadowRaysPrepared && owner) owner->FinishShadowRays();
    shadowRaysPrepared = false;
}

bool LightmapCalculator::Bake(bool reset) {
    // A reset restores the test pattern and bakes nothing.
    if (reset) {
        ResetBuffer();
        return true;
    }
    if (!PrepareBake()) return false;
    // The shadow scene is told of the bar only when it is on.
    if (settings.useProgressBar) owner->PassProgressFlag(settings.useProgressBar);

    const uint32_t startTicks = GetTickCount();
    const long total = static_cast<long>(width) * height;
    long done = 0;
    std::string progressStart;
    if (settings.useProgressBar) {
        owner->OpenProgress();
        progressStart = "Surf: " + std::to_string(settings.shadowSurfaceNr) + "/" +
                        std::to_string(owner->SurfaceCount()) + "  Rendertime: ";
        owner->SetProgressText(progressStart.c_str());
        owner->ShowProgress();
    }

    for (int x = 0; x < width; ++x) {
        BakeColumn(x);
        done += height;
        // Progress is shown after every column, only while a display exists.
        if (owner->HasProgress()) ReportProgress(progressStart.c_str(), startTicks, done, total);
        // Escape is checked once per column, only with the progress bar on. Stopping skips
        // FillEmptyTexels, returns false and leaves the columns baked so far in the grid.
        if (settings.useProgressBar && owner->EscapePressed()) {
            EndBake();
            owner->CloseProgress();
            return false;
        }
    }
    // Shadow rays are finished before the fill, which casts none.
    EndBake();
    FillEmptyTexels();
    owner->CloseProgress();
    return true;
}

}  // namespace lightmap
