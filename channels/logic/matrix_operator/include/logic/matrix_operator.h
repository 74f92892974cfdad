#pragma once
// Kro_MatrixOperator: a matrix channel ("MatrixOperator", type 52D9F120-B979-2A61-117B-7A5A78A3BC03,
// base type the matrix channel) whose matrix is the result of one of 27 operations, chosen by
// its operation number, on the operands linked to its one list link "Matrix Operands" (channels
// of any type). It computes at most once per frame, on the first GetMatrix or CallChannel, and
// otherwise returns its last result.
//
// Operands: Vn, Mn, Fn are the n-th (from 0) linked vector, matrix and float channels (type or
// base type matching, counted per type in link order); S0 the first linked indexed matrix
// source; "the first operand" is the first linked channel of any type. D is the default matrix,
// the identity. An operation whose operands are missing gives D.
//
//   0, 12, any number outside 0..26   D
//   1   M0 × M1 (only one of them: that one)      14  the device's viewport scaling matrix
//   2   inverse of the first operand's matrix      15  scaling by V0
//   3   D with the first operand's translation     16  yaw, pitch, roll V0.x, V0.y, V0.z
//   4   the first operand's rotation (rows normalised)   17  rotation about V0 by F0 radians
//   5   the device's view transform                18  translation by the first operand's vector
//   6   orthographic projection, zoom F0 (1)       19  scaling by the lengths of M0's rows
//   7   look-at from V0 to V1, up (0, 1, 0)        20  M0 turned to a 2D transform
//   8   reflection in M0's plane (y = 0)           21  rows V1, V2, V3 and translation V0
//   9   shadow from V0 onto M0's plane (y = 0)     22  S0's matrix for index F0
//   10  M0 transposed                              23  basis along V1 at V0
//   11  the device's projection transform          24  M0 approached at rate F0 per frame time
//   13  the device's world transform               25  as 24, in frames in which physics stepped
//                                                  26  M0 interpolated towards M1 by F0
// Operations 2 to 4 and 6 use the first operand only when its base type is the matrix (float)
// type. Operations 5, 11, 13 and 14 need a device; without one they give D.
//
// File record: the channel base record (not the matrix channel's), then
//   "MAOT"  one block of 4 bytes: the operation number (int32).
// Loading reads "MAOT" when it is next; a block of another size is skipped with a report.
//
// Construction fetches the device channel and the ODE World as unique channels (making them
// when the project has none) and makes a private frame time base; either may be null when its
// library is missing: the operations that need it then give D, and the approach operations take
// every frame as 1/25 s.
#include "d3dx8/d3dx8math.h"
#include "outside/matrix_channel.h"

#define KRO_MATRIX_OPERATOR_API __attribute__((visibility("default")))

inline constexpr GUID KRO_MATRIX_OPERATOR_GUID = {
    0x52D9F120, 0xB979, 0x2A61, {0x11, 0x7B, 0x7A, 0x5A, 0x78, 0xA3, 0xBC, 0x03}};

class Kro_DX8_DirectGraphicsChannel;
class Kro_ODE_World;
class FrameTimeSource;

class KRO_MATRIX_OPERATOR_API Kro_MatrixOperator : public Kro_MatrixChannel {
public:
    static constexpr const char* kOperationTag = "MAOT";
    static constexpr int kOperationCount = 27;

    Kro_MatrixOperator();
    ~Kro_MatrixOperator() override;

    // Computes the matrix (GetMatrix) and drops it.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the device channel type.
    void DoDependencyInit(Vek_List* dependencies) override;
    // On the first call of a frame: computes, keeps the result and writes it into the matrix
    // store. Always returns the last result.
    D3DXMATRIX GetMatrix() override;

    // The result of the operation, computed now.
    virtual D3DXMATRIX CalculateMatrix();
    // Any value is accepted.
    virtual void SetOperationType(int operation);
    virtual int GetOperationType();
    // Operation 1.
    virtual D3DXMATRIX GetMatrixMultiply();
    // Operation 2: D when the matrix is singular.
    virtual D3DXMATRIX GetMatrixInverse();
    // Operation 3.
    virtual D3DXMATRIX GetMatrixMovement();
    // M's first three rows, each normalised unless it is exactly zero; no translation, _44 = 1.
    virtual D3DXMATRIX GetMatrixRotation(D3DXMATRIX m);
    // Operation 4.
    virtual D3DXMATRIX GetMatrixRotation();
    // The device channel's camera matrix (the identity without a device channel).
    virtual D3DXMATRIX GetCameraMatrix();
    // Operation 6.
    virtual D3DXMATRIX GetOrthoLHWithZoom();
    // True when the device channel exists and has a device.
    virtual bool Valid3DDevice();
    // The last result moved towards `target` by rate (limited to 0..1) × the frame time, at most
    // the whole way: a frame longer than 1 / rate frame units lands on the target.
    virtual D3DXMATRIX BlendMatrix(D3DXMATRIX target, float rate);
    // `from` moved towards `to` by `fraction` (clamped to 0..1).
    virtual D3DXMATRIX InterpolateMatrix(D3DXMATRIX from, D3DXMATRIX to, float fraction);
    // The lengths of M's first three rows.
    virtual D3DXVECTOR3 GetMatrixSize(D3DXMATRIX m);

private:
    // Translation, scale (row lengths) and rotation of `from` moved towards those of `to` by t
    // (0..1, limited by the callers): scale × rotation × translation.
    D3DXMATRIX BlendTowards(const D3DXMATRIX& from, const D3DXMATRIX& to, float t);
    // The first operand when its base type is `baseType`, else null.
    Vek_Channel* FirstOperandWithBase(const GUID& baseType);
    // One of the device's transforms, or D without a device.
    D3DXMATRIX DeviceTransform(int state);
    D3DXMATRIX ViewPortScaling();
    D3DXMATRIX FromIndexedSource();
    D3DXMATRIX BasisAlongDirection();
    // Operations 24 and 25: M0 on the first evaluation (which starts the time base's
    // measurement), then `blend` (true) or the last result.
    D3DXMATRIX Approach(bool blend);
    bool PhysicsStepped();

    int32_t operation = 1;
    D3DXMATRIX defaultMatrix;
    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    D3DXMATRIX lastResult;
    FrameTimeSource* timeBase = nullptr;
    bool firstEvaluation = true;
    Kro_ODE_World* world = nullptr;
};
