/*
 * Builds the motion channel's matrices from plain vectors. ComposeMotion chains a scaling, three
 * hand-built rotations and a translation. ComposeLookAt turns the inverse of a left-handed look-at
 * view into the axes of an object placed at the eye.
 */
#include "scene/motion_matrix.h"

#include <cmath>

namespace scene {

namespace {
D3DXMATRIX Identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}
}  // namespace

D3DXMATRIX ComposeMotion(const D3DXVECTOR3& position, const D3DXVECTOR3& rotation, const D3DXVECTOR3& size) {
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, size.x, size.y, size.z);

    D3DXMATRIX ry = Identity();  // driven by rotation.x
    ry._11 = std::cos(rotation.x);
    ry._13 = std::sin(rotation.x);
    ry._31 = -std::sin(rotation.x);
    ry._33 = std::cos(rotation.x);

    D3DXMATRIX rx = Identity();  // driven by rotation.y
    rx._22 = std::cos(rotation.y);
    rx._23 = -std::sin(rotation.y);
    rx._32 = std::sin(rotation.y);
    rx._33 = std::cos(rotation.y);

    D3DXMATRIX rz = Identity();  // driven by rotation.z
    // With rotation.z = π/2 the first row becomes (0, -1, 0), so the point (1, 0, 0) goes to (0,
    // -1, 0).
    rz._11 = std::cos(rotation.z);
    rz._12 = -std::sin(rotation.z);
    rz._21 = std::sin(rotation.z);
    rz._22 = std::cos(rotation.z);

    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    return s * rz * rx * ry * t;
}

D3DXMATRIX ComposeLookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& size) {
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXMATRIX axes = Identity();  // stays when the view cannot be inverted
    D3DXMatrixInverse(&axes, nullptr, &view);
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, size.x, size.y, size.z);
    D3DXMATRIX m = s * axes;
    // The last column is forced to (0, 0, 0, 1) and the translation row to the eye; when the
    // inverse failed, the identity carries no translation, so the eye is set here in every case.
    m._14 = m._24 = m._34 = 0.0f;
    m._41 = eye.x;
    m._42 = eye.y;
    m._43 = eye.z;
    m._44 = 1.0f;
    return m;
}

}  // namespace scene
