#pragma once
// The projection source of this library (see outside/projection_info.h).
#include "outside/projection_info.h"

class ProjectionSource final : public ProjectionInfoChannel {
public:
    static constexpr const char* kNumbersTag = "PRJI";

    ProjectionSource();

    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    D3DXMATRIX GetMatrix() override;
    void SetMatrix(D3DXMATRIX matrix) override;

    float GetNearPlane() override;
    float GetFarPlane() override;
    float GetZoomFactor() override;
    void SetNearPlane(float nearPlane) override;
    void SetFarPlane(float farPlane) override;
    void SetZoomFactor(float zoom) override;

private:
    // Rebuilds the matrix from the numbers (keeps it when they give no finite projection).
    void BuildMatrix();

    struct Numbers {
        float nearPlane = 0.4f;
        float farPlane = 4000.0f;
        float zoom = 1.0f;
    } numbers;
    static_assert(sizeof(Numbers) == 12);
};
