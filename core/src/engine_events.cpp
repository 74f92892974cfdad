// The event registry: event 0 once per frame, event 1 for each window message.
#include "engine.h"
#include "morvane/vek_channel.h"

void Engine::AddChannelToEvent(Vek_Channel* channel, int event) {
    if (!channel || event < 0) return;
    events.push_back({channel, event});
}

void Engine::RemoveChannelFromEvent(Vek_Channel* channel, int event) {
    if (!channel) return;
    for (auto& registration : events)
        if (registration.channel == channel && registration.event == event) registration.channel = nullptr;
    eventsRemoved = true;
    if (eventPassDepth == 0) {
        std::erase_if(events, [](const EventRegistration& r) { return !r.channel; });
        eventsRemoved = false;
    }
}

void Engine::RemoveChannelFromAllEvents(Vek_Channel* channel) {
    if (!channel) return;
    bool found = false;
    for (auto& registration : events)
        if (registration.channel == channel) {
            registration.channel = nullptr;
            found = true;
        }
    if (!found) return;
    eventsRemoved = true;
    if (eventPassDepth == 0) {
        std::erase_if(events, [](const EventRegistration& r) { return !r.channel; });
        eventsRemoved = false;
    }
}

void Engine::DoEvent(int event, unsigned long value) {
    if (currentEvent == kEventReleased) return;
    currentEvent = event;
    // Handlers may register or remove channels during the pass: registrations are read by index
    // against the current size, and removed ones are only emptied until the pass ends.
    Pull pull(this);
    ++eventPassDepth;
    for (size_t i = 0; i < events.size(); ++i) {
        EventRegistration registration = events[i];
        if (registration.channel && registration.event == event) registration.channel->DoEvent(event, value);
        if (currentEvent == kEventReleased) break;
    }
    if (--eventPassDepth == 0 && eventsRemoved) {
        std::erase_if(events, [](const EventRegistration& r) { return !r.channel; });
        eventsRemoved = false;
    }
}

void Engine::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    lastMessage = {message, wParam, static_cast<int32_t>(lParam)};
    DoEvent(KRO_EVENT_WINDOWMESSAGE, reinterpret_cast<unsigned long>(&lastMessage));
}
