/*
 * Puts a search screen model on a test database, a simulated chat service on loopback and a
 * provider container, so tests can drive it and check what was sent, found and logged. SetUp
 * starts the simulator, writes a configuration from its settings and creates the container; a test
 * then fills the store and opens a model. Changes made through the configuration or chat rules
 * apply to the running process, so a test can switch behaviour midway. Requests run
 * asynchronously, so results are read only after waiting for the model to become idle.
 */
#pragma once

// The search screen model over a real database (the local search's fixture) and the
// simulated vendor services on loopback: the chat service answers the assistant.

#include "../store/search/search_fixture.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "search/search_providers.h"
#include "search/search_screen_model.h"
#include "store/channels/channel_helper.h"
#include "store/db/sql_condition.h"
#include "store/recordings/content_helper.h"
#include "store/search/local_search.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"
#include "vendor/vendor_http.h"
#include "vendor_sim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

using namespace korvane::search;
using namespace korvane::test::search_fixture;

class SearchModelTest : public StoreTest {
  protected:
    // The simulator must exist before configure(), which reads its settings. If it fails to start,
    // the assertion leaves SetUp early with scope and writer still null; googletest then skips the
    // test body but still runs TearDown, where resetting null pointers does nothing.
    void SetUp() override {
        StoreTest::SetUp();
        // The rows' likes read the user id from the preferences.
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr,
                                        freshDir(QStringLiteral("prefs")) + "/preferences.ini");
        logDir = freshDir(QStringLiteral("log"));
        Logger::resetForTests();
        Logger::initAt(logDir);
        sim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        ASSERT_TRUE(sim->start(QStringLiteral("127.0.0.1"), 0, 0, &error)) << error.toStdString();
        configure();
        scope = std::make_unique<ProviderScope>();
        // The guide store's clock stands one day before kNow, while the models opened below run at
        // kNow by default.
        writer = std::make_unique<store::EpgGuideStore>(db(), [] { return kNow.addDays(-1); });
    }
    void TearDown() override {
        // Models go first because each was built on a reference to *scope; the writer must go
        // before the base class tears down the database it was given.
        models.clear();
        scope.reset();
        writer.reset();
        sim.reset();
        Logger::flush();
        Logger::resetForTests();
        AppPreferences::instance().resetForTests();
        StoreTest::TearDown();
    }

    // The configuration file: the simulator's settings with `overrides` on top (an empty
    // value leaves a setting out).
    void configure(const QJsonObject& overrides = {}) {
        const QString path = freshDir(QStringLiteral("config")) + QStringLiteral("/config.ini");
        {
            // The inner block matters: QSettings writes its pending values when destroyed, so the
            // file is complete before reload() reads it.
            QSettings ini(path, QSettings::IniFormat);
            QJsonObject all = sim->settings();
            // Inserted before the overrides, so a test can replace it. A reply delayed by 4000 ms
            // runs past these 1500 ms and counts as a failure.
            all.insert(QStringLiteral("vendor/chat_timeout_ms"), QStringLiteral("1500"));
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                all.insert(it.key(), it.value());
            // toString() on a JSON number or boolean is empty, so such an override would be
            // dropped too; pass each value as a string.
            for (auto it = all.begin(); it != all.end(); ++it)
                if (!it.value().toString().isEmpty()) ini.setValue(it.key(), it.value().toString());
        }
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        vendor::resetHttpForTests();
    }

    // The guide, the recordings and the channels of `channels` services, the index read,
    // and the channel lists in their providers.
    void fill(int channels = 6, bool recordings = true) {
        saveGuide(*writer, channels);
        if (recordings) saveRecordings();
        saveChannels(channels);
        setLists(channelMaps(channels));
        // Built last so that the index sees the rows saved above; a test that saves more
        // afterwards has to build it again.
        index().buildNow();
    }
    void setLists(const std::array<QList<QVariantMap>, 3>& lists) {
        scope->read(channelListProvider).set(lists[0]);
        scope->read(channelListProviderBS).set(lists[1]);
        scope->read(channelListProviderCS).set(lists[2]);
    }
    store::LocalSearchIndex& index() { return *store::DatabaseService::instance().searchIndex(); }

    // Each call adds a model and keeps the earlier ones alive until TearDown or models.clear().
    // The vector holds pointers, so references returned earlier stay valid as it grows. Passing
    // nullopt for now leaves the model's default clock.
    SearchScreenModel& open(bool connected = true, bool tv = false,
                            std::optional<QDateTime> now = kNow) {
        SearchScreenModel::Options o;
        o.tunerUrl = connected ? QStringLiteral("http://127.0.0.1:8000") : QString();
        o.isConnected = connected;
        o.tvEdition = tv;
        if (now) o.now = [t = *now] { return t; };
        o.refreshExternalInformation = [] { return makeReadyFuture(); };
        models.push_back(std::make_unique<SearchScreenModel>(*scope, o));
        models.back()->start();
        models.back()->setPagerAttached(true);
        return *models.back();
    }
    void settle(SearchScreenModel& m) {
        // A timeout is a fatal failure but returns only from this helper; the calling test carries
        // on.
        ASSERT_TRUE(waitUntil([&] { return m.idle(); }, std::chrono::seconds(15)));
    }
    void search(SearchScreenModel& m, const QString& keyword, bool alternatives = false) {
        (void)m.searchItemsByKeyword(keyword, std::nullopt, alternatives);
        settle(m);
    }

    // The chat requests the simulator received whose system prompt holds `marker`.
    [[nodiscard]] int chatRequests(const QString& marker) const {
        // The count covers everything the simulator has recorded, not just the last step, so
        // expected numbers accumulate: two tries for each of three keywords read 2, 4, 6. A body
        // lacking any of these levels yields an empty text and adds 0.
        int n = 0;
        for (const auto& v : sim->chat().requests()) {
            const QJsonArray messages =
                v.toObject().value("body").toObject().value("messages").toArray();
            const QString system = messages.at(0)
                                       .toObject()
                                       .value("content")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("text")
                                       .toString();
            n += system.contains(marker);
        }
        return n;
    }
    // Replaces the whole rule list, and leaving out delayMs sets the delay back to 0.
    void chatRules(const QList<vendorsim::ChatRule>& rules, int delayMs = 0) {
        sim->scenario().chat.rules = rules;
        sim->scenario().chat.delayMs = delayMs;
    }
    static vendorsim::ChatRule answer(const QString& marker, const QString& content,
                                      const QString& user = {}) {
        vendorsim::ChatRule r;
        r.systemMarker = marker;
        r.userContains = user;
        r.content = content;
        return r;
    }

    [[nodiscard]] QString appLog() const {
        // Flushed first so that lines still buffered are in the file. An unreadable log gives an
        // empty string, so a test that expects a text to be absent should also check that the log
        // isn't empty.
        Logger::flush();
        QFile f(logDir + QStringLiteral("/app.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }

    // The ids overloads keep list order, so comparing two results checks their order as well as
    // their content.
    static std::vector<qint64> ids(const GuideHitList& list) {
        std::vector<qint64> out;
        for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i).id);
        return out;
    }
    static std::vector<qint64> ids(const std::vector<store::Channel>& list) {
        std::vector<qint64> out;
        for (const auto& c : list) out.push_back(c.id);
        return out;
    }
    static std::vector<qint64> ids(const std::vector<ContentHit>& list) {
        return store::search_index::idsOf(list);
    }

    QString logDir;
    std::unique_ptr<vendorsim::VendorSim> sim;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<store::EpgGuideStore> writer;
    // Declared last, hence destroyed first, ahead of the scope the models refer to.
    std::vector<std::unique_ptr<SearchScreenModel>> models;
};

}  // namespace korvane::test
