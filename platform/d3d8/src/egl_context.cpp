/*
 * Creates headless OpenGL 4.5 compatibility-profile contexts on Mesa's surfaceless EGL platform,
 * with no config and no surface. All contexts use one display, set up lazily on the first call. A
 * file-level variable remembers the context this code last made current. MakeCurrent uses it to
 * skip redundant eglMakeCurrent calls, and the destructor uses it to unbind only the context it is
 * destroying. The variable reflects only calls made through this class.
 */
#include "egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace d3d8 {

namespace {

EGLContext current = EGL_NO_CONTEXT;

EGLDisplay Display(std::string* error) {
    // The lambda runs once. A failure is cached as well, so later calls fail the same way without
    // trying again.
    static EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    // The error text is set on every call that finds no display.
    if (display == EGL_NO_DISPLAY) *error = "no EGL surfaceless display (is Mesa's EGL installed?)";
    return display;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(std::string* error) {
    EGLDisplay display = Display(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL cannot bind the OpenGL API";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // EGL_NO_CONFIG_KHR needs no framebuffer config, which suits a context that is never bound to
    // a surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        *error = "no OpenGL 4.5 compatibility context (EGL error " + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    std::unique_ptr<EglContext> made(new EglContext(context));
    // A new context is made current straight away.
    made->MakeCurrent();
    return made;
}

EglContext::~EglContext() {
    std::string ignored;
    EGLDisplay display = Display(&ignored);
    // The context is unbound first only when it is the current one; otherwise the current context
    // is left alone.
    if (current == context_) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        current = EGL_NO_CONTEXT;
    }
    eglDestroyContext(display, context_);
}

void EglContext::MakeCurrent() {
    if (current == context_) return;
    std::string ignored;
    eglMakeCurrent(Display(&ignored), EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    current = context_;
}

}  // namespace d3d8
