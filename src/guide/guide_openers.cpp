/*
 * Supplies default answers for what the guide opens outside itself, so that a subclass overrides
 * just the operations it can offer. The asynchronous ones return futures that are already
 * resolved, so a caller waiting on them goes on at once. Only convertToLiveProgramInfo does real
 * work, copying a programme's fields into a map.
 */
#include "guide/guide_openers.h"

#include "core/logger.h"

namespace korvane::guide {

namespace {
const QString kCategory = QStringLiteral("ProgramGuide");

template <class T>
Future<T> ready(T value) {
    // The value is set before the future is handed out, so a continuation added later finds it
    // ready.
    Promise<T> p;
    p.resolve(std::move(value));
    return p.future();
}
}  // namespace

Future<bool> GuideOpeners::showReserveRegisterDialog(QWidget*, ProviderScope&,
                                                     const ReserveDialogRequest&) {
    Logger::e(QStringLiteral("reservation dialog not available"), kCategory);
    return ready(false);
}

Future<qint64> GuideOpeners::deleteRecord(ProviderScope&, const QString&, qint64) {
    Logger::e(QStringLiteral("deleteRecord not available"), kCategory);
    // The type is spelled out because a plain -1 would deduce int and give the wrong Future type.
    return ready<qint64>(-1);
}

Future<bool> GuideOpeners::startRecording(QWidget*, ProviderScope&, const QVariantMap&,
                                          const QString&) {
    Logger::e(QStringLiteral("startRecording not available"), kCategory);
    return ready(false);
}

Future<bool> GuideOpeners::isCloudRegistered(ProviderScope&) { return ready(false); }

Future<QVariantMap> GuideOpeners::convertToLiveProgramInfo(ProviderScope&,
                                                           const store::VideoEPGInfoEntity& p) {
    // The programme's own fields; the column's channel adds its live resource.
    QVariantMap m;
    // The title key is present even when the programme has none, then with an empty string. The
    // time keys below are left out when unset, so readers have to test for them.
    m.insert(QStringLiteral("title"), p.title.value_or(QString()));
    if (p.scheduledStartTimeCache)
        m.insert(QStringLiteral("start_time"), *p.scheduledStartTimeCache);
    if (p.scheduledEndTimeCache) m.insert(QStringLiteral("end_time"), *p.scheduledEndTimeCache);
    m.insert(QStringLiteral("event_id"), p.eventId);
    m.insert(QStringLiteral("source"), p.waveType);
    // Without stream data the three ids and the channel name are missing from the map.
    if (p.stream) {
        m.insert(QStringLiteral("network_id"), p.stream->krNetworkId);
        m.insert(QStringLiteral("ts_id"), p.stream->krTsId);
        m.insert(QStringLiteral("service_id"), p.stream->krServiceId);
        m.insert(QStringLiteral("channel_name"), p.stream->krTsName.value_or(QString()));
    }
    return ready(m);
}

// Callers must be ready for null here.
QWidget* GuideOpeners::itemDetailView(ProviderScope&, const QVariantMap&) { return nullptr; }

void GuideOpeners::openVideoPlayer(ProviderScope&, const OpenPlayerRequest&) {
    Logger::e(QStringLiteral("player not available"), kCategory);
}

}  // namespace korvane::guide
