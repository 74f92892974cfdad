#pragma once
// LinkRequests: the links of a group's channels that wait for a slot not loaded yet, kept by the
// slot they wait for. The requests for one slot are found without a look at any other, so a load
// makes its links to later slots in time linear in their number.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/public_call.h"

class LinkRequests {
public:
    struct Request {
        ChannelRequestInfo info;
        int32_t pendingSlot;  // the requester's record of it (ChannelInternal::AddPendingLink), or -1
    };

    void Add(const ChannelRequestInfo& info, int pendingSlot) { bySlot[info.index].push_back({info, pendingSlot}); }

    // Takes out the requests waiting for `index`, in the order they came.
    std::vector<Request> Take(int index) {
        auto found = bySlot.find(index);
        if (found == bySlot.end()) return {};
        std::vector<Request> taken = std::move(found->second);
        bySlot.erase(found);
        return taken;
    }

    // Puts back what Take gave out and was not made, ahead of any request added since.
    void PutBack(int index, std::vector<Request> left) {
        if (left.empty()) return;
        std::vector<Request>& waiting = bySlot[index];
        left.insert(left.end(), waiting.begin(), waiting.end());
        waiting = std::move(left);
    }

    // Drops every request of a channel that goes.
    void DropRequester(const Vek_Channel* requester) {
        for (auto slot = bySlot.begin(); slot != bySlot.end();) {
            std::erase_if(slot->second, [&](const Request& r) { return r.info.requester == requester; });
            slot = slot->second.empty() ? bySlot.erase(slot) : std::next(slot);
        }
    }

    template <class F>
    void ForEach(F visit) const {
        for (const auto& slot : bySlot)
            for (const Request& request : slot.second) visit(request.info);
    }

    void Clear() { bySlot = {}; }
    bool Empty() const { return bySlot.empty(); }

private:
    std::unordered_map<int32_t, std::vector<Request>> bySlot;
};
