#pragma once
// Vek_Channel: the base class of every channel. It holds the channel's name, group and index,
// interface type, link descriptions and child entries, and offers the link model: channels
// declare their links in their constructor (SetChildCreationCount, SetChildCreateType), the
// engine links children (SetChild), and a channel pulls its children (GetChild and the lookups),
// computing at most once per frame (CheckRenderCount).
//
// The virtual operations below are slots 0 to 11 of every channel class; channel classes append
// their own after them. Keep their order.
#include <cstdint>

#include "morvane/api.h"
#include "morvane/channel_group.h"
#include "morvane/channel_slots.h"
#include "morvane/channel_type.h"
#include "morvane/dll_interface.h"
#include "morvane/nested_pull.h"
#include "morvane/vek_list.h"
#include "morvane/vek_string.h"

class Vek_ChannelGroup;
class VekIntakor;
class VekFileSaver;
class ChannelInternal;
struct PublicCallInfo;
struct ParameterInfo;

// Interface types.
constexpr int KRO_NORMAL = 0;
constexpr int KRO_PUBLIC = 1;
constexpr int KRO_PUBLICCALL = 2;
constexpr int KRO_PARAMETER = 3;
constexpr int KRO_CUSTOMCHANNELGET = 4;
constexpr int KRO_PUBLICCUSTOMCHANNELGET = 5;

// How many engine interfaces track channel calls (SetIfTrackChannelCalling); while none does, a
// pull of a normal or public child takes the short path in GetChild.
extern MORVANE_API int channelCallTrackers;

// A channel type and the names of the libraries it needs.
class MORVANE_API ChannelDependency {
public:
    ChannelDependency();
    virtual ~ChannelDependency();  // deletes the name strings

    GUID type;
    Vek_List libraries;  // of Vek_String*
};

class MORVANE_API Vek_Channel : public DllInterface {
public:
    // The longest name a channel keeps.
    static constexpr int kMaxNameLength = 500;

    Vek_Channel();
    ~Vek_Channel() override;
    Vek_Channel(const Vek_Channel&) = delete;
    Vek_Channel& operator=(const Vek_Channel&) = delete;

    // Slots 1 to 11 (the destructor is slot 0).
    virtual void CallChannel();
    virtual void OneTimeInitialize();
    virtual void DoEvent(int event, unsigned long value);
    // A copy of the type record of the channel's library (cached on first use).
    virtual ChannelType GetChannelType();
    virtual bool SaveChannel(VekFileSaver& saver);
    virtual bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group);
    virtual void SetChannelInterfaceType(int type);
    // The channel a custom-get channel stands for; null in the base.
    virtual Vek_Channel* GetChannelFromChannel(Vek_Channel* parent, ChildInfo* entry);
    virtual unsigned long GetTimeStamp();
    // Adds GetTickCount() + 1 to the time stamp.
    virtual void SetTimeStamp();
    // Declares the channel types and libraries this class needs (AddChannelGuidDepend, AddDLLDepend).
    virtual void DoDependencyInit(Vek_List* dependencies);

    // The child of an entry, resolved by its interface type; null for an empty or missing entry.
    // Normal and public children stand for themselves: that case is answered here, from the
    // table of children, the rest by PullChild.
    Vek_Channel* GetChild(int entryIndex) {
        // The table holds no entries while it is not valid.
        if (static_cast<uint32_t>(entryIndex) < static_cast<uint32_t>(childTable.GetItemCount()) &&
            channelCallTrackers == 0) {
            auto* child = static_cast<Vek_Channel*>(childTable.GetItem(entryIndex));
            if (!child || child->interfaceType < KRO_PUBLICCALL) return child;
        }
        return PullChild(entryIndex);
    }
    // GetChild, but null unless the resolved child is of `type` (its type or base type), as the
    // class T of that type's channels (see ChannelOfType below).
    template <class T = Vek_Channel>
    T* GetChildOfType(int entryIndex, const GUID& type);
    // Number of child entries (own entries of every link included).
    int GetChildCount() { return childEntries.GetItemCount(); }
    // Child `position` of the link with this creation index (position == count: the own entry).
    Vek_Channel* GetChildFromLinkPosition(int creationIndex, int position);
    // Children on a list link; 0 for a single link or an unknown index.
    int GetChildLinkPositionCount(int creationIndex);
    // The n-th child (from 0), in entry order, whose type or base type GUID equals `type`; null
    // when the channel it resolves to is not of `type` itself.
    Vek_Channel* GetChildFromLinkGuid(GUID type, int n);
    // Number of children whose type or base type GUID equals `type`.
    int GetChildTypeCount(GUID type);
    // Links a child; the entry index used (the creation index for a single link), or -1.
    int SetChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr);
    // Empties an entry; the entry stays.
    void RemoveChild(int entryIndex);
    // Empties every entry and deletes those that are not own entries.
    void RemoveChildren();
    // Deletes all link descriptions and child entries (the argument is not used).
    void SetChildCreationCount(int count);
    // Declares link `index`; constructors call it for 0, 1, 2, ... before linking anything.
    void SetChildCreateType(ChildCreation description, int index);
    Vek_ChannelGroup* GetChannelGroup() { return group; }
    int GetChannelIDIndexNr() { return indexInGroup; }
    // Keeps at most the first 500 characters; null is ignored.
    void SetChannelName(const char* name);
    const char* GetChannelName() { return name; }
    int GetChannelInterfaceType() { return interfaceType; }
    // Records the dependencies of a channel type this class creates at run time.
    void AddChannelGuidDepend(GUID type, Vek_List* dependencies);
    // Adds a library name to this channel type's dependency.
    void AddDLLDepend(const char* library, Vek_List* dependencies);

protected:
    // True once per tree count (the group's for a grouped channel, else the engine's), and only
    // while the thread has stack left for the pulls the computation nests (morvane/nested_pull.h):
    // past that it is false, and a later call of the same frame from less deep may compute. With
    // the ignore flag, true on every call until the frame's bound on such computations is spent.
    bool CheckRenderCount() {
        int current = 0;
        if (!ignoreTreeCount) {
            current = group ? group->GetTreeCalculateCount() : CurrentTreeCount();
            if (current == lastTreeCount) {
                ++repeatCounter;
                return false;
            }
        } else if (!morvane::CheckRepeatedPull(this)) {
            return false;
        }
        if (!morvane::NestedPullAllowed(this)) return false;
        if (!ignoreTreeCount) lastTreeCount = current;
        repeatCounter = 0;
        PrefetchLaterChildren();
        return true;
    }

private:
    friend class ChannelInternal;

    // Asks the processor for the children a computing channel pulls after its first one: each
    // is pulled only once the tree under the one before it is through, and a channel's children
    // usually lie far apart in memory. Not the last entry's (of a list link the own entry, which
    // holds none), nor null ones (the processor may take long to find that nothing is there).
    void PrefetchLaterChildren() {
        const int last = childTable.GetItemCount() - 1;
        auto* const* children = static_cast<void* const*>(childTable.Items());
        for (int i = 1; i < last && i < 4; ++i)
            if (auto* child = static_cast<const Vek_Channel*>(children[i])) {
                __builtin_prefetch(child);
                __builtin_prefetch(&child->interfaceType);
            }
    }

    // A saved link to a slot of the group that was not loaded yet.
    struct PendingLink {
        int32_t index;
        int32_t position;
    };

    bool FitsDescription(Vek_Channel* child, const ChildCreation& description);
    // GetChild in full: rebuilds the table of children, tracks calls, resolves public calls,
    // parameters and custom gets.
    Vek_Channel* PullChild(int entryIndex);
    // The engine's tree count (for a channel outside any group).
    int CurrentTreeCount();
    // The children of the entries, in entry order, kept beside the entries so that a pull reads
    // one array; emptied by any change of the entries and rebuilt on the first pull after it.
    void LinksChanged() {
        childTableValid = false;
        childTable.Empty();
        ++linkChanges;
    }
    void RebuildChildTable();
    Vek_Channel* ResolveChild(Vek_Channel* child, int entryIndex);
    int InsertListChild(Vek_Channel* child, ChildInfo* own, int creationIndex, int position);
    // SetChild with a bound on the empty entries a list position beyond the end may insert
    // (SetChild's own, or none for a saved link whose position the record has bounded).
    int LinkChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr, int maxGap);
    static constexpr int kNoGapBound = -1;
    void ReleaseLinks();

    // Fields a pull reads (the guard, the entry count, the table of children, the child's
    // interface type) are last, side by side, next to the fields of the channel class.
    ChannelType* typeCache = nullptr;
    PublicCallInfo* publicCall = nullptr;
    ParameterInfo* parameter = nullptr;
    ChannelSlots childCreations;    // of ChildCreation*, index = creation index
    // Links waiting for a slot of the group that was not loaded yet, each a PendingLink packed
    // into the slot itself (see channel_internal.cpp).
    ChannelSlots pendingLinks;
    Vek_List* publicCallMarks = nullptr;  // by requested pool number: non-null while the engine holds a request
    Vek_List* publicCallTargets = nullptr;  // by requested pool number: the resolved target
    char* name = nullptr;
    // Distinct for every channel made in the process: a channel made later at the address of a
    // deleted one is told apart from it (SmartChannel).
    uint64_t creationSerial;
    int32_t indexInGroup = -1;
    uint32_t lastCallTime = 0;
    uint32_t timeStamp = 0;
    uint32_t linkChanges = 0;  // counts every change of the entries (wraps)
    ChannelSlots childTable;  // of Vek_Channel*, parallel to childEntries
    ChannelSlots childEntries;      // of ChildInfo*
    Vek_ChannelGroup* group = nullptr;
    int32_t lastTreeCount = -1;
    int32_t interfaceType = 0;
    bool ignoreTreeCount = false;
    uint8_t repeatCounter = 0;
    bool childTableValid = false;
    uint8_t treeCountMode = 1;
    bool placeholder = false;
    bool autoLoadAttempt = false;
};

// A pulled channel as a channel of `type` (its type or base type), cast to the class T whose
// slots a channel of that type has; null for null or a channel of another type. What a link
// holds can stand for a channel of any class (public calls, parameters, custom gets), whatever
// the link's expected type: take every pulled channel through this before calling it by the
// slots of a class other than Vek_Channel.
template <class T = Vek_Channel>
T* ChannelOfType(Vek_Channel* pulled, const GUID& type) {
    return pulled && IsOfType(pulled->GetChannelType(), type) ? static_cast<T*>(pulled) : nullptr;
}

template <class T>
T* Vek_Channel::GetChildOfType(int entryIndex, const GUID& type) {
    return ChannelOfType<T>(GetChild(entryIndex), type);
}
