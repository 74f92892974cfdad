// The matrix operator's operations on its operands.
#include <cmath>
#include <limits>

#include "d3d8/transforms.h"
#include "logic/matrix_operator.h"
#include "scene/channel_records.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/indexed_matrix_source.h"
#include "outside/vector_channel.h"

namespace {

// Each helper counts only the links matching its GUID. With links vector, matrix, matrix,
// MatrixOperand(this, 1) is the third link; it is null when there are too few.
Kro_MatrixChannel* MatrixOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_MatrixChannel*>(self->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, n));
}
Kro_VectorChannel* VectorOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_VectorChannel*>(self->GetChildFromLinkGuid(KRO_VECTOR_CHANNEL_GUID, n));
}
Kro_FloatChannel* FloatOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_FloatChannel*>(self->GetChildFromLinkGuid(KRO_FLOAT_CHANNEL_GUID, n));
}

// Only the first three columns are written, so _14, _24, _34 and _44 keep their values. On D these
// stay 0, 0, 0 and 1.
void SetRow(D3DXMATRIX& m, int row, const D3DXVECTOR3& v) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

// Row 3 holds the translation because D3DX matrices act on row vectors (v × M).
void SetTranslation(D3DXMATRIX& m, const D3DXVECTOR3& v) { SetRow(m, 3, v); }

// The plane through M's translation perpendicular to its third row; y = 0 without M.
D3DXPLANE PlaneOf(Kro_MatrixChannel* operand) {
    if (!operand) return {0, 1, 0, 0};
    D3DXMATRIX m = operand->GetMatrix();
    D3DXVECTOR3 normal(m._31, m._32, m._33), position(m._41, m._42, m._43);
    // d = −normal · position puts the plane through the translation. A third row (0, 1, 0) with
    // translation (0, 2, 0) gives d = −2, the plane y = 2. The normal keeps its given length.
    return {normal.x, normal.y, normal.z, -D3DXVec3Dot(&normal, &position)};
}

}  // namespace

D3DXMATRIX Kro_MatrixOperator::CalculateMatrix() {
    // Starting from D makes every missing-operand return below, and the default case, give the
    // identity.
    D3DXMATRIX out = defaultMatrix;
    switch (operation) {
        case 1: return GetMatrixMultiply();
        case 2: return GetMatrixInverse();
        case 3: return GetMatrixMovement();
        case 4: return GetMatrixRotation();
        case 5: return DeviceTransform(D3DTS_VIEW);
        case 6: return GetOrthoLHWithZoom();
        case 7: {
            Kro_VectorChannel* eye = VectorOperand(this, 0);
            Kro_VectorChannel* at = VectorOperand(this, 1);
            if (!eye || !at) return out;
            D3DXVECTOR3 from = eye->GetVector(), to = at->GetVector(), up(0, 1, 0);
            return *D3DXMatrixLookAtLH(&out, &from, &to, &up);
        }
        case 8: {
            D3DXPLANE plane = PlaneOf(MatrixOperand(this, 0));
            return *D3DXMatrixReflect(&out, &plane);
        }
        case 9: {
            // Without V0 the light sits at the origin. Its w of 1 makes D3DXMatrixShadow treat it
            // as a point light, not a direction.
            D3DXVECTOR4 light(0, 0, 0, 1.0f);
            if (Kro_VectorChannel* v = VectorOperand(this, 0)) {
                D3DXVECTOR3 position = v->GetVector();
                light = D3DXVECTOR4(position.x, position.y, position.z, 1.0f);
            }
            D3DXPLANE plane = PlaneOf(MatrixOperand(this, 0));
            return *D3DXMatrixShadow(&out, &light, &plane);
        }
        case 10: {
            Kro_MatrixChannel* m = MatrixOperand(this, 0);
            if (!m) return out;
            D3DXMATRIX source = m->GetMatrix();
            return *D3DXMatrixTranspose(&out, &source);
        }
        case 11: return DeviceTransform(D3DTS_PROJECTION);
        case 13: return DeviceTransform(D3DTS_WORLDMATRIX(0));
        case 14: return ViewPortScaling();
        case 15:
            if (Kro_VectorChannel* v = VectorOperand(this, 0)) {
                D3DXVECTOR3 scale = v->GetVector();
                out._11 = scale.x;
                out._22 = scale.y;
                out._33 = scale.z;
            }
            return out;
        case 16:
            if (Kro_VectorChannel* v = VectorOperand(this, 0)) {
                D3DXVECTOR3 angles = v->GetVector();
                // Angles are in radians. D3DX applies roll about z first, then pitch about x, then
                // yaw about y.
                D3DXMatrixRotationYawPitchRoll(&out, angles.x, angles.y, angles.z);
            }
            return out;
        case 17: {
            Kro_VectorChannel* axis = VectorOperand(this, 0);
            Kro_FloatChannel* angle = FloatOperand(this, 0);
            if (!axis || !angle) return out;
            D3DXVECTOR3 direction = axis->GetVector();
            return *D3DXMatrixRotationAxis(&out, &direction, angle->GetFloat());
        }
        case 18: {
            // The first operand is read as a vector channel only when it is one.
            if (auto* first = GetChildOfType<Kro_VectorChannel>(0, KRO_VECTOR_CHANNEL_GUID))
                SetTranslation(out, first->GetVector());
            return out;
        }
        case 19:
            if (Kro_MatrixChannel* m = MatrixOperand(this, 0)) {
                // Rotation and translation are dropped: a matrix whose rows are rotated and scaled
                // by 2, 3 and 4 gives the diagonal 2, 3, 4.
                D3DXVECTOR3 size = GetMatrixSize(m->GetMatrix());
                out._11 = size.x;
                out._22 = size.y;
                out._33 = size.z;
            }
            return out;
        case 20:
            if (Kro_MatrixChannel* m = MatrixOperand(this, 0)) {
                out = m->GetMatrix();
                // The translation moves into the third row with x negated, then the translation is
                // cleared. _33 and _34 keep M0's values. Translation (5, 7, 9) gives _31 = −5 and
                // _32 = 7, and the 9 is dropped.
                out._31 = -out._41;
                out._32 = out._42;
                out._41 = out._42 = out._43 = 0.0f;
                out._44 = 1.0f;
            }
            return out;
        case 21: {
            Kro_VectorChannel* v[4];
            for (int i = 0; i < 4; ++i)
                if (!(v[i] = VectorOperand(this, i))) return out;  // all four or none
            // V0 becomes the translation, and V1, V2 and V3 become rows 0 to 2.
            SetTranslation(out, v[0]->GetVector());
            for (int row = 0; row < 3; ++row) SetRow(out, row, v[row + 1]->GetVector());
            return out;
        }
        case 22: return FromIndexedSource();
        case 23: return BasisAlongDirection();
        case 24: return Approach(true);
        case 25: return Approach(PhysicsStepped());
        case 26: {
            Kro_MatrixChannel* from = MatrixOperand(this, 0);
            Kro_FloatChannel* fraction = FloatOperand(this, 0);
            if (!from || !fraction) return out;
            D3DXMATRIX a = from->GetMatrix();
            float f = fraction->GetFloat();
            Kro_MatrixChannel* to = MatrixOperand(this, 1);
            // Without M1 the result is M0 unchanged, whatever the fraction.
            return to ? InterpolateMatrix(a, to->GetMatrix(), f) : a;
        }
        default: return out;  // 0, 12 and every number outside 0..26
    }
}

// Only the first link is tested. When it is, say, a vector channel, operations 2 to 4 give D and
// operation 6 uses zoom 1, even if a matching channel is linked later.
Vek_Channel* Kro_MatrixOperator::FirstOperandWithBase(const GUID& baseType) {
    Vek_Channel* first = GetChild(0);
    return scene::HasBaseType(first, baseType) ? first : nullptr;
}

D3DXMATRIX Kro_MatrixOperator::GetMatrixMultiply() {
    Kro_MatrixChannel* a = MatrixOperand(this, 0);
    Kro_MatrixChannel* b = MatrixOperand(this, 1);
    if (a && b) {
        D3DXMATRIX ma = a->GetMatrix();
        // If either operand lacks the matrix base type, M0 alone is the result. With row vectors,
        // M0 × M1 applies M0 first, then M1.
        if (!scene::HasBaseType(a, KRO_MATRIX_CHANNEL_GUID) || !scene::HasBaseType(b, KRO_MATRIX_CHANNEL_GUID))
            return ma;
        D3DXMATRIX mb = b->GetMatrix(), out;
        return *D3DXMatrixMultiply(&out, &ma, &mb);
    }
    if (a) return a->GetMatrix();
    if (b) return b->GetMatrix();
    return defaultMatrix;
}

D3DXMATRIX Kro_MatrixOperator::GetMatrixInverse() {
    D3DXMATRIX out = defaultMatrix;
    if (Vek_Channel* first = FirstOperandWithBase(KRO_MATRIX_CHANNEL_GUID)) {
        D3DXMATRIX m = static_cast<Kro_MatrixChannel*>(first)->GetMatrix();
        D3DXMatrixInverse(&out, nullptr, &m);  // a singular matrix leaves D
    }
    return out;
}

D3DXMATRIX Kro_MatrixOperator::GetMatrixMovement() {
    D3DXMATRIX out = defaultMatrix;
    if (Vek_Channel* first = FirstOperandWithBase(KRO_MATRIX_CHANNEL_GUID)) {
        D3DXMATRIX m = static_cast<Kro_MatrixChannel*>(first)->GetMatrix();
        // Only the translation is copied; M0's rotation and scale are dropped.
        out._41 = m._41;
        out._42 = m._42;
        out._43 = m._43;
    }
    return out;
}

D3DXMATRIX Kro_MatrixOperator::GetMatrixRotation() {
    Vek_Channel* first = FirstOperandWithBase(KRO_MATRIX_CHANNEL_GUID);
    // Rows are normalised but not made perpendicular, so scale is removed while any shear in M0
    // remains.
    return first ? GetMatrixRotation(static_cast<Kro_MatrixChannel*>(first)->GetMatrix()) : defaultMatrix;
}

D3DXMATRIX Kro_MatrixOperator::GetOrthoLHWithZoom() {
    float zoom = 1.0f;
    if (Vek_Channel* first = FirstOperandWithBase(KRO_FLOAT_CHANNEL_GUID))
        zoom = static_cast<Kro_FloatChannel*>(first)->GetFloat();
    // At zoom 1, b = 5, width = 1 / 1.611 ≈ 0.621 and height = 1 / 2.1543 ≈ 0.464. At zoom 2 both
    // double.
    const float b = 5.0f / zoom;
    const float width = 1.0f / (b * 0.1611f - b * -0.1611f);
    const float height = 1.0f / (b * 0.21543333f - b * -0.21543333f);
    // A negative zoom makes width and height negative, which the test below also turns into D.
    D3DXMATRIX out = defaultMatrix;
    // A zoom of 0 (or one that is not a number) has no finite projection.
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0.0f && height > 0.0f)) return out;
    // The near and far planes are fixed at 200 and 10000 whatever the zoom.
    return *D3DXMatrixOrthoLH(&out, width, height, 200.0f, 10000.0f);
}

D3DXMATRIX Kro_MatrixOperator::FromIndexedSource() {
    Kro_FloatChannel* index = FloatOperand(this, 0);
    // F0 and S0 are counted separately, so the index may be linked before or after the source.
    auto* source = static_cast<IndexedMatrixSourceChannel*>(GetChildFromLinkGuid(KRO_INDEXED_MATRIX_SOURCE_GUID, 0));
    if (!index || !source) return defaultMatrix;
    // Truncated toward zero; a value that is no int has no matrix.
    double whole = std::trunc(static_cast<double>(index->GetFloat()));
    // Indices 2.9 and −2.9 give 2 and −2. NaN fails both comparisons and 3e9 exceeds the int
    // range; both give D.
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())) return defaultMatrix;
    return source->GetIndexedMatrix(static_cast<int>(whole));
}

D3DXMATRIX Kro_MatrixOperator::BasisAlongDirection() {
    D3DXMATRIX out = defaultMatrix;
    Kro_VectorChannel* origin = VectorOperand(this, 0);
    Kro_VectorChannel* direction = VectorOperand(this, 1);
    if (!origin || !direction) return out;
    SetTranslation(out, origin->GetVector());
    D3DXVECTOR3 v = direction->GetVector(), d;
    D3DXVec3Normalize(&d, &v);
    // When the direction is within 0.00001 of straight up or down, the side vector (−d.z, 0, d.x)
    // would be nearly zero. So the axes are kept and only the translation is set.
    if (1.0f - std::fabs(d.y) < 0.00001f) {
        SetRow(out, 0, {1, 0, 0});
        SetRow(out, 1, {0, 1, 0});
        SetRow(out, 2, {0, 0, 1});
        return out;
    }
    // The side vector is d turned a quarter turn about y in the xz plane, and y = d × x completes
    // the basis. For d = (0, 0, 1): x = (−1, 0, 0), y = (0, −1, 0), and row 2 is d.
    D3DXVECTOR3 side(-d.z, 0, d.x), x, crossed, y;
    D3DXVec3Normalize(&x, &side);
    D3DXVec3Cross(&crossed, &d, &x);
    D3DXVec3Normalize(&y, &crossed);
    SetRow(out, 0, x);
    SetRow(out, 1, y);
    SetRow(out, 2, d);
    return out;
}

D3DXMATRIX Kro_MatrixOperator::Approach(bool blend) {
    Kro_MatrixChannel* target = MatrixOperand(this, 0);
    Kro_FloatChannel* rate = FloatOperand(this, 0);
    // A missing target or rate gives D and leaves firstEvaluation set. The snap to the target then
    // waits for the first evaluation with both operands linked.
    if (!target || !rate) return defaultMatrix;
    if (firstEvaluation) {
        firstEvaluation = false;
        // The time base measures from here, so that the next frame's approach takes that
        // frame's time rather than the time base's first guess.
        if (timeBase) timeBase->GetFrameTime();
        return target->GetMatrix();
    }
    // Operation 25, in a frame without a physics step, holds the kept result instead of blending.
    if (!blend) return lastResult;
    D3DXMATRIX to = target->GetMatrix();
    // Blending starts from lastResult, not from M0. A rate of 0.5 with a frame time of 0.04 moves
    // 0.02 of the way; a rate above 1 counts as 1.
    return BlendMatrix(to, rate->GetFloat());
}
