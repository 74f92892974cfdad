// The value operator's operations on vector, matrix, float and text operands.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3dx8/d3dx8math.h"
#include "logic/value_operator.h"
#include "outside/matrix_channel.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "win32/compare_no_case.h"

namespace {

// Operands are counted per type. For example, n = 1 is the second linked vector channel, whatever
// channels of other types lie between.
Kro_VectorChannel* VectorOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_VectorChannel*>(self->GetChildFromLinkGuid(KRO_VECTOR_CHANNEL_GUID, n));
}
Kro_MatrixChannel* MatrixOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_MatrixChannel*>(self->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, n));
}
Kro_FloatChannel* FloatOperand(Vek_Channel* self, int n) {
    return static_cast<Kro_FloatChannel*>(self->GetChildFromLinkGuid(KRO_FLOAT_CHANNEL_GUID, n));
}
// The text of the n-th text operand; null when there is none or its text is null.
const char* TextOperand(Vek_Channel* self, int n) {
    // A linked text channel whose text is null is treated by the callers of this helper like a
    // missing operand.
    auto* channel = static_cast<TextChannel*>(self->GetChildFromLinkGuid(KRO_TEXT_CHANNEL_GUID, n));
    return channel ? channel->GetText() : nullptr;
}

// Returns the translation row (_41, _42, _43) of the D3DX matrix.
D3DXVECTOR3 Position(const D3DXMATRIX& m) { return {m._41, m._42, m._43}; }

// The three float operands low, high and step (or value); false when one is missing.
bool RangeOperands(Vek_Channel* self, float* low, float* high, float* step) {
    // All three operands must exist before any of them is read, so a missing one means no
    // operand's GetFloat is called.
    Kro_FloatChannel* f[3];
    for (int i = 0; i < 3; ++i)
        if (!(f[i] = FloatOperand(self, i))) return false;
    *low = f[0]->GetFloat();
    *high = f[1]->GetFloat();
    *step = f[2]->GetFloat();
    return true;
}

// high is applied first and low last, so when low > high the result is low. For example, Limit(5,
// 3, 1) gives 3.
float Limit(float v, float low, float high) {
    if (v > high) v = high;
    if (v < low) v = low;
    return v;
}

// atoi without its undefined overflow: values beyond int are limited to int.
int TextToInt(const char* text) {
    errno = 0;
    // strtol skips leading spaces and takes an optional sign. Text that does not start with a
    // number gives 0.
    long v = std::strtol(text, nullptr, 10);
    // long can be wider than int. On such a platform the text "3000000000" is limited to INT_MAX
    // here.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// Operands are fetched on every call, so a change of links takes effect on the next computation.
float Kro_ValueOperator::CalculateValue() {
    switch (operation) {
        case 0: {
            Kro_VectorChannel* a = VectorOperand(this, 0);
            Kro_VectorChannel* b = VectorOperand(this, 1);
            if (!a || !b) return 0.0f;
            D3DXVECTOR3 va = a->GetVector(), vb = b->GetVector();
            return D3DXVec3Dot(&va, &vb);
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            Kro_VectorChannel* a = VectorOperand(this, 0);
            if (!a) return 0.0f;
            D3DXVECTOR3 v = a->GetVector();
            // Operations 1 to 4 share one operand fetch. Operation 4 returns the length: for
            // example, (3, 4, 0) gives 5.
            return operation == 1 ? v.x : operation == 2 ? v.y : operation == 3 ? v.z : D3DXVec3Length(&v);
        }
        case 5:
        case 6: {
            Kro_VectorChannel* a = VectorOperand(this, 0);
            Kro_VectorChannel* b = VectorOperand(this, 1);
            if (!a || !b) return 0.0f;
            // Operation 5 returns the difference's length and operation 6 its square. For example,
            // V0 = (1, 2, 2) and V1 = (0, 0, 0) give 3 and 9.
            D3DXVECTOR3 d = a->GetVector() - b->GetVector();
            return operation == 5 ? D3DXVec3Length(&d) : D3DXVec3LengthSq(&d);
        }
        case 7: return Speed();
        case 8: {
            Kro_MatrixChannel* a = MatrixOperand(this, 0);
            Kro_MatrixChannel* b = MatrixOperand(this, 1);
            if (!a || !b) return 0.0f;
            // Only the translations are compared, so rotation and scale in the matrices do not
            // change the distance.
            D3DXVECTOR3 d = Position(b->GetMatrix()) - Position(a->GetMatrix());
            return D3DXVec3Length(&d);
        }
        case 9: return WrappingCounter();
        case 10: return RunningTotal();
        case 11: return Limited();
        case 12: {
            const char* text = TextOperand(this, 0);
            return text ? static_cast<float>(std::strlen(text)) : 0.0f;
        }
        case 13: {
            const char* needle = TextOperand(this, 0);
            const char* text = TextOperand(this, 1);
            if (!needle || !text) return 0.0f;
            // The result is a byte offset. A match at offset 0 and no match at all both give 0.0.
            const char* found = std::strstr(text, needle);
            return found ? static_cast<float>(found - text) : 0.0f;
        }
        case 14: return LastOccurrence();
        case 15: {
            const char* text = TextOperand(this, 0);
            return text ? static_cast<float>(TextToInt(text)) : 0.0f;
        }
        case 16: {
            const char* text = TextOperand(this, 0);
            // atof gives 0.0 for text that does not start with a number.
            return text ? static_cast<float>(std::atof(text)) : 0.0f;
        }
        case 17: return ObjectInView();
        case 18: return Toggle();
        case 19: {
            auto* a = static_cast<TextChannel*>(GetChildFromLinkGuid(KRO_TEXT_CHANNEL_GUID, 0));
            auto* b = static_cast<TextChannel*>(GetChildFromLinkGuid(KRO_TEXT_CHANNEL_GUID, 1));
            if (!a || !b) return 0.0f;
            const char* ta = a->GetText();
            const char* tb = b->GetText();
            // Two null texts count as equal and give 1.0. A single null text gives 0.0.
            if (!ta || !tb) return !ta && !tb ? 1.0f : 0.0f;
            return win32::EqualNoCase(ta, tb) ? 1.0f : 0.0f;
        }
        case 20: return FileSize();
        case 21: return PublishedValue();
        case 22: return CameraDistance();
        default: return 0.0f;
    }
}

// Without M0 the result is 0.0 and no state changes. Without M1 the distance is measured from the
// origin.
float Kro_ValueOperator::Speed() {
    Kro_MatrixChannel* a = MatrixOperand(this, 0);
    if (!a) return 0.0f;
    Kro_MatrixChannel* b = MatrixOperand(this, 1);
    D3DXVECTOR3 from = Position(a->GetMatrix());
    D3DXVECTOR3 to = b ? Position(b->GetMatrix()) : D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 between = to - from;
    float distance = D3DXVec3Length(&between);
    // The first call only records the distance, so its change is 0.
    if (!hasPreviousDistance) {
        previousDistance = distance;
        hasPreviousDistance = true;
    }
    float change = distance - previousDistance;
    previousDistance = distance;
    float seconds = FrameSeconds();
    // The change is divided by this frame's seconds unless they are 0. For example, distances 10
    // then 12 with 0.5 seconds give 4.
    if (seconds != 0.0f) change /= seconds;
    return std::fabs(change);
}

float Kro_ValueOperator::WrappingCounter() {
    float low, high, step;
    if (!RangeOperands(this, &low, &high, &step)) return 0.0f;
    float range = high - low;
    if (!(range > 0.0f)) return 0.0f;  // the current value stays
    // When |step| exceeds the range, it is reduced below the whole range. For example, range 10
    // with step 23.5 gives whole 23, rest 3, fraction 0.5 and step 3.5; step −23.5 gives −3.5.
    // Range 0.5 with step 1.2 gives fmod 0.2.
    if (range < std::fabs(step)) {
        // Whole steps are taken modulo the whole range, the fraction kept; a range below 1 has
        // no whole part, and the step is then taken modulo the range itself.
        float wholeRange = std::trunc(range);
        if (wholeRange >= 1.0f) {
            float whole = std::trunc(step);
            float rest = std::fmod(whole, wholeRange);  // the sign of `whole`
            float fraction = std::fabs(step) - std::fabs(whole);
            step = step > 0.0f ? fraction + rest : rest - fraction;
        } else {
            step = std::fmod(step, range);
        }
    }
    float v = value + step;
    // An overshoot is carried to the other end. For example, low 0, high 10, value 8 and step 3.5
    // give 11.5 and then 1.5.
    if (v > high) v = v - high + low;
    if (v < low) v = v - low + high;
    value = v;
    return v;
}

float Kro_ValueOperator::RunningTotal() {
    float low, high, step;
    if (!RangeOperands(this, &low, &high, &step)) return 0.0f;
    // value + step is clamped on each call. Starting from 0 with F0 = 0, F1 = 10 and F2 = 4,
    // successive calls give 4, 8, 10, 10.
    value = Limit(value + step, low, high);
    return value;
}

float Kro_ValueOperator::Limited() {
    float low, high, v;
    if (!RangeOperands(this, &low, &high, &v)) return 0.0f;
    // Here F2 is the value to limit rather than a step, and nothing is stored.
    return Limit(v, low, high);
}

float Kro_ValueOperator::LastOccurrence() {
    const char* needle = TextOperand(this, 0);
    const char* text = TextOperand(this, 1);
    if (!needle || !text) return 0.0f;
    const size_t length = std::strlen(text);
    size_t last = 0;
    const char* from = text;
    // The search restarts one byte past each match. For example, "b" in "abab" gives 3. No match
    // gives 0.0.
    while (const char* found = std::strstr(from, needle)) {
        size_t k = static_cast<size_t>(found - text);
        if (k == 0 || k >= length) break;
        last = k;
        from = text + k + 1;
    }
    return static_cast<float>(last);
}

float Kro_ValueOperator::Toggle() {
    Kro_FloatChannel* trigger = FloatOperand(this, 0);
    // Whether F0 counts as on, and whether the toggle counts as on, is decided by
    // outside::IsSwitchOn. Each computation with F0 on flips the toggle, in addition to the flips
    // that CallChannel makes.
    if (trigger && outside::IsSwitchOn(trigger->GetFloat())) toggle = outside::IsSwitchOn(toggle) ? 0.0f : 1.0f;
    return toggle;
}
