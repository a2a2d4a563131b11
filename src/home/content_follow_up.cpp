/*
 * Keeps the recordings list in step with the tuner by fetching what a notification names and
 * adding, updating or removing the matching entry. makeContentFollowUp packs this into hooks, and
 * its container update hook hands the ids to applyContainerUpdate, which works through them one at
 * a time. The list lives in the provider scope, which may go away while a fetch is under way, so
 * the callbacks hold a guarded pointer and test it before they touch the list.
 */
#include "home/content_follow_up.h"

#include "core/logger.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/own_content_deletes.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"

#include <QPointer>

namespace korvane::home {

namespace {

const QString kCategory = QStringLiteral("HomeCoreView");

// A missing or non-numeric key gives -1, which can't equal an updated id because those start out
// as unsigned 32-bit values.
qint64 keyOf(const QVariantMap& m) {
    bool ok = false;
    const qint64 k = m.value(QStringLiteral("key")).toLongLong(&ok);
    return ok ? k : -1;
}

// An absent entry, or one the wrapper throws on, counts as not recording, so callers need no error
// path of their own.
bool recordingOf(const std::optional<QVariantMap>& m) {
    if (!m) return false;
    try {
        return store::ContentWrapper(*m).isRecording();
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QVariantMap> entryOf(const QList<QVariantMap>& list, qint64 id) {
    for (const QVariantMap& m : list)
        if (keyOf(m) == id) return m;
    return std::nullopt;
}

}  // namespace

Future<void> applyContainerUpdate(ProviderScope& scope, const QString& address,
                                  const QList<quint32>& ids,
                                  std::function<void(const QString&)> updateOneRecordItem) {
    if (ids.isEmpty()) return makeReadyFuture();
    QPointer<ProviderScope> guard(&scope);
    const qint64 id = ids.front();
    // Ids are handled by recursion: {5, 7, 9} handles 5 and passes on {7, 9}, until the empty list
    // ends the chain. The next id starts after the previous one has finished, so list changes keep
    // the order of the ids.
    const QList<quint32> rest = ids.mid(1);
    // The echo of our own delete: the delete takes the recording out of the list itself.
    if (scope.read(store::ownContentDeletesProvider).isEcho(id))
        return applyContainerUpdate(scope, address, rest, std::move(updateOneRecordItem));
    auto reader = std::make_shared<ProviderStateReader>(scope);
    // Asks for a page of one item starting at the id. The answer may begin with another content,
    // so its key is checked below before it is used.
    return store::fetchContentsPageEx(address, reader, id, 1)
        .then([guard, address, id, updateOneRecordItem](const store::ContentPage& page) {
            if (!guard || guard->isDisposed()) return;
            if (!page.answered) {
                // Unreachable or timed out: that says nothing about the recording, which
                // stays as it was; the next update or list load brings it up to date.
                Logger::e(QStringLiteral("container update of %1 not fetched: kept").arg(id),
                          kCategory);
                return;
            }
            auto& list = guard->read(contentListProvider);
            // This is a copy taken before the list changes; the state before the update is needed
            // to notice that a recording has ended.
            const auto existing = entryOf(list.value(), id);
            const bool wasRecording = recordingOf(existing);
            const std::optional<QVariantMap> fetched =
                page.items.isEmpty() ? std::nullopt
                                     : std::optional<QVariantMap>(page.items.first());
            // Asking for 5 and getting 5 adds or updates the entry; getting 7, or nothing, means 5
            // no longer exists and is removed.
            if (fetched && keyOf(*fetched) == id) {
                const bool nowRecording = recordingOf(fetched);
                if (!existing) {
                    list.addItem(*fetched);
                    if (nowRecording && updateOneRecordItem) updateOneRecordItem(address);
                } else {
                    list.updateEntry(*fetched);
                    // An entry already in the list triggers the refresh when its recording ends,
                    // not on other updates, such as one during the recording.
                    if (wasRecording && !nowRecording && updateOneRecordItem)
                        updateOneRecordItem(address);
                }
                return;
            }
            // The tuner says it is gone (its page is empty or begins at a later content).
            list.removeItem(QVariant(id));
            if (wasRecording && updateOneRecordItem) updateOneRecordItem(address);
        })
        .onError([id](std::exception_ptr) {
            Logger::e(QStringLiteral("container update of %1 failed").arg(id), kCategory);
        })
        .then([guard, address, rest, updateOneRecordItem]() -> Future<void> {
            // Placed after the error handler, so an id whose fetch failed doesn't keep the
            // remaining ones from being handled. A scope that is gone ends the chain quietly.
            if (!guard || guard->isDisposed()) return makeReadyFuture();
            return applyContainerUpdate(*guard, address, rest, updateOneRecordItem);
        });
}

FollowUpHooks makeContentFollowUp(ProviderScope& scope,
                                  std::function<void(const QString&)> updateOneRecordItem) {
    // The hooks may outlive the scope; the guarded pointer turns a late call into a no-op.
    QPointer<ProviderScope> guard(&scope);
    FollowUpHooks hooks;
    hooks.containerUpdate = [guard, updateOneRecordItem](
                                const QString& address,
                                const dovur::v1::CdsNotifyContainerUpdate& u) {
        if (!guard) return;
        QList<quint32> ids(u.updatedidlist().begin(), u.updatedidlist().end());
        (void)applyContainerUpdate(*guard, address, ids, updateOneRecordItem);
    };
    hooks.reservationEventContent = [guard](const QString& address) {
        if (!guard) return;
        auto reader = std::make_shared<ProviderStateReader>(*guard);
        store::fetchContent(address, reader, 0)
            .then([guard](const std::optional<QVariantMap>& content) {
                if (!guard || guard->isDisposed() || !content) return;
                auto& list = guard->read(contentListProvider);
                // The content may already be listed, for instance through an earlier event, so it
                // is updated in place rather than added twice.
                if (entryOf(list.value(), keyOf(*content)))
                    list.updateEntry(*content);
                else
                    list.addItem(*content);
            })
            .onError([](std::exception_ptr) {});
    };
    hooks.cloudUserChanged = [guard](const QString& address) {
        if (!guard) return;
        auto reader = std::make_shared<ProviderStateReader>(*guard);
        (void)store::loadContentList(
            address, reader,
            QPointer<store::ContentListNotifier>(&guard->read(contentListProvider)));
    };
    return hooks;
}

}  // namespace korvane::home
