// libmpv, loaded on first use instead of at start-up.
//
// libmpv brings in the whole of FFmpeg with every codec and filter it was built with: about
// two hundred shared libraries, whose loading and symbol binding cost a start of the app
// more than everything else before its first frame. Nothing before the first picture or
// caption sound needs it, so the app is not linked against it: these are the libmpv
// functions the player and the caption sounds call, each forwarding to the library, which
// is opened the first time one of them is called.
//
// Without the library the app still starts: mpv_create answers NULL (its documented
// failure), which the callers already report, and the reason is logged once.

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kLibrary = "libmpv.so.2";

void* library() {
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) std::fprintf(stderr, "cannot load %s: %s\n", kLibrary, ::dlerror());
    });
    return handle;
}

// The library's own function `name`, looked up once; null without the library.
template <class F>
F resolve(const char* name) {
    void* handle = library();
    return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

#define KORVANE_MPV_FUNCTION(name) static const auto real = resolve<decltype(&::name)>(#name)

}  // namespace

mpv_handle* mpv_create(void) {
    KORVANE_MPV_FUNCTION(mpv_create);
    return real ? real() : nullptr;
}

const char* mpv_error_string(int error) {
    KORVANE_MPV_FUNCTION(mpv_error_string);
    return real ? real(error) : "libmpv is not available";
}

// The others take a handle or data that only the library gives out: without it they are
// never reached, and answer as a failed call would.
int mpv_initialize(mpv_handle* ctx) {
    KORVANE_MPV_FUNCTION(mpv_initialize);
    return real ? real(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    KORVANE_MPV_FUNCTION(mpv_terminate_destroy);
    if (real) real(ctx);
}

void mpv_free(void* data) {
    KORVANE_MPV_FUNCTION(mpv_free);
    if (real) real(data);
}

void mpv_free_node_contents(mpv_node* node) {
    KORVANE_MPV_FUNCTION(mpv_free_node_contents);
    if (real) real(node);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    KORVANE_MPV_FUNCTION(mpv_set_option_string);
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    KORVANE_MPV_FUNCTION(mpv_set_property_string);
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name,
                           mpv_format format, void* data) {
    KORVANE_MPV_FUNCTION(mpv_set_property_async);
    return real ? real(ctx, reply_userdata, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    KORVANE_MPV_FUNCTION(mpv_get_property);
    return real ? real(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
    KORVANE_MPV_FUNCTION(mpv_get_property_string);
    return real ? real(ctx, name) : nullptr;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name,
                         mpv_format format) {
    KORVANE_MPV_FUNCTION(mpv_observe_property);
    return real ? real(mpv, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
    KORVANE_MPV_FUNCTION(mpv_command_async);
    return real ? real(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
    KORVANE_MPV_FUNCTION(mpv_request_log_messages);
    return real ? real(ctx, min_level) : MPV_ERROR_UNINITIALIZED;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    KORVANE_MPV_FUNCTION(mpv_set_wakeup_callback);
    if (real) real(ctx, cb, d);
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    KORVANE_MPV_FUNCTION(mpv_wait_event);
    // A "none" event: what the library answers when nothing happened.
    static mpv_event none{};
    return real ? real(ctx, timeout) : &none;
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    KORVANE_MPV_FUNCTION(mpv_render_context_create);
    return real ? real(res, mpv, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
    KORVANE_MPV_FUNCTION(mpv_render_context_set_update_callback);
    if (real) real(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx) {
    KORVANE_MPV_FUNCTION(mpv_render_context_update);
    return real ? real(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
    KORVANE_MPV_FUNCTION(mpv_render_context_render);
    return real ? real(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_report_swap(mpv_render_context* ctx) {
    KORVANE_MPV_FUNCTION(mpv_render_context_report_swap);
    if (real) real(ctx);
}

void mpv_render_context_free(mpv_render_context* ctx) {
    KORVANE_MPV_FUNCTION(mpv_render_context_free);
    if (real) real(ctx);
}
