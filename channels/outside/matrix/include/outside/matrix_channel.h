#pragma once
// Kro_MatrixChannel: the matrix value channel, type A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5 ("Matrix").
// It is a channel class other libraries derive from: they link against this library, include
// this header and name the matrix type as the base type of their own type record.
//
// Virtual operations: the twelve of Vek_Channel, then GetMatrix (slot 12) and SetMatrix (slot 13).
// Derived classes append theirs after SetMatrix.
//
// A plain matrix channel holds one matrix (the identity when made) and has one link, "Matrix"
// (link 0, single), for a matrix channel of any kind: while one is linked, the first read in a
// frame takes that channel's matrix into the store. Every read in the frame then returns the
// store, so callers see one matrix per frame unless it is set in between.
//
// Matrix store: matrixStore points at the channel's matrix from construction on. A derived class
// that computes its matrix in its own GetMatrix writes the result through it, so the inherited
// operations (SetMatrix, the file record) see what it computed.
//
// File record: the channel base record, then
//   "MTXV"  one block of 64 bytes: the stored matrix, sixteen little-endian floats, row by row.
// Loading takes the tag when it is next; a block of another size is skipped with a report and
// leaves the matrix as it was.
#include <cstdint>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

#ifndef KRO_VALUE_API
#define KRO_VALUE_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_MATRIX_CHANNEL_GUID = {
    0xA63CF26F, 0xEEF8, 0x2C3B, {0x88, 0x6C, 0xA6, 0x1D, 0xC2, 0x0D, 0xB9, 0xA5}};

class KRO_VALUE_API Kro_MatrixChannel : public Vek_Channel {
public:
    // The record tag of the stored matrix.
    static constexpr const char* kMatrixTag = "MTXV";

    Kro_MatrixChannel();
    ~Kro_MatrixChannel() override;

    // Reads the matrix (GetMatrix) and drops it, so a linked matrix or a derived computation runs
    // once per frame even when nobody reads the value.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;

    // Slot 12: the matrix of this frame.
    virtual D3DXMATRIX GetMatrix();
    // Slot 13: stores the matrix; it is this frame's matrix (a linked matrix replaces it from the
    // next frame on).
    virtual void SetMatrix(D3DXMATRIX matrix);

protected:
    // The matrix that the store pointer names (the channel's own when a derived class cleared it).
    D3DXMATRIX& StoredMatrix() { return matrixStore ? *matrixStore : ownMatrix; }

    // Kept for the layout that derived classes rely on: the store pointer is the second member.
    // Always 0.
    uint32_t reserved = 0;
    // The channel's matrix store; points at ownMatrix unless a derived class points it elsewhere.
    D3DXMATRIX* matrixStore;

private:
    D3DXMATRIX ownMatrix;
};
