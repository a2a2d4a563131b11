// A caption engine library that hands out the frames a test queued: frames the real one
// never makes (a bitmap outside its plane, a clear first).

#include "host/vosketa/vosketa.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {
struct Queued {
    int32_t result;
    SubFrame frame;
};
std::deque<Queued> queue;
std::vector<uint8_t> pixels(1920 * 4 * 1080, 0x80);
int handleToken = 0;
std::string calls;  // "name=value;" per setting call
void log(const char* name, long long v) {
    calls += std::string(name) + "=" + std::to_string(v) + ";";
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) const char* fake_vosketa_calls() { return calls.c_str(); }
__attribute__((visibility("default"))) void fake_vosketa_clear_calls() { calls.clear(); }
__attribute__((visibility("default"))) void fake_vosketa_queue(
    int32_t result, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
    int32_t planeWidth, int32_t planeHeight, uint64_t gen, uint64_t pts) {
    SubFrame f{};
    f.pixels = pixels.data();
    f.width = width;
    f.height = height;
    f.stride = stride;
    f.x = x;
    f.y = y;
    f.planeWidth = planeWidth;
    f.planeHeight = planeHeight;
    f.gen = gen;
    f.pts = pts;
    queue.push_back({result, f});
}
SubEngineHandle* sub_engine_create(const SubEngineConfig*) {
    return reinterpret_cast<SubEngineHandle*>(&handleToken);
}
void sub_engine_destroy(SubEngineHandle*) { queue.clear(); }
void sub_engine_reset(SubEngineHandle*) { queue.clear(); }
void sub_engine_feed_pes(SubEngineHandle*, const uint8_t*, int32_t, uint64_t) {}
void sub_engine_feed_message_data(SubEngineHandle*, const uint8_t*, int32_t, uint64_t) {}
void sub_engine_advance_clock(SubEngineHandle*, uint64_t) {}
int32_t sub_engine_pop_frame(SubEngineHandle*, SubFrame* out) {
    if (queue.empty()) return 0;
    *out = queue.front().frame;
    const int32_t r = queue.front().result;
    queue.pop_front();
    return r;
}
bool sub_engine_pop_internal_sound(SubEngineHandle*, SubInternalSoundEvent*) { return false; }
void sub_engine_set_display_mode(SubEngineHandle*, int32_t v) { log("display_mode", v); }
void sub_engine_set_subtitle_enabled(SubEngineHandle*, bool v) { log("subtitle_enabled", v); }
void sub_engine_set_textsuper_enabled(SubEngineHandle*, bool v) { log("textsuper_enabled", v); }
void sub_engine_set_subtitle_language(SubEngineHandle*, int32_t v) { log("subtitle_language", v); }
void sub_engine_set_textsuper_language(SubEngineHandle*, int32_t v) {
    log("textsuper_language", v);
}
void sub_engine_set_decrypt_serial(SubEngineHandle*, const char* s) {
    calls += std::string("serial=") + s + ";";
}
}
