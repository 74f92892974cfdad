#pragma once
// The one rule of the scene channels for damaged file records: a block whose size is not the one
// its tag needs is skipped and reported (what it was and the channel's name), the tag counts as
// missing, and the load goes on with the rest of the record. Only a block that the rest of the
// record cannot be understood without (object data's positions, indices and polygon type, and
// its counts) refuses the record.
#include <cstddef>
#include <string>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"

namespace scene {

// Reports a skipped block: "<what> of the wrong size ignored in channel <name>".
inline void ReportWrongSizeBlock(Vek_Channel* channel, const char* what) {
    if (!channel || !channel->engine) return;
    std::string text = std::string(what) + " of the wrong size ignored in channel";
    const char* name = channel->GetChannelName();
    channel->engine->showErrorMessage(text.c_str(), name ? name : "");
}

// When `tag` is next: its block into dst when it holds exactly `size` bytes (true); a block of
// another size is skipped and reported, dst keeps its value (false). False, with nothing read or
// reported, when the tag is not next.
inline bool ReadRecordBlock(VekIntakor& loader, Vek_Channel* channel, const char* tag, void* dst, size_t size,
                            const char* what) {
    if (!loader.NextTag(tag)) return false;
    if (loader.ReadExact(dst, size)) return true;
    ReportWrongSizeBlock(channel, what);
    return false;
}

}  // namespace scene
