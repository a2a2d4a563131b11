#pragma once

// The caption engine's C interface: the records and the fourteen functions the app calls
// through the dynamic loader. The records have natural C alignment; their sizes and
// offsets are fixed (checked below), since the app and the library are built apart.

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VOSKETA_BUILDING)
#define VOSKETA_API __attribute__((visibility("default")))
#else
#define VOSKETA_API
#endif

typedef struct SubEngineConfig {
    const char* fontPath;  // NUL-terminated UTF-8 path of the caption font file
    int32_t planeWidth;    // always 1920
    int32_t planeHeight;   // always 1080
    int32_t scale;         // 1: bitmaps at half the plane's resolution; 2: at full resolution
    int32_t reserved;      // zero
} SubEngineConfig;

typedef struct SubFrame {
    const uint8_t* pixels;  // height rows of stride bytes, R G B A; valid until the next call
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t reserved;
    uint64_t gen;  // later frames have higher numbers
    uint64_t pts;  // ms on the media clock, 0: none
    int32_t x;
    int32_t y;
    int32_t planeWidth;  // the plane the position and size refer to
    int32_t planeHeight;
} SubFrame;

typedef struct SubInternalSoundEvent {
    int32_t kind;  // 1: text super, otherwise subtitle
    int32_t soundId;
    uint64_t pts;
    uint64_t gen;
} SubInternalSoundEvent;

typedef struct SubEngineHandle SubEngineHandle;

// Results of sub_engine_pop_frame.
enum { SUB_FRAME_NONE = 0, SUB_FRAME_PRESENT = 1, SUB_FRAME_CLEARED = 2 };

// Display modes (the app's ordinals) and languages (0 first, 1 second).
enum { SUB_DISPLAY_LIVE = 0, SUB_DISPLAY_RECORDED = 1 };

VOSKETA_API SubEngineHandle* sub_engine_create(const SubEngineConfig* config);
VOSKETA_API void sub_engine_destroy(SubEngineHandle* handle);
VOSKETA_API void sub_engine_reset(SubEngineHandle* handle);
VOSKETA_API void sub_engine_feed_pes(SubEngineHandle* handle, const uint8_t* data, int32_t length,
                                     uint64_t clockMs);
VOSKETA_API void sub_engine_feed_message_data(SubEngineHandle* handle, const uint8_t* data,
                                              int32_t length, uint64_t clockMs);
VOSKETA_API void sub_engine_advance_clock(SubEngineHandle* handle, uint64_t clockMs);
VOSKETA_API int32_t sub_engine_pop_frame(SubEngineHandle* handle, SubFrame* frame);
VOSKETA_API bool sub_engine_pop_internal_sound(SubEngineHandle* handle,
                                               SubInternalSoundEvent* event);
VOSKETA_API void sub_engine_set_display_mode(SubEngineHandle* handle, int32_t mode);
VOSKETA_API void sub_engine_set_subtitle_enabled(SubEngineHandle* handle, bool enabled);
VOSKETA_API void sub_engine_set_textsuper_enabled(SubEngineHandle* handle, bool enabled);
VOSKETA_API void sub_engine_set_subtitle_language(SubEngineHandle* handle, int32_t language);
VOSKETA_API void sub_engine_set_textsuper_language(SubEngineHandle* handle, int32_t language);
VOSKETA_API void sub_engine_set_decrypt_serial(SubEngineHandle* handle, const char* serial);

#ifdef __cplusplus
}

static_assert(sizeof(SubEngineConfig) == 24);
static_assert(offsetof(SubEngineConfig, fontPath) == 0);
static_assert(offsetof(SubEngineConfig, planeWidth) == 8);
static_assert(offsetof(SubEngineConfig, planeHeight) == 12);
static_assert(offsetof(SubEngineConfig, scale) == 16);
static_assert(sizeof(SubFrame) == 56);
static_assert(offsetof(SubFrame, pixels) == 0);
static_assert(offsetof(SubFrame, width) == 8);
static_assert(offsetof(SubFrame, height) == 12);
static_assert(offsetof(SubFrame, stride) == 16);
static_assert(offsetof(SubFrame, gen) == 24);
static_assert(offsetof(SubFrame, pts) == 32);
static_assert(offsetof(SubFrame, x) == 40);
static_assert(offsetof(SubFrame, y) == 44);
static_assert(offsetof(SubFrame, planeWidth) == 48);
static_assert(offsetof(SubFrame, planeHeight) == 52);
static_assert(sizeof(SubInternalSoundEvent) == 24);
static_assert(offsetof(SubInternalSoundEvent, kind) == 0);
static_assert(offsetof(SubInternalSoundEvent, soundId) == 4);
static_assert(offsetof(SubInternalSoundEvent, pts) == 8);
static_assert(offsetof(SubInternalSoundEvent, gen) == 16);
#endif
