#pragma once
// A headless OpenGL context (compatibility profile) on EGL's surfaceless platform. All contexts
// share one display, which is initialised once and kept for the life of the process.
#include <memory>
#include <string>

namespace d3d8 {

class EglContext {
public:
    // Null with the reason in `error` when EGL or OpenGL cannot be had.
    static std::unique_ptr<EglContext> Create(std::string* error);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    void MakeCurrent();

private:
    explicit EglContext(void* context) : context_(context) {}
    void* context_;
};

}  // namespace d3d8
