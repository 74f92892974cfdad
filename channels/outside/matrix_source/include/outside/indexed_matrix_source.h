#pragma once
// IndexedMatrixSourceChannel: the interface of the indexed matrix source, type
// 3BFC6F56-1631-6D1C-CFB8-826F2D379473: a channel that hands out a matrix for an integer index
// (slot 81). Other libraries reach it only through links: they include this header (target
// outside_matrix_source_interface) and call its operations.
//
// Virtual operations: the twelve of Vek_Channel, then
//   slot 12 SetIndexedMatrix(int index, D3DXMATRIX)  stores the matrix of an index
//   slot 13 GetIndexedMatrixCount()                   indices stored
//   slot 14 GetLastIndex()                            the index last asked for through slot 81
//   slots 15 to 80                                    held by the full source's other operations
//   slot 81 GetIndexedMatrix(int index)               the matrix of an index
//
// The library's source is a table: an index that was never stored (a negative one among them)
// gives the identity. Nothing of it is saved.
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_INDEXED_MATRIX_SOURCE_GUID = {
    0x3BFC6F56, 0x1631, 0x6D1C, {0xCF, 0xB8, 0x82, 0x6F, 0x2D, 0x37, 0x94, 0x73}};

// A virtual operation that only holds its slot.
#define KRO_HELD_SLOT(n) \
    virtual void HeldSlot##n() {}

class IndexedMatrixSourceChannel : public Vek_Channel {
public:
    virtual void SetIndexedMatrix(int index, D3DXMATRIX matrix) = 0;  // 12
    virtual int GetIndexedMatrixCount() = 0;                           // 13
    virtual int GetLastIndex() = 0;                                    // 14
    // clang-format off
    KRO_HELD_SLOT(15) KRO_HELD_SLOT(16) KRO_HELD_SLOT(17) KRO_HELD_SLOT(18) KRO_HELD_SLOT(19)
    KRO_HELD_SLOT(20) KRO_HELD_SLOT(21) KRO_HELD_SLOT(22) KRO_HELD_SLOT(23) KRO_HELD_SLOT(24)
    KRO_HELD_SLOT(25) KRO_HELD_SLOT(26) KRO_HELD_SLOT(27) KRO_HELD_SLOT(28) KRO_HELD_SLOT(29)
    KRO_HELD_SLOT(30) KRO_HELD_SLOT(31) KRO_HELD_SLOT(32) KRO_HELD_SLOT(33) KRO_HELD_SLOT(34)
    KRO_HELD_SLOT(35) KRO_HELD_SLOT(36) KRO_HELD_SLOT(37) KRO_HELD_SLOT(38) KRO_HELD_SLOT(39)
    KRO_HELD_SLOT(40) KRO_HELD_SLOT(41) KRO_HELD_SLOT(42) KRO_HELD_SLOT(43) KRO_HELD_SLOT(44)
    KRO_HELD_SLOT(45) KRO_HELD_SLOT(46) KRO_HELD_SLOT(47) KRO_HELD_SLOT(48) KRO_HELD_SLOT(49)
    KRO_HELD_SLOT(50) KRO_HELD_SLOT(51) KRO_HELD_SLOT(52) KRO_HELD_SLOT(53) KRO_HELD_SLOT(54)
    KRO_HELD_SLOT(55) KRO_HELD_SLOT(56) KRO_HELD_SLOT(57) KRO_HELD_SLOT(58) KRO_HELD_SLOT(59)
    KRO_HELD_SLOT(60) KRO_HELD_SLOT(61) KRO_HELD_SLOT(62) KRO_HELD_SLOT(63) KRO_HELD_SLOT(64)
    KRO_HELD_SLOT(65) KRO_HELD_SLOT(66) KRO_HELD_SLOT(67) KRO_HELD_SLOT(68) KRO_HELD_SLOT(69)
    KRO_HELD_SLOT(70) KRO_HELD_SLOT(71) KRO_HELD_SLOT(72) KRO_HELD_SLOT(73) KRO_HELD_SLOT(74)
    KRO_HELD_SLOT(75) KRO_HELD_SLOT(76) KRO_HELD_SLOT(77) KRO_HELD_SLOT(78) KRO_HELD_SLOT(79)
    KRO_HELD_SLOT(80)
    // clang-format on
    virtual D3DXMATRIX GetIndexedMatrix(int index) = 0;  // 81
};

#undef KRO_HELD_SLOT
