/*
 * StateBlock owns one reference for each non-null texture it holds. StateBlocks keeps at most one
 * block being recorded; End moves that block into a map of finished blocks under a token counting
 * up from 1.
 */
#include "state_block.h"

#include "texture.h"

namespace d3d8 {

StateBlock::~StateBlock() {
    for (auto& [stage, texture] : textures)
        if (texture) texture->Release();
}

void StateBlock::SetTexture(DWORD stage, Texture* texture) {
    // Taking the new reference before releasing the old one keeps a texture set twice on the same
    // stage from dropping to zero.
    if (texture) texture->AddRef();
    auto [it, inserted] = textures.try_emplace(stage, texture);
    if (!inserted) {
        if (it->second) it->second->Release();
        it->second = texture;
    }
}

bool StateBlocks::Begin() {
    if (recording_) return false;
    recording_ = std::make_unique<StateBlock>();
    return true;
}

DWORD StateBlocks::End() {
    if (!recording_) return 0;
    DWORD token = next_++;
    blocks_[token] = std::move(recording_);
    return token;
}

StateBlock* StateBlocks::Find(DWORD token) {
    auto it = blocks_.find(token);
    return it == blocks_.end() ? nullptr : it->second.get();
}

bool StateBlocks::Delete(DWORD token) { return blocks_.erase(token) > 0; }

void StateBlocks::Clear() {
    blocks_.clear();
    recording_.reset();
}

}  // namespace d3d8
