// The caption engine library: statements decoded from the caption data are timed on the
// app's media clock, drawn with the staged font into one bitmap for both planes (subtitles
// and text super), and handed out as frames; built-in sound codes become sound requests.
// Every entry point takes any input without trusting it: bad data is dropped.

#include "vosketa.h"

#include "arib_caption.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <string>

namespace {

using vosketa::DataKind;
using vosketa::Glyph;
using vosketa::GlyphRun;
using vosketa::Step;

constexpr size_t kMaxFrames = 16;  // frames not popped beyond these are dropped, oldest first
constexpr size_t kMaxSounds = 64;
constexpr size_t kMaxWaitingSteps = 256;  // timed steps waiting per plane
constexpr int32_t kMaxPacket = 1 << 20;

struct Frame {
    bool cleared = false;
    QImage image;
    int x = 0, y = 0;
    uint64_t gen = 0, pts = 0;
};

struct Plane {
    bool enabled = true;
    int language = 0;
    std::vector<vosketa::Language> languages;
    GlyphRun screen;
    struct Timed {
        uint64_t statement;  // later statements have higher numbers
        Step step;
    };
    std::multimap<uint64_t, Timed> due;  // steps by the clock value they are due at
    uint64_t current = 0;                // the statement on screen
    uint64_t fed = 0;
};

QString fontFamilyFor(const QString& path) {
    static QHash<QString, QString> families;
    auto it = families.constFind(path);
    if (it != families.constEnd()) return *it;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty()) return {};
    families.insert(path, names.first());
    return names.first();
}

}  // namespace

struct SubEngineHandle {
    QString family;
    int planeWidth = 1920, planeHeight = 1080;
    int outWidth = 1920, outHeight = 1080;  // the plane frames are given on
    double factor = 2.0;                    // code plane to output plane
    int32_t displayMode = SUB_DISPLAY_LIVE;
    std::string serial;
    uint64_t clock = 0;
    uint64_t gen = 0;
    Plane planes[2];
    bool shown = false;  // a bitmap frame is the last one handed out
    std::deque<Frame> frames;
    std::deque<SubInternalSoundEvent> sounds;
    QImage popped;  // keeps the last popped bitmap alive until the next call

    Plane& plane(DataKind k) { return planes[k == DataKind::TextSuper ? 1 : 0]; }

    // Statements cut at their bounds are said, once a while at most: a stream that keeps
    // sending them must not fill the log.
    std::chrono::steady_clock::time_point lastCutSaid{};
    int cutsUnsaid = 0;
    void sayCut(const vosketa::DataGroup& g) {
        ++cutsUnsaid;
        const auto now = std::chrono::steady_clock::now();
        if (lastCutSaid != std::chrono::steady_clock::time_point{} &&
            now - lastCutSaid < std::chrono::seconds(10))
            return;
        lastCutSaid = now;
        qWarning(
            "vosketa: a %s statement went past its bounds (%d characters on a screen, %d "
            "steps, %d characters in all): what lay beyond was dropped (%d such statements "
            "since the last note)",
            g.kind == DataKind::TextSuper ? "text-super" : "subtitle", vosketa::kMaxScreenGlyphs,
            vosketa::kMaxSteps, vosketa::kMaxCharacters, cutsUnsaid);
        cutsUnsaid = 0;
    }

    void feed(const uint8_t* payload, size_t length, uint64_t at) {
        const auto group = vosketa::readDataPacket(payload, length);
        if (!group) return;
        if (group->dropped > 0) sayCut(*group);
        Plane& p = plane(group->kind);
        if (group->management) {
            p.languages = group->languages;
            return;
        }
        if (!p.enabled || group->language != p.language) return;
        // When a statement's time comes it takes over the plane: its screen replaces the
        // previous one at once, and what the previous statement still had to do is dropped.
        const uint64_t number = ++p.fed;
        bool first = true;
        for (const Step& s : group->steps) {
            if (p.due.size() >= kMaxWaitingSteps) p.due.erase(p.due.begin());
            if (first && (s.kind != Step::Kind::Screen || s.offsetMs > 0)) {
                p.due.emplace(at, Plane::Timed{number, Step{Step::Kind::Screen, 0, {}, -1}});
            }
            first = false;
            p.due.emplace(at + static_cast<uint64_t>(s.offsetMs), Plane::Timed{number, s});
        }
        if (first) p.due.emplace(at, Plane::Timed{number, Step{Step::Kind::Screen, 0, {}, -1}});
        advance(clock);
    }

    // The distinct instants of both planes due by now.
    size_t instantsDue() const {
        std::vector<uint64_t> at;
        for (const Plane& p : planes) {
            for (auto it = p.due.begin(); it != p.due.end() && it->first <= clock; ++it) {
                if (at.empty() || at.back() != it->first) at.push_back(it->first);
            }
        }
        std::sort(at.begin(), at.end());
        return static_cast<size_t>(std::unique(at.begin(), at.end()) - at.begin());
    }

    void advance(uint64_t to) {
        clock = std::max(clock, to);
        // Of many instants due at once (a clock that jumped, a statement of many short waits)
        // only the newest are drawn: the frames of the older ones would be dropped unseen, and
        // drawing each would hold the caller for all of them.
        size_t remaining = instantsDue();
        bool owed = false;
        uint64_t last = 0;
        for (;;) {
            // The earliest due step of either plane; steps of one instant are taken together.
            uint64_t next = UINT64_MAX;
            for (Plane& p : planes) {
                if (!p.due.empty()) next = std::min(next, p.due.begin()->first);
            }
            if (next == UINT64_MAX || next > clock) break;
            last = next;
            bool changed = false;
            for (int k = 0; k < 2; ++k) {
                Plane& p = planes[k];
                while (!p.due.empty() && p.due.begin()->first == next) {
                    Plane::Timed t = std::move(p.due.begin()->second);
                    p.due.erase(p.due.begin());
                    if (t.statement < p.current) continue;  // superseded
                    if (t.statement > p.current) {
                        p.current = t.statement;
                        std::erase_if(
                            p.due, [&](const auto& e) { return e.second.statement < p.current; });
                    }
                    Step& s = t.step;
                    if (s.kind == Step::Kind::Sound) {
                        sound(k == 1 ? 1 : 0, s.soundId, next);
                    } else if (s.glyphs != p.screen) {
                        p.screen = std::move(s.glyphs);
                        changed = true;
                    }
                }
            }
            const bool drawn = remaining <= kMaxFrames;
            if (remaining > 0) --remaining;
            if ((changed || owed) && drawn) {
                compose(next);
                owed = false;
            } else if (changed) {
                owed = true;
            }
        }
        if (owed) compose(last);
    }

    void sound(int32_t kind, int id, uint64_t pts) {
        if (sounds.size() >= kMaxSounds) sounds.pop_front();
        sounds.push_back(SubInternalSoundEvent{kind, id, pts, ++gen});
    }

    void push(Frame f) {
        if (frames.size() >= kMaxFrames) frames.pop_front();
        frames.push_back(std::move(f));
    }

    void clearPlane(Plane& p, uint64_t pts) {
        p.due.clear();
        if (p.screen.empty()) return;
        p.screen = GlyphRun();
        compose(pts);
    }

    void compose(uint64_t pts) {
        std::vector<const Glyph*> all;
        for (const Plane& p : planes) {
            if (!p.enabled) continue;
            for (const Glyph& g : p.screen) all.push_back(&g);
        }
        if (all.empty()) {
            if (shown) push(Frame{true, {}, 0, 0, ++gen, pts});
            shown = false;
            return;
        }
        const int margin = 4;
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (const Glyph* g : all) {
            left = std::min(left, g->x);
            top = std::min(top, g->y);
            right = std::max(right, g->x + g->cellWidth);
            bottom = std::max(bottom, g->y + g->cellHeight);
        }
        const int x0 = std::clamp(static_cast<int>(left * factor) - margin, 0, outWidth - 1);
        const int y0 = std::clamp(static_cast<int>(top * factor) - margin, 0, outHeight - 1);
        const int x1 = std::clamp(static_cast<int>(right * factor) + margin, x0 + 1, outWidth);
        const int y1 = std::clamp(static_cast<int>(bottom * factor) + margin, y0 + 1, outHeight);
        QImage image(x1 - x0, y1 - y0, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-x0, -y0);
            for (const Glyph* g : all) draw(painter, *g);
        }
        shown = true;
        push(Frame{false, std::move(image).convertToFormat(QImage::Format_RGBA8888), x0, y0, ++gen,
                   pts});
    }

    // Drawn characters, kept: a caption line repeats most of its characters, and outlining
    // a glyph costs far more than copying it.
    QHash<QString, QImage> glyphCache;

    void draw(QPainter& painter, const Glyph& g) {
        const QRectF cell(g.x * factor, g.y * factor, g.cellWidth * factor, g.cellHeight * factor);
        if (g.background >> 24) painter.fillRect(cell, QColor::fromRgba(g.background));
        if (g.ch == U' ') return;
        const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                .arg(uint32_t(g.ch))
                                .arg(g.fontWidth)
                                .arg(g.fontHeight)
                                .arg(g.cellWidth)
                                .arg(g.cellHeight)
                                .arg(g.foreground);
        auto it = glyphCache.constFind(key);
        if (it == glyphCache.constEnd()) {
            if (glyphCache.size() >= 1024) glyphCache.clear();
            const QSize size(int(std::ceil(cell.width())) + 1, int(std::ceil(cell.height())) + 1);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            Glyph local = g;
            local.x = 0;
            local.y = 0;
            local.background = 0;
            drawOutlined(p, local);
            p.end();
            it = glyphCache.insert(key, image);
        }
        painter.drawImage(QPointF(std::floor(cell.x()), std::floor(cell.y())), *it);
    }

    void drawOutlined(QPainter& painter, const Glyph& g) {
        const QRectF cell(g.x * factor, g.y * factor, g.cellWidth * factor, g.cellHeight * factor);
        QFont font(family);
        font.setPixelSize(std::max(1, static_cast<int>(g.fontHeight * factor)));
        if (g.fontWidth != g.fontHeight)
            font.setStretch(std::clamp(g.fontWidth * 100 / g.fontHeight, 1, 4000));
        const QString text = QString::fromUcs4(&g.ch, 1);
        const QFontMetricsF m(font);
        const double boxW = g.fontWidth * factor, boxH = g.fontHeight * factor;
        const double bx = cell.center().x() - boxW / 2;
        const double by = cell.bottom() - boxH - (cell.height() - boxH) / 4;
        const QPointF origin(bx + (boxW - m.horizontalAdvance(text)) / 2,
                             by + (boxH - (m.ascent() + m.descent())) / 2 + m.ascent());
        QPainterPath path;
        path.addText(origin, font, text);
        // A dark edge keeps the text readable over any picture.
        painter.strokePath(path, QPen(QColor(0, 0, 0, 220), std::max(1.5, 1.6 * factor),
                                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, QColor::fromRgba(g.foreground));
    }
};

extern "C" {

SubEngineHandle* sub_engine_create(const SubEngineConfig* config) {
    if (!config || !config->fontPath || !QGuiApplication::instance()) return nullptr;
    if (config->planeWidth < 16 || config->planeHeight < 9 || config->planeWidth > 7680 ||
        config->planeHeight > 4320 || (config->scale != 1 && config->scale != 2)) {
        return nullptr;
    }
    const QString family = fontFamilyFor(QString::fromUtf8(config->fontPath));
    if (family.isEmpty()) return nullptr;
    auto* h = new SubEngineHandle;
    h->family = family;
    h->planeWidth = config->planeWidth;
    h->planeHeight = config->planeHeight;
    h->outWidth = config->planeWidth * config->scale / 2;
    h->outHeight = config->planeHeight * config->scale / 2;
    h->factor = static_cast<double>(h->outWidth) / vosketa::kCodePlaneWidth;
    return h;
}

void sub_engine_destroy(SubEngineHandle* handle) { delete handle; }

void sub_engine_reset(SubEngineHandle* h) {
    if (!h) return;
    for (Plane& p : h->planes) {
        p.due.clear();
        p.screen = GlyphRun();
    }
    h->frames.clear();
    h->sounds.clear();
    h->shown = false;
    h->clock = 0;
}

void sub_engine_feed_pes(SubEngineHandle* h, const uint8_t* data, int32_t length,
                         uint64_t clockMs) {
    if (!h || !data || length <= 0 || length > kMaxPacket) return;
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
    if (!vosketa::pesPayload(data, static_cast<size_t>(length), &payload, &payloadLength)) return;
    h->feed(payload, payloadLength, clockMs);
}

void sub_engine_feed_message_data(SubEngineHandle* h, const uint8_t* data, int32_t length,
                                  uint64_t clockMs) {
    if (!h || !data || length <= 0 || length > kMaxPacket) return;
    h->feed(data, static_cast<size_t>(length), clockMs);
}

void sub_engine_advance_clock(SubEngineHandle* h, uint64_t clockMs) {
    if (h) h->advance(clockMs);
}

int32_t sub_engine_pop_frame(SubEngineHandle* h, SubFrame* out) {
    if (!h || !out || h->frames.empty()) return SUB_FRAME_NONE;
    Frame f = std::move(h->frames.front());
    h->frames.pop_front();
    *out = SubFrame{};
    out->gen = f.gen;
    out->pts = f.pts;
    out->planeWidth = h->outWidth;
    out->planeHeight = h->outHeight;
    if (f.cleared) {
        h->popped = QImage();
        return SUB_FRAME_CLEARED;
    }
    h->popped = std::move(f.image);
    out->pixels = h->popped.constBits();
    out->width = h->popped.width();
    out->height = h->popped.height();
    out->stride = static_cast<int32_t>(h->popped.bytesPerLine());
    out->x = f.x;
    out->y = f.y;
    return SUB_FRAME_PRESENT;
}

bool sub_engine_pop_internal_sound(SubEngineHandle* h, SubInternalSoundEvent* out) {
    if (!h || !out || h->sounds.empty()) return false;
    *out = h->sounds.front();
    h->sounds.pop_front();
    return true;
}

void sub_engine_set_display_mode(SubEngineHandle* h, int32_t mode) {
    if (h && (mode == SUB_DISPLAY_LIVE || mode == SUB_DISPLAY_RECORDED)) h->displayMode = mode;
}

void sub_engine_set_subtitle_enabled(SubEngineHandle* h, bool enabled) {
    if (!h || h->planes[0].enabled == enabled) return;
    h->planes[0].enabled = enabled;
    h->clearPlane(h->planes[0], h->clock);
}

void sub_engine_set_textsuper_enabled(SubEngineHandle* h, bool enabled) {
    if (!h || h->planes[1].enabled == enabled) return;
    h->planes[1].enabled = enabled;
    h->clearPlane(h->planes[1], h->clock);
}

void sub_engine_set_subtitle_language(SubEngineHandle* h, int32_t language) {
    if (!h || language < 0 || language > 7 || h->planes[0].language == language) return;
    h->planes[0].language = language;
    h->clearPlane(h->planes[0], h->clock);
}

void sub_engine_set_textsuper_language(SubEngineHandle* h, int32_t language) {
    if (!h || language < 0 || language > 7 || h->planes[1].language == language) return;
    h->planes[1].language = language;
    h->clearPlane(h->planes[1], h->clock);
}

void sub_engine_set_decrypt_serial(SubEngineHandle* h, const char* serial) {
    // No scrambling scheme is in use on the caption data we receive: the serial is kept
    // for when one is, and unscrambled data is decoded as it is.
    if (h) h->serial = serial ? std::string(serial, strnlen(serial, 256)) : std::string();
}

}  // extern "C"
