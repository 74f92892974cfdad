/*
 * Keeps the near plane, the far plane and the zoom, and derives an off-centre left-handed
 * perspective from them into the matrix channel's stored matrix. Each setter rebuilds at once. The
 * build keeps the previous matrix when zoom is 0, when the planes are equal, or when any element
 * comes out non-finite. Saving appends the three numbers as a tagged block after the matrix
 * record.
 */
#include "projection_source.h"

#include <cmath>
#include <cstring>

#include "morvane/tagged_file.h"
#include "outside/plain_value.h"
#include "scene/device_channel.h"

ProjectionSource::ProjectionSource() {
    SetChannelName("Projection Info");
    BuildMatrix();
}

void ProjectionSource::BuildMatrix() {
    if (numbers.zoom == 0.0f || numbers.nearPlane == numbers.farPlane) return;
    // Zoom divides the near-plane rectangle: zoom 2 gives ±0.10771667 by ±0.08055, a narrower
    // view.
    float w = Kro_DX8_DirectGraphicsChannel::kApertureHalfWidth / numbers.zoom;
    float h = Kro_DX8_DirectGraphicsChannel::kApertureHalfHeight / numbers.zoom;
    D3DXMATRIX m;
    D3DXMatrixPerspectiveOffCenterLH(&m, -w, w, -h, h, numbers.nearPlane, numbers.farPlane);
    // All 16 elements are checked, so numbers that overflow or give NaN leave the old matrix in
    // place.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return;
    StoredMatrix() = m;
}

D3DXMATRIX ProjectionSource::GetMatrix() {
    // The call's result is not used here.
    CheckRenderCount();  // the numbers give the matrix; no linked matrix replaces it
    return StoredMatrix();
}

void ProjectionSource::SetMatrix(D3DXMATRIX matrix) { StoredMatrix() = matrix; }

float ProjectionSource::GetNearPlane() { return numbers.nearPlane; }
float ProjectionSource::GetFarPlane() { return numbers.farPlane; }
float ProjectionSource::GetZoomFactor() { return numbers.zoom; }

void ProjectionSource::SetNearPlane(float nearPlane) {
    numbers.nearPlane = nearPlane;
    BuildMatrix();
}

void ProjectionSource::SetFarPlane(float farPlane) {
    numbers.farPlane = farPlane;
    BuildMatrix();
}

void ProjectionSource::SetZoomFactor(float zoom) {
    numbers.zoom = zoom;
    BuildMatrix();
}

bool ProjectionSource::SaveChannel(VekFileSaver& saver) {
    if (!Kro_MatrixChannel::SaveChannel(saver)) return false;
    saver.SaveTagBlock(kNumbersTag, &numbers, sizeof numbers);
    return true;
}

bool ProjectionSource::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_MatrixChannel::LoadChannel(loader, group)) return false;
    Numbers read = numbers;
    outside::LoadValueTag(loader, kNumbersTag, &read, sizeof read, this);
    // Comparing the bytes rebuilds the stored matrix only when the loaded numbers differ from the
    // current ones.
    if (std::memcmp(&read, &numbers, sizeof read) != 0) {
        numbers = read;
        BuildMatrix();
    }
    return true;
}
