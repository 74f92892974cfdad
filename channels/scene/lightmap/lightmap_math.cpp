/*
 * Stateless arithmetic for the baker: a two-sided ray-triangle test, normal interpolation inside a
 * triangle, the sample grid within a texel, the sphere of soft-shadow offsets, the colour terms of
 * one light and their capped accumulation. The small helpers in the unnamed namespace wrap the
 * D3DX vector calls so the formulas read as expressions.
 */
#include "lightmap_math.h"

#include <algorithm>
#include <cmath>

namespace lightmap {

namespace {

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

float Length(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }

}  // namespace

// Möller–Trumbore form: w1 and w2 are the corner weights scaled by det, so the range checks run
// before any division. Example: corners (0,0,0), (1,0,0), (0,1,0), origin (0.25,0.25,1) and
// direction (0,0,−1) give det 1 and w1 = w2 = 0.25, so t = 1 and b1 = b2 = 0.25.
int IntersectTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& k0,
                      const D3DXVECTOR3& k1, const D3DXVECTOR3& k2, float* t, float* b1, float* b2) {
    const D3DXVECTOR3 e1 = k1 - k0;
    const D3DXVECTOR3 e2 = k2 - k0;
    const D3DXVECTOR3 p = Cross(direction, e2);
    float det = Dot(e1, p);
    // With a NaN det every later comparison would be false and the triangle would pass, so it is
    // rejected here.
    if (det == 0.0f || std::isnan(det)) return 0;
    D3DXVECTOR3 s;
    // A back-facing triangle gives a negative det; flipping s and det keeps the checks one-sided.
    // q flips with s, so t = e2·q ÷ det keeps its sign.
    if (det > 0.0f) {
        s = origin - k0;
    } else {
        s = k0 - origin;
        det = -det;
    }
    const float w1 = Dot(s, p);
    if (w1 < 0.0f || w1 > det) return 0;
    const D3DXVECTOR3 q = Cross(s, e1);
    const float w2 = Dot(direction, q);
    if (w2 < 0.0f || w1 + w2 > det) return 0;
    *t = Dot(e2, q) / det;
    *b1 = w1 / det;
    *b2 = w2 / det;
    return 1;
}

float LinePlaneParameter(const D3DXVECTOR3& d, const D3DXVECTOR3& x, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const float denominator = Dot(d, b - a);
    return denominator != 0.0f ? Dot(d, x - a) / denominator : 0.0f;
}

// d is the face normal crossed with edge p1−p2, so it lies in the plane at right angles to that
// edge. The plane through x cuts edges p0−p1 and p0−p2 at q1 and q2, and the normals interpolated
// there are blended by x's place between them. Example: corners (0,0,0), (1,0,0), (0,1,0) and x =
// (0.25,0.25,0) give t1 = t2 = f = 0.5, that is 0.5 n0 + 0.25 n1 + 0.25 n2.
D3DXVECTOR3 InterpolateNormal(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                              const D3DXVECTOR3& n0, const D3DXVECTOR3& n1, const D3DXVECTOR3& n2,
                              const D3DXVECTOR3& x) {
    const D3DXVECTOR3 d = Normalized(Cross(Cross(p0 - p1, p0 - p2), p1 - p2));
    const float t1 = LinePlaneParameter(d, x, p0, p1);
    const D3DXVECTOR3 q1 = p0 + (p1 - p0) * t1;
    const D3DXVECTOR3 m1 = n0 * (1.0f - t1) + n1 * t1;
    const float t2 = LinePlaneParameter(d, x, p0, p2);
    const D3DXVECTOR3 q2 = p0 + (p2 - p0) * t2;
    const D3DXVECTOR3 m2 = n0 * (1.0f - t2) + n2 * t2;
    const float span = Length(q1 - q2);
    const float f = span > 0.0f ? Length(q2 - x) / span : 0.0f;
    return Normalized(m2 * (1.0f - f) + m1 * f);
}

// Computed in double and clamped so the cast cannot overflow. Mode 3 gives 64; mode 16 (4^16)
// gives 2147483647; mode −1 gives 0.25, truncated to 0.
int SamplesPerTexel(int mode) {
    double n = std::pow(4.0, static_cast<double>(mode));
    return n < 2147483647.0 ? static_cast<int>(n) : 2147483647;
}

// Example: mode 1 on a 4 × 4 grid, texel (1, 2), s = 3 lies in column 1, row 1, so u = 0.25 +
// 1.5/2/4 = 0.4375 and v = 0.5 + 0.1875 = 0.6875.
D3DXVECTOR2 SamplePoint(int x, int y, int width, int height, int mode, int s) {
    const int perAxis = mode > 0 ? (1 << mode) : 1;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float p = static_cast<float>(perAxis);
    const float u = static_cast<float>(x) / w + (static_cast<float>(s % perAxis) + 0.5f) / p / w;
    const float v = static_cast<float>(y) / h + (static_cast<float>(s / perAxis) + 0.5f) / p / h;
    return D3DXVECTOR2(u, v);
}

// Ring i sits at polar angle i·π/(rings+1), so the poles fall outside the loop and are added at
// each end. Every entry has length radius, with y as the axis. Mode 2 gives 1 + 5 × 3 + 1 = 17
// entries.
std::vector<D3DXVECTOR3> SoftShadowOffsets(int mode, float radius) {
    int rings = 0;
    int perRing = 0;
    if (mode == 2) {
        rings = 5;
        perRing = 3;
    } else if (mode == 3) {
        rings = 9;
        perRing = 7;
    } else {
        return {};
    }
    const double pi = 3.14159265358979323846;
    std::vector<D3DXVECTOR3> table;
    table.reserve(static_cast<size_t>(rings * perRing + 2));
    table.emplace_back(0.0f, radius, 0.0f);
    for (int i = 1; i <= rings; ++i) {
        const double theta = i * pi / (rings + 1);
        for (int j = 0; j < perRing; ++j) {
            const double phi = j * 2.0 * pi / perRing;
            table.emplace_back(static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                               static_cast<float>(radius * std::cos(theta)),
                               static_cast<float>(radius * std::sin(theta) * std::cos(phi)));
        }
    }
    table.emplace_back(0.0f, -radius, 0.0f);
    return table;
}

LightTerms ComputeLightTerms(const BakeLight& light, const D3DXVECTOR3& position, const D3DXVECTOR3& normal,
                             const Transmission& reach, const BakeSettings& settings) {
    LightTerms out;
    if (light.type < 0 || light.type > 2) {
        out.skipped = true;
        return out;
    }
    // c is the unblocked fraction. With lighting off it scales a flat 255, and a fully blocked
    // light then returns zero terms instead of being skipped.
    const float c = 1.0f - reach.blocked;
    if (!settings.useLighting) {
        for (float& term : out.term) term = 255.0f * c;
        return out;
    }
    if (!(c > 0.0f)) {
        out.skipped = true;
        return out;
    }
    const D3DLIGHT8& info = light.info;
    const D3DXVECTOR3 lightPosition(info.Position.x, info.Position.y, info.Position.z);
    const D3DXVECTOR3 lightDirection(info.Direction.x, info.Direction.y, info.Direction.z);
    const D3DXVECTOR3 d = position - lightPosition;
    float a = 1.0f;
    // Kinds 1 and 2 attenuate, capped at 1. For example, Attenuation0 1, Attenuation1 0.1 and
    // distance 10 give 1/(1 + 1) = 0.5.
    if (light.type == 1 || light.type == 2) {
        const float distance = Length(d);
        a = 1.0f / (info.Attenuation0 + info.Attenuation1 * distance + info.Attenuation2 * distance * distance);
        if (a > 1.0f) a = 1.0f;
    }
    float k = 0.0f;
    // k is the facing factor; a negative k yields negative terms, which AddTerm ignores.
    if (light.type == 0) {
        k = -Dot(lightDirection, normal);
    } else if (light.type == 2) {
        k = -Dot(Normalized(d), normal);
    } else {
        const float cosine = Dot(Normalized(d), lightDirection);
        if (info.Theta != 0.0f && std::acos(std::clamp(cosine, -1.0f, 1.0f)) > info.Phi)
            k = 0.0f;
        else if (info.Phi != 0.0f)
            k = std::pow(cosine, info.Theta * 100.0f);
        else
            k = -Dot(lightDirection, normal);
    }
    const float diffuse[3] = {info.Diffuse.r, info.Diffuse.g, info.Diffuse.b};
    for (int j = 0; j < 3; ++j) {
        // With colour transparency the blocked part still passes, tinted: c = 0.5 and tint 0.8
        // give a factor of 0.5 + 0.5 × 0.8 = 0.9.
        out.term[j] = settings.useColorTransparency ? 255.0f * a * k * diffuse[j] * (c + (1.0f - c) * reach.tint[j])
                                                    : 255.0f * c * k * diffuse[j] * a;
    }
    return out;
}

// The sum is tested in float before the integer add. With cap 255, 250 plus 3.7 becomes 253, then
// 253 plus 3.7 (256.7) becomes 255.
void AddTerm(int* accumulator, float term, int cap) {
    if (!(term > 0.0f)) return;
    if (static_cast<float>(*accumulator) + term <= static_cast<float>(cap))
        *accumulator += static_cast<int>(term);
    else
        *accumulator = cap;
}

}  // namespace lightmap
