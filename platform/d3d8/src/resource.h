#pragma once
// Shared behaviour of every resource: reference count, pool, priority, the owning device, and a
// version that changes whenever the contents change (renderers cache uploads by id and version).
#include <atomic>
#include <cstdint>

#include "d3d8/resource_interfaces.h"
#include "d3d8/result_codes.h"

namespace d3d8 {

class RecordingDevice;

// What the device needs to know of any resource without knowing its kind.
class ResourceBase {
public:
    ResourceBase(RecordingDevice* device, D3DPOOL pool, DWORD usage);
    virtual ~ResourceBase();
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;

    uint64_t Id() const { return id_; }
    uint64_t Version() const { return version_; }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    RecordingDevice* Device() const { return device_; }

protected:
    void Touch() { ++version_; }
    RecordingDevice* device_;
    D3DPOOL pool_;
    DWORD usage_;
    DWORD priority_ = 0;

private:
    uint64_t id_;
    uint64_t version_ = 1;
};

template <class Interface>
class Resource : public win32::ComObject<Interface>, public ResourceBase {
public:
    using ResourceBase::ResourceBase;

    HRESULT GetDevice(IDirect3DDevice8** out) override;
    DWORD SetPriority(DWORD priority) override {
        DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
};

}  // namespace d3d8
