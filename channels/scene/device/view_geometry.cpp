// The device channel's view geometry: projection, frustum planes, viewport and the mapping between
// 3D points and screen pixels.
#include <cmath>

#include "morvane/engine_interface.h"
#include "scene/device_channel.h"

namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

bool AllFinite(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

}  // namespace

// Builds an off-center perspective whose aperture shrinks as zoom grows: z = 1/zoom scales the
// half-widths, so zoom 2 halves r − l and t − b and doubles _11 and _22 compared with zoom 1. The
// fields after the transform are stored even when the device keeps its old projection.
void Kro_DX8_DirectGraphicsChannel::SetProjectionMatrix(float nearPlane, float farPlane, float scale, float zoom) {
    if (!device) return;
    projection.zoom = zoom;
    float z = zoom != 0.0f ? 1.0f / zoom : 0.0f;
    float l = -kApertureHalfWidth * z, r = kApertureHalfWidth * z;
    float b = -kApertureHalfHeight * z, t = kApertureHalfHeight * z;

    D3DXMATRIX m;  // all zero
    m._11 = nearPlane * scale / (r - l);
    m._22 = nearPlane * scale / (t - b);
    m._31 = -(l + r) / (r - l);
    m._32 = -(t + b) / (t - b);
    // Depth runs from 0 at the near plane to 1 at the far plane: with near 1 and far 101, _33 =
    // 1.01 and _43 = −1.01, so view z 1 gives (1.01 − 1.01)/1 = 0 and z 101 gives (102.01 −
    // 1.01)/101 = 1.
    m._33 = farPlane / (farPlane - nearPlane);
    m._34 = 1.0f;
    m._43 = -nearPlane * m._33;
    // A zoom of 0 or near equal to far has no finite projection: the device keeps the one it has.
    if (!AllFinite(m) || FAILED(device->SetTransform(D3DTS_PROJECTION, &m))) {
        if (engine) engine->showErrorMessage("Cound't set projection");
    }
    // The planes are rebuilt from the projection read back from the device, so after a rejected
    // matrix they still match the projection in use.
    CalcFrustumPlanes();
    currentZoomFactor = z;
    projection.nearPlane = nearPlane;
    projection.farPlane = farPlane;
    projection.scale = scale;
}

void Kro_DX8_DirectGraphicsChannel::SetProjectionMatrix(const D3DXMATRIX& matrix) {
    if (!device) return;
    if (FAILED(device->SetTransform(D3DTS_PROJECTION, &matrix)) && engine)
        engine->showErrorMessage("Cound't set projection2");
}

float Kro_DX8_DirectGraphicsChannel::GetCurrentZoomFactor() { return currentZoomFactor; }
ProjectionInfo Kro_DX8_DirectGraphicsChannel::GetProjectionInformation() { return projection; }

D3DXMATRIX Kro_DX8_DirectGraphicsChannel::GetProjectionMatrix() {
    D3DXMATRIX m = Identity();
    if (device) device->GetTransform(D3DTS_PROJECTION, &m);
    return m;
}

D3DXMATRIX Kro_DX8_DirectGraphicsChannel::GetCameraMatrix() {
    D3DXMATRIX m = Identity();
    if (device) device->GetTransform(D3DTS_VIEW, &m);
    return m;
}

D3DXMATRIX Kro_DX8_DirectGraphicsChannel::GetWorldMatrix() {
    D3DXMATRIX m = Identity();
    if (device) device->GetTransform(D3DTS_WORLD, &m);
    return m;
}

// Clip coordinates are the point times view × projection, so each clip component is the dot
// product of the point with one column. Each plane's expression is at most 0 on the inner side of
// its bound, for example x − w ≤ 0 for the right plane. The world matrix is left out, so the
// planes are in world space.
void Kro_DX8_DirectGraphicsChannel::CalcFrustumPlanes() {
    D3DXMATRIX view = GetCameraMatrix(), proj = GetProjectionMatrix(), m, columns;
    D3DXMatrixMultiply(&m, &view, &proj);
    D3DXMatrixTranspose(&columns, &m);  // row i is column i + 1 of view × projection
    const float* c1 = columns.m[0];
    const float* c2 = columns.m[1];
    const float* c3 = columns.m[2];
    const float* c4 = columns.m[3];
    for (int k = 0; k < 4; ++k) {
        frustumPlanes[0][k] = c1[k] - c4[k];     // right
        frustumPlanes[1][k] = -(c1[k] + c4[k]);  // left
        frustumPlanes[2][k] = c2[k] - c4[k];     // top
        frustumPlanes[3][k] = -(c2[k] + c4[k]);  // bottom
        frustumPlanes[4][k] = c3[k] - c4[k];     // far
        frustumPlanes[5][k] = -(c3[k] + c4[k]);  // near
    }
}

// A box is rejected only when it lies wholly outside one plane. With plane (1, 0, 0, −5), a box
// from x 6 to 8 tests corner x 6, and 6 − 5 > 0, so the box is not visible. A box outside near a
// frustum corner can still pass.
bool Kro_DX8_DirectGraphicsChannel::CheckAABBVisible(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum) {
    for (const float* plane : frustumPlanes) {
        // The corner farthest inside: the one the plane's expression is least for.
        float x = plane[0] < 0.0f ? maximum.x : minimum.x;
        float y = plane[1] < 0.0f ? maximum.y : minimum.y;
        float z = plane[2] < 0.0f ? maximum.z : minimum.z;
        if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] > 0.0f) return false;
    }
    return true;
}

D3DVIEWPORT8 Kro_DX8_DirectGraphicsChannel::GetViewPort() {
    D3DVIEWPORT8 viewport{};
    if (device) device->GetViewport(&viewport);
    return viewport;
}

void Kro_DX8_DirectGraphicsChannel::SetViewPort(D3DVIEWPORT8 viewport) {
    if (device) device->SetViewport(&viewport);
}

RECT Kro_DX8_DirectGraphicsChannel::GetViewPortRect() {
    RECT rect{0, 0, 0, 0};
    if (!device) return rect;
    D3DVIEWPORT8 v = GetViewPort();
    rect.left = static_cast<LONG>(v.X);
    rect.top = static_cast<LONG>(v.Y);
    rect.right = static_cast<LONG>(v.X + v.Width);
    rect.bottom = static_cast<LONG>(v.Y + v.Height);
    return rect;
}

// Maps normalized device coordinates to pixels: with X 0 and Width 640, x −1 goes to 0 and x 1
// goes to 640. y is flipped, and depth 0 to 1 goes to MinZ to MaxZ. Without a device, out is left
// as given.
void Kro_DX8_DirectGraphicsChannel::GetViewPortScalingMatrix(D3DXMATRIX& out) {
    if (!device) return;
    D3DVIEWPORT8 v = GetViewPort();
    float x = static_cast<float>(v.X), y = static_cast<float>(v.Y);
    float w = static_cast<float>(v.Width), h = static_cast<float>(v.Height);
    out = D3DXMATRIX();
    out._11 = w / 2.0f;
    out._22 = -h / 2.0f;
    out._33 = v.MaxZ - v.MinZ;
    out._41 = x + w / 2.0f;
    out._42 = y + h / 2.0f;
    out._43 = v.MinZ;
    out._44 = 1.0f;
}

D3DXVECTOR3 Kro_DX8_DirectGraphicsChannel::GetScreenCoordsFromVector(D3DXVECTOR3 point) {
    if (!device) return point;
    // The steps run in row-vector order: world, view, projection, viewport. TransformCoord divides
    // by w, so the perspective divide happens at the projection step. The identity slot is
    // overwritten by the viewport matrix.
    D3DXMATRIX steps[4] = {GetWorldMatrix(), GetCameraMatrix(), GetProjectionMatrix(), Identity()};
    GetViewPortScalingMatrix(steps[3]);
    for (const D3DXMATRIX& m : steps) D3DXVec3TransformCoord(&point, &point, &m);
    return point;
}

// Shifts the viewport pixel by the destination: screen (10, 20) with destination (100, 50) gives
// (110, 70). Without a device, the unchanged point is shifted.
D3DXVECTOR3 Kro_DX8_DirectGraphicsChannel::GetScreenPresentCoordsFromVector(D3DXVECTOR3 point) {
    D3DXVECTOR3 screen = GetScreenCoordsFromVector(point);
    screen.x += static_cast<float>(destinationX);
    screen.y += static_cast<float>(destinationY);
    return screen;
}

// Undoes GetScreenPresentCoordsFromVector. The destination offset is removed first, then every
// stage is inverted; the result is in the space before the world transform, and screen.z selects
// the depth.
D3DXVECTOR3 Kro_DX8_DirectGraphicsChannel::TransformPositionTo3DSpace(D3DXVECTOR3 screen) {
    if (!device) return screen;
    D3DXMATRIX forward[4] = {Identity(), GetProjectionMatrix(), GetCameraMatrix(), GetWorldMatrix()};
    GetViewPortScalingMatrix(forward[0]);
    // Undone in reverse: viewport, projection, view, world. A transform that cannot be inverted
    // leaves no meaningful answer; the point comes back as it was given.
    D3DXMATRIX inverse[4];
    for (int i = 0; i < 4; ++i)
        if (!D3DXMatrixInverse(&inverse[i], nullptr, &forward[i])) return screen;
    D3DXVECTOR3 p(screen.x - static_cast<float>(destinationX), screen.y - static_cast<float>(destinationY), screen.z);
    for (const D3DXMATRIX& m : inverse) D3DXVec3TransformCoord(&p, &p, &m);
    return p;
}

void Kro_DX8_DirectGraphicsChannel::SetDestinationCoords(int x, int y) {
    destinationX = x;
    destinationY = y;
}

POINT Kro_DX8_DirectGraphicsChannel::GetDestinationCoords() { return POINT{destinationX, destinationY}; }
