/*
 * Hands out one zero-initialized intptr_t per name, created on first request and never freed, so
 * the pointers stay valid; a null name shares the empty name's slot.
 */
#include "win32/process_values.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace win32 {

intptr_t* ProcessValue(const char* name) {
    static std::mutex lock;
    static auto* values = new std::map<std::string, std::unique_ptr<intptr_t>>;
    std::lock_guard guard(lock);
    auto& slot = (*values)[name ? name : ""];
    if (!slot) slot = std::make_unique<intptr_t>(0);
    return slot.get();
}

}  // namespace win32
