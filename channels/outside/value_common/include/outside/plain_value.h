#pragma once
// What the plain value channels (matrix, float, vector, text) share: the link they read their
// value from and the reading of their fixed-size value record.
#include <cstddef>
#include <cstring>

#include "morvane/channel_type.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"

namespace outside {

// Link 0 of a plain value channel: a single link, not auto-created, for one child of the
// channel's own type or of a type derived from it (the link test accepts a child whose base type
// is the expected type). While a child is linked, it gives the value in place of the stored one.
inline ChildCreation ValueLink(const char* typeName, const GUID& type) {
    ChildCreation link;  // base type wildcard, versions 1, 32, 1, flag 0
    std::strncpy(link.expected.name, typeName, sizeof link.expected.name - 1);
    link.expected.type = type;
    link.linkNumber = 0;
    std::strncpy(link.label, typeName, sizeof link.label - 1);
    return link;
}

// Replaces `stored` by the value of the first child linked to `self` whose type or base type is
// `type` (read with `read(child)`); leaves it when none is linked. Callers read it only when
// CheckRenderCount lets them compute, which also bounds how deep chains of such reads nest.
template <class Child, class Value, class Read>
void ReadLinkedValue(Vek_Channel* self, const GUID& type, Value& stored, Read read) {
    if (Vek_Channel* child = self->GetChildFromLinkGuid(type, 0)) stored = read(static_cast<Child*>(child));
}

// Reads the block of `tag` into dst when the tag is next. A block of any size but `size` is
// skipped and reported, and dst keeps what it held.
inline void LoadValueTag(VekIntakor& loader, const char* tag, void* dst, size_t size, Vek_Channel* self) {
    if (!loader.NextTag(tag) || loader.ReadExact(dst, size)) return;
    if (self->engine) {
        const char* name = self->GetChannelName();
        self->engine->showErrorMessage("Stored value of the wrong size ignored in channel", name ? name : "");
    }
}

}  // namespace outside
