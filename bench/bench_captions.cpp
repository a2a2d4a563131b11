// Captions: decoding and drawing one statement in our engine library, beside our decoding
// alone and libaribb24's decoding alone of the same text; memory after 10,000 caption frames
// through SubtitleEngine beside after 10; and, on the simulated transport stream played by a
// real libmpv player, how late captions show (the show against each statement's own time on
// the caption clock, its designed waits included; and how far the player had gone past a
// caption packet's PTS when the gate released it) beside the UI loop's frame interval
// measured in the same run.

#include "caption_data.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_engine.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/hls_proxy_server.h"
#include "host/vosketa/arib_caption.h"
#include "host/vosketa/vosketa.h"
#include "tuner_http_sim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace korvane;
using namespace korvane::sim::captions;

namespace {

double usSince(const std::chrono::steady_clock::time_point& t0, int n) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
               .count() /
           n;
}

// Takes the second field of statm, the resident size in pages; the factor 4 turns it into KiB on a
// system with 4 KiB pages. Returns 0 when the file can't be opened.
long rssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * 4;
}

// Keeps timers, sockets and queued work running while it waits, which a plain sleep would not.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Works on its own copy, so the caller's samples keep their order. The index is rounded down: with
// 5 samples and p = 0.95 it is 0.95 * 4 = 3.8, so v[3], the fourth smallest.
qint64 percentile(std::vector<qint64> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * double(v.size() - 1))];
}

// Runs a scheduler's work at once: a frame shows as soon as it is popped.
struct ImmediateScheduler final : host::CaptionScheduler {
    // Set by hand before each advance of the engine's clock, so the scheduler's time and the
    // caption clock agree however fast the loop runs.
    qint64 now = 0;
    qint64 wallMs() override { return now; }
    // The delay is dropped, but the work still goes through the event loop and is not run inside
    // this call, so the caller has to process events to see it done. With c as the timer's
    // context, the work is discarded if c is destroyed first.
    void after(int, QObject* c, std::function<void()> fn) override {
        QTimer::singleShot(0, c, std::move(fn));
    }
    void afterFrame(QObject* c, std::function<void()> fn) override {
        QTimer::singleShot(0, c, std::move(fn));
    }
};

void decodeBench(const QByteArray& font) {
    const int n = 2000;
    // A different statement each time, so every one is drawn.
    std::vector<QByteArray> texts, packets;
    // Texts and packets are all built before a clock starts, so building them is not timed.
    // Counting from 1000 to 2999 keeps the number at four digits, so the statements are equally
    // long and the average glyph count printed below stands for each one.
    for (int i = 0; i < n; ++i) {
        const QString line =
            QStringLiteral("字幕の試験です 第%1場面 Caption ひらがなカタカナ").arg(1000 + i);
        texts.push_back(StatementText().clearScreen().position(8, 3).text(line).bytes());
        packets.push_back(statementPes(false, 0, texts.back(), 0));
    }

    // The config holds a bare pointer into font, which has to outlive its use here. Creating and
    // destroying the engine stay outside the timed stretch.
    SubEngineConfig config{font.constData(), 1920, 1080, 2, 0};
    SubEngineHandle* h = sub_engine_create(&config);
    SubFrame frame{};
    auto t0 = std::chrono::steady_clock::now();
    int drawn = 0;
    // Packet i is fed and the clock advanced with the same value, i + 1, so the clock rises by one
    // per statement and never stands at 0. Frames are popped until none is left before the next
    // statement goes in, so drawing is part of the time.
    for (int i = 0; i < n; ++i) {
        const QByteArray& pes = packets[size_t(i)];
        sub_engine_feed_pes(h, reinterpret_cast<const uint8_t*>(pes.constData()),
                            int32_t(pes.size()), uint64_t(i + 1));
        sub_engine_advance_clock(h, uint64_t(i + 1));
        while (sub_engine_pop_frame(h, &frame) != SUB_FRAME_NONE) ++drawn;
    }
    const double ours = usSince(t0, n);
    sub_engine_destroy(h);

    t0 = std::chrono::steady_clock::now();
    // Decodes the bare statement text without its PES wrapping, the same bytes libaribb24 gets
    // below, so the two decoding times compare like with like. front() needs a result that is not
    // empty. The sum is printed, which also keeps the decoded result in use.
    size_t glyphs = 0;
    for (int i = 0; i < n; ++i)
        glyphs += vosketa::decodeStatementText(
                      reinterpret_cast<const uint8_t*>(texts[size_t(i)].constData()),
                      size_t(texts[size_t(i)].size()), vosketa::DataKind::Subtitle)
                      .front()
                      .glyphs.size();
    const double oursDecode = usSince(t0, n);

    arib_instance_t* arib = arib_instance_new(nullptr);
    arib_decoder_t* decoder = arib_get_decoder(arib);
    char out[4096];
    t0 = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        // Initialised and finalised around each statement, so no decoder state carries over from
        // the one before; that cost counts towards the baseline.
        arib_initialize_decoder_a_profile(decoder);
        const QByteArray& text = texts[size_t(i)];
        // Each call overwrites out, and sizeof out bounds what it may write; the return value is
        // the number of bytes produced.
        bytes +=
            arib_decode_buffer(decoder, reinterpret_cast<const unsigned char*>(text.constData()),
                               size_t(text.size()), out, sizeof out);
        arib_finalize_decoder(decoder);
    }
    const double baseline = usSince(t0, n);
    arib_instance_destroy(arib);
    std::printf(
        "one statement of %lld glyphs, %d runs (%d frames drawn, libaribb24 gave %zu bytes "
        "each):\n",
        static_cast<long long>(glyphs / n), n, drawn, bytes / size_t(n));
    std::printf("  libaribb24 decoding alone (baseline):   %8.1f us\n", baseline);
    std::printf("  our decoding alone:                     %8.1f us   ratio %.2f\n", oursDecode,
                oursDecode / baseline);
    std::printf("  our decoding and drawing (library):     %8.1f us   ratio %.2f\n", ours,
                ours / baseline);
}

// Crafted statements (a character repeated 63 times between waits of a tenth of a second or
// between sounds, plain text far past the plane) of 3 to 64 kB, fed and played to their end
// as the app does (a tick every 33 ms, every frame taken): the whole time, the longest single
// call into the library and the peak memory, beside a normal statement played the same way.
void craftedBench(const QByteArray& font) {
    // The VmHWM line holds the highest resident size so far, in kB: the label's six characters are
    // cut, the padding trimmed and the first word read as a number. Gives 0 if the file or the
    // line is missing.
    auto peakKb = [] {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0L;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return 0L;
    };
    // Writing 5 here makes Linux set VmHWM back to the present resident size. Without it a run
    // would report the peak of a heavier run before it.
    auto resetPeak = [] {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly)) f.write("5");
    };
    struct Run {
        double totalMs = 0, longestCallMs = 0;
        long peakOverKb = 0;
    };
    auto play = [&](const QByteArray& text) {
        const QByteArray pes = statementPes(false, 0, text, 0);
        Run r;
        // Read before the engine exists, so the peak reported for a run includes what creating the
        // engine takes.
        const long before = rssKb();
        resetPeak();
        SubEngineConfig config{font.constData(), 1920, 1080, 2, 0};
        SubEngineHandle* h = sub_engine_create(&config);
        SubFrame frame{};
        SubInternalSoundEvent sound{};
        const auto start = std::chrono::steady_clock::now();
        // Keeps the longest of the timed steps. Feeding is one step; a tick's advance together
        // with draining its frames and sounds is another, so the figure is how long one tick could
        // hold up its caller.
        auto timed = [&](auto&& call) {
            const auto t0 = std::chrono::steady_clock::now();
            call();
            r.longestCallMs = std::max(r.longestCallMs, std::chrono::duration<double, std::milli>(
                                                            std::chrono::steady_clock::now() - t0)
                                                            .count());
        };
        timed([&] {
            sub_engine_feed_pes(h, reinterpret_cast<const uint8_t*>(pes.constData()),
                                int32_t(pes.size()), 1000);
        });
        // The clock jumps 33 ms per tick without waiting: 910 ticks, from 1000, the time the
        // packet was fed with, up to 30997. Sounds are drained as well as frames, so neither queue
        // builds up from tick to tick.
        for (uint64_t clock = 1000; clock <= 31000; clock += 33) {
            timed([&] {
                sub_engine_advance_clock(h, clock);
                while (sub_engine_pop_frame(h, &frame) != SUB_FRAME_NONE) {
                }
                while (sub_engine_pop_internal_sound(h, &sound)) {
                }
            });
        }
        r.totalMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        sub_engine_destroy(h);
        // The high-water mark outlasts the engine's destruction, so reading it here still gives
        // the run's peak. A peak below the starting size counts as 0.
        r.peakOverKb = std::max(0L, peakKb() - before);
        return r;
    };
    // Adds whole pieces only, so the result never exceeds bytes and no sequence is cut in half:
    // for 3072 bytes and a 7-byte piece, 4 + 438 * 7 = 3070. An empty piece would loop for ever.
    auto repeated = [](const QByteArray& piece, int bytes) {
        QByteArray out("\x0C\x1C\x40\x40", 4);
        while (out.size() + piece.size() <= bytes) out += piece;
        return out;
    };
    // Has to be played first, since its figures divide those of the crafted runs.
    const Run normal = play(StatementText()
                                .clearScreen()
                                .position(8, 3)
                                .text(QStringLiteral("字幕の試験です 第1場面 Caption"))
                                .bytes());
    std::printf(
        "crafted statements, played for 30 s (baseline: a normal statement, %.1f ms in "
        "all, longest call %.2f ms, peak +%ld KiB):\n",
        normal.totalMs, normal.longestCallMs, normal.peakOverKb);
    const QByteArray rpcTime = QByteArray("\x98\x7F\xA2\x9D\x20\x41", 6);
    const QByteArray rpcSound = QByteArray("\x98\x7F\xA2\x9B\x31\x20\x68", 7);
    // The builder's first three bytes are cut off, so the repeated piece does not bring them in
    // again with each copy.
    const QByteArray kanji = StatementText().text(QStringLiteral("長い字幕の本文")).bytes().mid(3);
    for (int kb : {3, 12, 24, 64}) {
        // 64 * 1024 would be 65536, one more than the 16-bit length field of a PES packet can
        // hold; 64000 also leaves room for the headers.
        const int bytes = kb == 64 ? 64000 : kb * 1024;
        for (const auto& [name, piece] :
             {std::pair{"RPC x63 + TIME", rpcTime}, std::pair{"RPC x63 + PRA ", rpcSound},
              std::pair{"long text     ", kanji}}) {
            const Run r = play(repeated(piece, bytes));
            // The floor of 0.001 ms keeps the ratio finite should the normal statement's longest
            // step measure as zero.
            std::printf(
                "  %2d kB %s: %8.1f ms in all (ratio %5.2f), longest call %6.2f ms "
                "(ratio %5.2f), peak +%ld KiB\n",
                kb, name, r.totalMs, r.totalMs / normal.totalMs, r.longestCallMs,
                r.longestCallMs / std::max(0.001, normal.longestCallMs), r.peakOverKb);
        }
    }
}

void memoryBench(const QString& font, const QString& library) {
    auto lib = std::make_shared<host::VosketaLibrary>(library);
    auto run = [&](int frames) {
        // Declared before the engine, which is given its address, so it is destroyed after the
        // engine.
        ImmediateScheduler scheduler;
        host::SubtitleEngine engine(font, 2, lib, &scheduler);
        for (int i = 1; i <= frames; ++i) {
            engine.feedPes(statementPes(false, 0,
                                        StatementText()
                                            .clearScreen()
                                            .position(8, 3)
                                            .text(QStringLiteral("字幕 %1").arg(i))
                                            .bytes(),
                                        0),
                           i * 10);
            // Set before advancing, so that work asking for the wall time sees the moment of this
            // frame. Processing events then runs the zero timers the scheduler has queued.
            scheduler.now = i * 10;
            engine.advanceClock(i * 10);
            QCoreApplication::processEvents();
        }
        // Further turns for work that was itself queued by work from the last frame.
        for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
        // The size is read before the locals are destroyed, so it counts whatever the engine still
        // holds after its last frame. A ratio near 1 therefore means that memory does not grow
        // with the number of frames.
        return rssKb();
    };
    run(10);  // warm up: fonts, caches
    const long after10 = run(10);
    const long after10000 = run(10000);
    std::printf(
        "memory (resident) after 10 caption frames %ld KiB, after 10,000 %ld KiB: ratio %.3f\n",
        after10, after10000, double(after10000) / double(after10));
}

void latenessBench(const QString& font, const QString& library) {
    sim::TunerHttpSim sim;
    QString error;
    // Port 0 lets the system choose free ports; the addresses below take the real numbers from
    // sim.ports().
    if (!sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) {
        std::printf("lateness: the simulated tuner did not start: %s\n", qPrintable(error));
        return;
    }
    sim.setLiveReadyDelayMs(0);
    sim.setLiveTransportStream(true);
    host::HlsProxyServer proxy;
    host::CaptionPacketGate gate;
    proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main}, {"127.0.0.1", sim.ports().video}});
    proxy.setCaptionGate(&gate);
    proxy.start(QStringLiteral("BENCH"));
    auto lib = std::make_shared<host::VosketaLibrary>(library);
    host::SubtitleEngine engine(font, 2, lib);
    qint64 clockMs = 0;
    QElapsedTimer clock;
    clock.start();
    // Stays -1 until the player reports a position; packets released before that are fed to the
    // engine but give no sample.
    qint64 position = -1;
    std::vector<qint64> released;  // the player's position past the packet's PTS
    QObject::connect(&gate, &host::SubtitleMetadataChannel::event, &engine, [&](const QVariant& e) {
        if (position >= 0) released.push_back(position - e.toMap().value("ptsMs").toLongLong());
        // The + 1 keeps the caption clock above 0, and the same offset is used wherever this clock
        // is read. Feeding and advancing with one reading lets a statement that is due at once
        // show without waiting for the next tick.
        clockMs = clock.elapsed() + 1;
        engine.feedPes(e.toMap().value("data").toByteArray(), clockMs);
        engine.advanceClock(clockMs);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &engine,
                     [&] { engine.advanceClock(clock.elapsed() + 1); });
    // Moves the caption clock on between packets, so that waits and clears inside a statement come
    // due without a new packet.
    tick.start(33);

    // Real playback with neither picture nor sound put out, and without the user's own
    // configuration. These options are set before mpv_initialize, as config and terminal take
    // effect there.
    mpv_handle* mpv = mpv_create();
    for (auto [k, v] :
         {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"}, {"terminal", "no"}})
        mpv_set_option_string(mpv, k, v);
    mpv_initialize(mpv);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &engine, [&] {
        double pos = 0;
        if (mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &pos) >= 0 && pos >= 0) {
            // Stored before the gate is told, so a packet released by this very call is measured
            // against the new position: at 5012 ms, a packet with PTS 5000 gives 12.
            position = qint64(pos * 1000);
            gate.setPosition(position);
        }
        // A timeout of 0 never blocks the loop. The events themselves are not used, but the queue
        // has to be emptied or it would fill up.
        while (mpv_wait_event(mpv, 0)->event_id != MPV_EVENT_NONE) {
        }
    });
    poll.start(5);
    // Against each statement's own time on the caption clock: a text super that is meant
    // to wait before it shows is not late for having waited.
    std::vector<qint64> lateness, intervals;
    QObject::connect(&engine.frameNotifier(), &NotifierBase::changed, &engine, [&] {
        const auto& frame = engine.frameNotifier().value();
        // Shown at 1216 on the caption clock with a pts of 1200, a frame is 16 ms late. An empty
        // value or a pts of 0 is no show and gives no sample.
        if (frame && frame->pts > 0) lateness.push_back(clock.elapsed() + 1 - frame->pts);
    });
    QElapsedTimer frameClock;
    frameClock.start();
    QTimer frames;
    // A coarse timer may be off by about 5 percent, which would blur the baseline.
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &engine,
                     [&] { intervals.push_back(frameClock.restart()); });
    frames.start(16);

    QNetworkAccessManager nam;
    // The request finishes only while events are processed, so the loop is turned until the reply
    // is in. Its session_id is needed for the playlist address below.
    QNetworkReply* tune = nam.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/live/live/tr1?quality=TC-MID-RES&client_id=bench")
                 .arg(sim.ports().main))));
    while (!tune->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QString id =
        QJsonDocument::fromJson(tune->readAll()).object().value("session_id").toString();
    delete tune;
    const QByteArray url =
        proxy
            .reverseProxyUrl(
                QStringLiteral("http://127.0.0.1:%1/static/default_live/master.m3u8?session_id=%2")
                    .arg(sim.ports().main)
                    .arg(id))
            .toUtf8();
    // The array points into url, so url has to live until the command has been issued. mpv wants
    // the list closed by a null pointer.
    const char* args[] = {"loadfile", url.constData(), nullptr};
    mpv_command(mpv, args);
    // loadfile returns before playback begins, so the timers and connections above do their work
    // during this wait; starting the stream counts towards the 20 s.
    spin(20000);
    // The poll timer still holds this handle, so the event loop must not run again in this
    // function after this point.
    mpv_terminate_destroy(mpv);
    std::printf(
        "caption lateness over 20 s of live play, against each statement's own time (%zu "
        "shows): p50 %lld ms, p95 %lld ms\n",
        lateness.size(), static_cast<long long>(percentile(lateness, 0.5)),
        static_cast<long long>(percentile(lateness, 0.95)));
    std::printf("caption packets released past their PTS (%zu packets): p50 %lld ms, p95 %lld ms\n",
                released.size(), static_cast<long long>(percentile(released, 0.5)),
                static_cast<long long>(percentile(released, 0.95)));
    std::printf("UI loop frame interval in the same run (baseline): p50 %lld ms, p95 %lld ms\n",
                static_cast<long long>(percentile(intervals, 0.5)),
                static_cast<long long>(percentile(intervals, 0.95)));
    // Skipped when the interval is 0 or, for want of samples, -1, as the ratio would mean nothing.
    if (percentile(intervals, 0.95) > 0)
        std::printf("ratio lateness p95 / frame interval p95: %.2f\n",
                    double(percentile(lateness, 0.95)) / double(percentile(intervals, 0.95)));
}

}  // namespace

int main(int argc, char** argv) {
    // The timers and event loops in the benchmarks below need the application object to exist
    // first.
    QApplication app(argc, argv);
    const QString font = QStringLiteral(KORVANE_BENCH_CAPTION_FONT);
    const QString library = QStringLiteral(KORVANE_VOSKETA_PATH);
    decodeBench(font.toUtf8());
    craftedBench(font.toUtf8());
    memoryBench(font, library);
    latenessBench(font, library);
    return 0;
}
