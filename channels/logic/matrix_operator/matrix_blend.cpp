// Rotation and size of a matrix, and the approach of one matrix towards another.
#include <algorithm>
#include <cmath>

#include "logic/matrix_operator.h"
#include "outside/frame_time_source.h"

namespace {

D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// f limited to 0..1; not a number counts as 0.
float Fraction(float f) { return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) { return a + (b - a) * t; }

}  // namespace

D3DXMATRIX Kro_MatrixOperator::GetMatrixRotation(D3DXMATRIX m) {
    D3DXMATRIX out;
    D3DXMatrixIdentity(&out);
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 v = Row(m, row);
        if (!(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)) D3DXVec3Normalize(&v, &v);
        out.m[row][0] = v.x;
        out.m[row][1] = v.y;
        out.m[row][2] = v.z;
    }
    return out;
}

D3DXVECTOR3 Kro_MatrixOperator::GetMatrixSize(D3DXMATRIX m) {
    D3DXVECTOR3 rows[3] = {Row(m, 0), Row(m, 1), Row(m, 2)};
    return {D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2])};
}

D3DXMATRIX Kro_MatrixOperator::BlendMatrix(D3DXMATRIX target, float rate) {
    // Without a time base every frame counts as 1/25 s. A frame long enough to take the rest of
    // the way lands on the target: the approach never passes it, however long the frame.
    float frameTime = timeBase ? timeBase->GetFrameTime() : 1.0f;
    return BlendTowards(lastResult, target, Fraction(Fraction(rate) * frameTime));
}

D3DXMATRIX Kro_MatrixOperator::InterpolateMatrix(D3DXMATRIX from, D3DXMATRIX to, float fraction) {
    return BlendTowards(from, to, Fraction(fraction));
}

D3DXMATRIX Kro_MatrixOperator::BlendTowards(const D3DXMATRIX& from, const D3DXMATRIX& to, float t) {
    D3DXMATRIX rotationFrom = GetMatrixRotation(from), rotationTo = GetMatrixRotation(to);
    D3DXQUATERNION qFrom, qTo, q;
    D3DXQuaternionRotationMatrix(&qFrom, &rotationFrom);
    D3DXQuaternionRotationMatrix(&qTo, &rotationTo);

    D3DXMATRIX translation = defaultMatrix;
    D3DXVECTOR3 position = Lerp(Row(from, 3), Row(to, 3), t);
    translation._41 = position.x;
    translation._42 = position.y;
    translation._43 = position.z;

    D3DXMATRIX scale = defaultMatrix;
    D3DXVECTOR3 size = Lerp(GetMatrixSize(from), GetMatrixSize(to), t);
    scale._11 = size.x;
    scale._22 = size.y;
    scale._33 = size.z;

    D3DXMATRIX rotation, out;
    D3DXMatrixRotationQuaternion(&rotation, D3DXQuaternionSlerp(&q, &qFrom, &qTo, t));
    D3DXMatrixMultiply(&rotation, &rotation, &translation);
    return *D3DXMatrixMultiply(&out, &scale, &rotation);
}
