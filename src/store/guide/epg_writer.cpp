#include "store/guide/epg_writer.h"

#include <malloc.h>

#include "core/logger.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/search/local_search.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>

#include <sqlite3.h>
#include <future>
#include <set>

namespace korvane::store {

namespace {

const QString kCategory = QStringLiteral("EpgWriter");

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

struct EpgWriter::Context {
    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<EpgGuideStore> store;
    // The committed changes of the task being done, for the search index.
    std::vector<GroupChange> changes;
    bool bulk = false;
};

EpgWriter::EpgWriter(SQLite::Database& db, EpgGuideStore::Clock clock, QObject* context)
    : _path(QString::fromStdString(db.getFilename())), _clock(std::move(clock)), _context(context) {
    // The scrambler key is read from the configuration once, here on the loop, before the
    // thread converts its first event.
    (void)encryptDecryptEpgString(QString());
    _thread = std::thread([this] { _run(); });
}

EpgWriter::~EpgWriter() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
}

void EpgWriter::_post(Task task) {
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    _wake.notify_one();
}

void EpgWriter::_deliver(std::function<void()> fn) {
    // The context is destroyed on the loop only after this writer has ended (it owns the
    // writer), so it is alive while the thread runs.
    if (QObject* context = _context.data())
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void EpgWriter::_run() {
    Context c;
    try {
        c.db = std::make_unique<SQLite::Database>(_path.toStdString(), SQLite::OPEN_READWRITE);
        // The loop's own writes are short; one of them in the way is waited for.
        c.db->setBusyTimeout(5000);
        c.db->exec("PRAGMA foreign_keys=ON");
        c.db->exec("PRAGMA synchronous=NORMAL");
        c.db->exec("PRAGMA cache_size=-16384");
        sqlite3_commit_hook(
            c.db->getHandle(),
            [](void* count) {
                static_cast<std::atomic<int>*>(count)->fetch_add(1);
                return 0;
            },
            &_commits);
        c.store = std::make_unique<EpgGuideStore>(*c.db, _clock);
        c.store->setIndexSink([&c](qint64 groupId, const std::vector<qint64>& removed,
                                   const std::vector<VideoEPGInfoEntity>& added) {
            c.changes.push_back({groupId, removed, LocalSearchIndex::segmentOf(added)});
        });
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("the guide writer cannot open the database: ") +
                      QString::fromUtf8(e.what()),
                  kCategory);
        c.store.reset();
        c.db.reset();
    }
    for (;;) {
        Task task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            if (_tasks.empty()) break;  // stopping, and everything queued is done
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        try {
            task(c);
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("guide writer task failed: ") + QString::fromUtf8(e.what()),
                      kCategory);
        }
    }
    c.store.reset();
    c.db.reset();
}

void EpgWriter::save(std::vector<Item> items, quint64 databaseGeneration,
                     std::function<void(SaveResult)> done) {
    auto shared = std::make_shared<std::vector<Item>>(std::move(items));
    _post([this, shared, databaseGeneration, done = std::move(done)](Context& c) {
        std::vector<Item>& items = *shared;
        SaveResult result;
        result.databaseGeneration = databaseGeneration;
        result.items.resize(items.size());
        if (!c.store) {
            for (ItemResult& r : result.items) r.error = QStringLiteral("the database is not open");
            _deliver([done, result = std::move(result)]() mutable { done(std::move(result)); });
            return;
        }
        c.store->setEpoch(databaseGeneration);
        c.changes.clear();
        std::set<quintptr> failed;
        // One item's events, converted and saved a batch per channel index.
        auto saveItem = [&](size_t i) {
            Item& item = items[i];
            if (failed.count(item.job)) return;
            std::vector<QString> order;
            QHash<QString, std::vector<VideoEPGInfoEntity>> groups;
            for (const dovur::v1::VideoEPGInfo& info : item.events) {
                const QString index = channelIndex(item.tsId, info.stream().krserviceid());
                auto it = groups.find(index);
                if (it == groups.end()) {
                    order.push_back(index);
                    it = groups.insert(index, {});
                }
                it->push_back(convertToVideoEPGInfoEntity(info));
            }
            for (const QString& index : order) {
                if (c.store->saveEpgsIfChanged(index, std::move(groups[index]), item.windowStart)
                        .written)
                    result.items[i].wrote = true;
            }
        };
        auto fail = [&](size_t i, const std::exception_ptr& error) {
            result.items[i].error = describe(error);
            failed.insert(items[i].job);
        };
        // Nothing is written into a database emptied since the items were fetched: asked
        // under the write lock, which the emptying needs too.
        auto current = [databaseGeneration] {
            return DatabaseService::instance().clearGeneration() == databaseGeneration;
        };
        size_t next = 0;
        while (next < items.size()) {
            size_t at = next;
            size_t end = next;
            QElapsedTimer spent;
            spent.start();
            EpgGuideStore::BatchesResult saved;
            try {
                saved = c.store->saveBatches(
                    [&] {
                        for (at = next; at < items.size(); ++at) {
                            saveItem(at);
                            end = at + 1;
                            if (spent.elapsed() >= kTransactionMs) break;
                        }
                    },
                    current);
            } catch (const SQLite::Exception& e) {
                // The transaction could not even begin (the file is gone, the lock never
                // came): the rest is not written.
                for (size_t i = next; i < items.size(); ++i)
                    fail(i, std::make_exception_ptr(std::runtime_error(e.what())));
                break;
            }
            if (saved.declined) {
                result.dropped = true;
                for (ItemResult& r : result.items) r.wrote = false;
                result.changes.clear();
                c.changes.clear();
                break;
            }
            if (saved.committed) {
                if (!saved.error) {
                    next = end;
                    continue;
                }
                // One batch could not be written: it alone was taken back, its job ends
                // here, and the items after it are saved in a transaction of their own.
                fail(at, saved.error);
                next = at + 1;
                continue;
            }
            // SQLite took the whole transaction back (a full disk, a failing file): the
            // batches are saved once more, a transaction each, so that those before the one
            // that cannot be written are kept.
            for (size_t i = next; i < items.size(); ++i) {
                result.items[i].wrote = false;
                try {
                    saveItem(i);
                } catch (...) {
                    fail(i, std::current_exception());
                }
            }
            break;
        }
        result.changes = std::move(c.changes);
        c.changes.clear();
        // The protobuf messages go here, on this thread, rather than on the loop.
        shared->clear();
        _deliver([done, result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void EpgWriter::clearCache(qint64 tsId) {
    _post([tsId](Context& c) {
        if (c.store) c.store->clearEpgCacheByTsId(tsId);
    });
}

void EpgWriter::removeOld(quint64 databaseGeneration, std::function<void(RemoveResult)> done) {
    _post([this, databaseGeneration, done = std::move(done)](Context& c) {
        RemoveResult result;
        result.databaseGeneration = databaseGeneration;
        if (c.store) {
            c.store->setEpoch(databaseGeneration);
            c.changes.clear();
            try {
                result.removed = c.store->removeOldEpgData();
            } catch (const std::exception& e) {
                Logger::e(
                    QStringLiteral("old guide entries not removed: ") + QString::fromUtf8(e.what()),
                    kCategory);
            }
            result.changes = std::move(c.changes);
            c.changes.clear();
        }
        _deliver([done, result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void EpgWriter::beginBulk() {
    _post([](Context& c) {
        if (!c.db || c.bulk) return;
        c.bulk = true;
        try {
            // About 32 MB of log between checkpoints instead of 4 MB: a run of many small
            // commits otherwise pays mostly for checkpoints.
            c.db->exec("PRAGMA wal_autocheckpoint=8192");
            // Each batch is a savepoint in its transaction; the pages a savepoint must be
            // able to restore (a few hundred KB) stay in memory instead of a temporary
            // file written twice as much as the database itself.
            c.db->exec("PRAGMA temp_store=MEMORY");
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("cannot raise the checkpoint threshold: ") +
                          QString::fromUtf8(e.what()),
                      kCategory);
        }
    });
}

void EpgWriter::endBulk(std::function<void()> done) {
    _post([this, done = std::move(done)](Context& c) {
        if (c.db && c.bulk) {
            c.bulk = false;
            try {
                c.db->exec("PRAGMA wal_autocheckpoint=1000");
                c.db->exec("PRAGMA temp_store=DEFAULT");
                c.db->exec("PRAGMA wal_checkpoint(PASSIVE)");
            } catch (const SQLite::Exception& e) {
                Logger::e(QStringLiteral("cannot checkpoint after the guide run: ") +
                              QString::fromUtf8(e.what()),
                          kCategory);
            }
            // The converted batches and statement buffers of a run are freed by now, but
            // the allocator keeps most of that memory mapped until asked.
            malloc_trim(0);
        }
        if (done) _deliver(done);
    });
}

void EpgWriter::checkpoint() {
    if (_checkpointQueued.exchange(true)) return;
    _post([this](Context& c) {
        _checkpointQueued = false;
        if (!c.db) return;
        try {
            c.db->exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("cannot checkpoint the log: ") + QString::fromUtf8(e.what()),
                      kCategory);
        }
    });
}

void EpgWriter::waitIdle() {
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> f = reached->get_future();
    _post([reached](Context&) { reached->set_value(); });
    f.wait();
}

bool EpgWriter::isCached(const QString& chIndex) {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> f = answer->get_future();
    _post([answer, chIndex](Context& c) {
        answer->set_value(c.store && c.store->isCached(chIndex));
    });
    return f.get();
}

}  // namespace korvane::store
