/*
 * Backs each CRITICAL_SECTION with a recursive mutex allocated into its impl field. Initializing
 * twice keeps the first mutex, deleting frees the mutex and clears the field, and entering or
 * leaving a section that has no mutex does nothing.
 */
#include "win32/critical_section.h"

#include <mutex>

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section && !section->impl) section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    // The mutex is recursive, so the owning thread may enter again, but each enter needs its own
    // leave.
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->unlock();
}
