#pragma once
// Orbit ("Orbit", type 4BF14EF0-5BDC-4763-8F75-044C0DA48D88): a matrix channel whose matrix is a
// translation to a point that circles a linked centre in the horizontal plane, turning with the
// frame time. It derives from the installed matrix channel (Kro_MatrixChannel, library
// Morvane::outside_matrix), so whatever takes a matrix takes an orbit: a 3D object's placement,
// a camera, a light.
//
// Links: 0 "Centre" (single, a "Value Vector" channel): the centre; the origin while none is linked.
//
// Virtual operations: the fourteen of Kro_MatrixChannel (slots 0 to 13), then SetOrbit (slot 14),
// GetRadius (slot 15) and GetTurnsPerSecond (slot 16). Later versions append after these.
//
// File record: the matrix channel's record, then
//   "ORBT"  one block of 12 bytes: radius, turns per second and the angle reached (radians), as
//           little-endian floats.
// A missing tag, or a block of another size (reported), leaves the orbit as it was.
#include "outside/matrix_channel.h"

class FrameTimeSource;

inline constexpr GUID ORBIT_GUID = {0x4BF14EF0, 0x5BDC, 0x4763, {0x8F, 0x75, 0x04, 0x4C, 0x0D, 0xA4, 0x8D, 0x88}};

class Orbit : public Kro_MatrixChannel {
public:
    static constexpr int kCentre = 0;
    static constexpr const char* kOrbitTag = "ORBT";

    Orbit();
    ~Orbit() override;

    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    void DoDependencyInit(Vek_List* dependencies) override;
    // Once a frame: the angle moves on by the frame's time, and the matrix is the translation to
    // the point at that angle around the centre.
    D3DXMATRIX GetMatrix() override;

    // Slot 14: the circle's radius and how many times a second of frame time it is gone round.
    virtual void SetOrbit(float radius, float turnsPerSecond);
    // Slot 15.
    virtual float GetRadius();
    // Slot 16.
    virtual float GetTurnsPerSecond();

private:
    FrameTimeSource* timeBase = nullptr;  // private to this channel: made here, deleted here
    float radius = 1.0f;
    float turnsPerSecond = 0.25f;
    float angle = 0.0f;
};
