#pragma once
// VectorValue: the vector value channel (Kro_VectorChannel) of this library.
#include "outside/vector_channel.h"

class VectorValue final : public Kro_VectorChannel {
public:
    static constexpr const char* kVectorTag = "VECV";

    VectorValue();

    // Reads the vector and drops it (a linked vector is taken once per frame).
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    D3DXVECTOR3 GetVector() override;
    void SetVector(D3DXVECTOR3 vector) override;

private:
    D3DXVECTOR3 stored;
};
