#pragma once
// Recorded state blocks: the render states, stage states and textures set while recording, with
// the values to apply. Textures held by a block keep a reference.
#include <map>
#include <memory>
#include <utility>

#include "d3d8/resource_interfaces.h"

namespace d3d8 {

class Texture;

struct StateBlock {
    StateBlock() = default;
    StateBlock(const StateBlock&) = delete;
    StateBlock& operator=(const StateBlock&) = delete;
    ~StateBlock();

    void SetTexture(DWORD stage, Texture* texture);

    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;  // (stage, type) -> value
    std::map<DWORD, Texture*> textures;
};

class StateBlocks {
public:
    bool Recording() const { return recording_ != nullptr; }
    StateBlock* Current() { return recording_.get(); }
    bool Begin();
    // 0 when nothing was being recorded.
    DWORD End();
    StateBlock* Find(DWORD token);
    bool Delete(DWORD token);
    void Clear();

private:
    std::map<DWORD, std::unique_ptr<StateBlock>> blocks_;
    std::unique_ptr<StateBlock> recording_;
    DWORD next_ = 1;
};

}  // namespace d3d8
