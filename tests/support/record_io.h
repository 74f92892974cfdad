#pragma once
// Reading one channel's record from bytes, the way a group file hands it over: the bytes, then a
// marker record "NEXT" that must be next once the channel has read its own record.
#include <cstdint>
#include <vector>

class EngineInterface;
class Vek_Channel;
class Vek_ChannelGroup;

// The channel base record `channel` writes (Vek_Channel::SaveChannel only).
std::vector<uint8_t> BaseRecordBytes(EngineInterface* engine, Vek_Channel* channel);
// Loads `bytes` (followed by the marker) into `into` as a channel of `group`; the result of its
// LoadChannel. `readToEnd`, when given, tells whether the marker was next afterwards.
bool LoadRecordBytes(EngineInterface* engine, Vek_Channel* into, Vek_ChannelGroup* group,
                     const std::vector<uint8_t>& bytes, bool* readToEnd = nullptr);
