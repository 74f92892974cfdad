#pragma once
// Kro_ValueOperator: a float channel ("ValueOperator", type C4B77D8D-0C3F-5A59-E9DC-0077810E3566,
// base type the float channel) whose value is the result of one of 23 operations, chosen by its
// operation number, on the channels linked to its one list link "Different types" (any type).
// GetFloat computes at most once per frame; some operations keep state between frames in the
// current value (the running total of 9 and 10), the previous distance (7) and the toggle (18).
//
// Operands: Vn, Mn, Fn, Tn are the n-th (from 0) linked vector, matrix, float and text channels
// (type or base type matching, counted per type in link order); O0 the first linked 3D object.
// pos(M) is a matrix's translation. A missing operand or a null text gives 0.0 and changes no
// state (19 compares null texts).
//
//   0  V0 · V1                    12  length of T0                 18  toggle, flipped by F0 >= 1
//   1, 2, 3  V0.x, V0.y, V0.z     13  first offset of T0 in T1     19  T0 equals T1 ignoring case
//   4  |V0|                       14  last offset of T0 in T1      20  size of the file named by T0
//   5  |V0 − V1|                  15  T0 as an int                 21  the value published for the
//   6  |V0 − V1|²                 16  T0 as a float                    public-call link's group
//   7  speed of |pos(M1) − pos(M0)| per second                     22  distance of pos(M0) from
//   8  |pos(M1) − pos(M0)|        17  1 when O0 is in view             the camera
//   9  counter wrapping in [F0, F1] by step F2
//   10 running total by step F2, limited to [F0, F1]
//   11 F2 limited to [F0, F1]
// Every other number gives 0.0. A new channel holds operation 0.
//
// CallChannel flips the toggle on every call while the operation is 18, and does nothing else.
//
// File record: the channel base record (not the float channel's), then
//   "VEOT"  one block of 4 bytes: the operation number (int32).
// Loading reads "VEOT" when it is next; a block of another size is skipped with a report.
#include "outside/float_channel.h"

#define KRO_VALUE_OPERATOR_API __attribute__((visibility("default")))

inline constexpr GUID KRO_VALUE_OPERATOR_GUID = {
    0xC4B77D8D, 0x0C3F, 0x5A59, {0xE9, 0xDC, 0x00, 0x77, 0x81, 0x0E, 0x35, 0x66}};

class Kro_DX8_DirectGraphicsChannel;
class FrameTimeSource;

class KRO_VALUE_OPERATOR_API Kro_ValueOperator : public Kro_FloatChannel {
public:
    static constexpr const char* kOperationTag = "VEOT";
    static constexpr int kOperationCount = 23;

    Kro_ValueOperator();
    ~Kro_ValueOperator() override;

    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the time base and the device channel types.
    void DoDependencyInit(Vek_List* dependencies) override;
    // On the first call of a frame the current value becomes CalculateValue(); returns the
    // current value.
    float GetFloat() override;

    // The result of the operation, computed now (operations 9 and 10 also store it as the
    // current value).
    virtual float CalculateValue();
    // Any value is accepted.
    virtual void SetOperationType(int operation);
    virtual int GetOperationType();

private:
    float Speed();
    float WrappingCounter();
    float RunningTotal();
    float Limited();
    float LastOccurrence();
    float ObjectInView();
    float Toggle();
    float FileSize();
    float PublishedValue();
    float CameraDistance();
    // Frame time × 0.04: this frame's seconds; 0 without a time base.
    float FrameSeconds();

    float previousDistance = 0.0f;
    int32_t operation = 0;
    bool hasPreviousDistance = false;
    FrameTimeSource* timeBase = nullptr;
    float toggle = 0.0f;
    Kro_DX8_DirectGraphicsChannel* device = nullptr;
};
