/*
 * Keeps the published special lists in step with the vendor's document and the stored guide. A
 * change in the JSON provider or a finished guide load offers a document to _tryFetch, which
 * remembers it and passes its "special_list" array to fetch. From there _resolveFrom takes the
 * lists in order: it parses one, publishes it unresolved, looks up its programmes, publishes it
 * again and queues the next index. Each run carries a generation number, and its continuations
 * stop once that number is no longer the current one.
 */
#include "store/guide/special_list_provider.h"

#include "core/logger.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/guide/epg_event_service.h"
#include "store/search/local_search.h"
#include "tuner/dovur_client.h"
#include "tuner/tuner_providers.h"

#include <QPointer>

namespace korvane::store {

namespace {
const QString kTag = QStringLiteral("[SpecialList]");
}

Future<bool> refreshSpecialListDocument(ProviderScope& scope, SpecialListSource& source) {
    // The scope may be destroyed before the document arrives; the guarded pointer is then null and
    // the answer is false.
    QPointer<ProviderScope> guard(&scope);
    return source.fetchSpecialListDocument().then([guard](const std::optional<QVariantMap>& doc) {
        if (!guard || !doc) return false;
        guard->read(specialListProvider).updateIfStale(*doc);
        return true;
    });
}

Future<std::vector<std::optional<VideoEPGInfoEntity>>> lookUpSpecialPrograms(
    const QList<SpecialProgram>& programs) {
    LocalSearchIndex* index = DatabaseService::instance().searchIndex();
    if (!index) {
        // Without an index the answer still holds one empty entry per programme, so positions
        // match the input.
        return makeReadyFuture(
            std::vector<std::optional<VideoEPGInfoEntity>>(static_cast<size_t>(programs.size())));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<SpecialSearch> searches;
    for (const SpecialProgram& p : programs) {
        SpecialSearch s;
        s.name = toHalfWidth(p.nameShort.isEmpty() ? p.name : p.nameShort);
        // Only the first genre code counts. With no codes, or with -1 in first place, the search's
        // genre is left untouched.
        if (!p.genreCodes.isEmpty() && p.genreCodes.first() != -1) s.genre = p.genreCodes.first();
        s.now = now;
        searches.push_back(std::move(s));
    }
    return index->findSpecial(std::move(searches));
}

SpecialListController::SpecialListController(ProviderScope& scope, Lookup lookup) : _scope(scope) {
    if (lookup) {
        // Wraps the one-programme lookup in the list form: it runs at once, in programme order,
        // and the future returned is already complete.
        _lookup = [lookup](const QList<SpecialProgram>& programs) {
            std::vector<std::optional<VideoEPGInfoEntity>> out;
            for (const SpecialProgram& p : programs) out.push_back(lookup(p));
            return makeReadyFuture(std::move(out));
        };
    } else {
        _lookup = &lookUpSpecialPrograms;
    }
    auto& json = scope.read(specialListProvider);
    // Only later changes arrive here; a document already in the provider is not offered by the
    // constructor. Passing `this` as context ends the connection with the controller.
    QObject::connect(&json, &NotifierBase::changed, this,
                     [this, &json] { _tryFetch(json.value().data); });
}

void SpecialListController::watchGuideLoad(LoadEpgStateNotifier& state) {
    QObject::connect(&state, &LoadEpgStateNotifier::changed, this, [this](LoadEpgState s) {
        if (s == LoadEpgState::completed) _tryFetch(_lastJson);
    });
}

std::optional<QDateTime> SpecialListController::_getVer(const QVariantMap& document) {
    const QVariant v = document.value(QStringLiteral("version"));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}

bool SpecialListController::_shouldFetch(const std::optional<QVariantMap>& document) const {
    // Any document is applied: the same version again resolves it against the guide as it is
    // now, and a new version replaces the lists at once rather than waiting for the next
    // guide load.
    return document.has_value();
}

void SpecialListController::_tryFetch(const std::optional<QVariantMap>& document) {
    const bool should = _shouldFetch(document);
    // Stored before the checks below, so a document without a usable array still replaces the
    // remembered one. After a guide load `document` refers to `_lastJson` itself.
    _lastJson = document;
    if (!should || !document) return;
    if (!document->contains(QStringLiteral("special_list"))) return;
    const QVariant lists = document->value(QStringLiteral("special_list"));
    if (lists.typeId() != QMetaType::QVariantList) {
        Logger::e(QStringLiteral("%1 special_list is not an array").arg(kTag));
        return;
    }
    fetch(lists.toList());
}

void SpecialListController::fetch(const QVariantList& specialList) {
    const quint64 generation = ++_generation;
    // The previous lists stay visible while loading, until the first list of the new run is
    // published.
    update([](const SpecialListState& s) { return SpecialListState{true, s.lists}; });
    _resolveFrom(generation, std::make_shared<QList<SpecialList>>(), specialList, 0);
}

// One list per turn of the event loop; a newer fetch ends this one, so an older document
// never overwrites the lists of a newer one.
void SpecialListController::_resolveFrom(quint64 generation,
                                         std::shared_ptr<QList<SpecialList>> result,
                                         QVariantList lists, qsizetype index) {
    if (generation != _generation || index >= lists.size()) return;
    const QVariant entry = lists[index];
    try {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw SpecialListFormatError("list entry is not an object");
        result->push_back(SpecialList::from(entry.toMap()));
    } catch (const SpecialListFormatError& e) {
        Logger::e(QStringLiteral("%1 %2").arg(kTag, QString::fromUtf8(e.what())));
        return;  // the lists published so far stay
    }
    set(SpecialListState{false, *result});
    const bool tunerless =
        _scope.read(krConnectionStateProvider).value() == KrConnectionState::tunerless;
    QPointer<SpecialListController> self(this);
    auto publish = [self, generation, result, lists,
                    index](const std::vector<std::optional<VideoEPGInfoEntity>>& found) {
        // The lookup can finish after the controller is gone or after another fetch has begun, so
        // both are checked before the state is touched.
        if (!self || generation != self->_generation) return;
        // The last list is the one this step parsed, because the next index is queued only from
        // here.
        auto& programs = result->last().programs;
        for (qsizetype i = 0; i < programs.size(); ++i) {
            // Answers are matched by position. With three programmes and an empty answer, none
            // gets a guide programme, yet all three are marked searched, so searchCompleted turns
            // true.
            if (static_cast<size_t>(i) < found.size()) programs[i].epgInfo = found[i];
            programs[i].searched = true;
        }
        self->set(SpecialListState{false, *result});
        postToLoop([self, generation, result, lists, index] {
            if (self) self->_resolveFrom(generation, result, lists, index + 1);
        });
    };
    if (tunerless || result->last().programs.isEmpty()) {
        publish({});
        return;
    }
    _lookup(result->last().programs)
        .whenDone(this, [publish](const Future<std::vector<std::optional<VideoEPGInfoEntity>>>& f) {
            // A failed lookup is treated as one that found nothing, so the lists after it are
            // still resolved.
            if (f.hasError()) {
                Logger::e(QStringLiteral("%1 lookup failed: %2").arg(kTag, errorText(f.error())));
                publish({});
                return;
            }
            publish(f.value());
        });
}

}  // namespace korvane::store
