// The detail page as a person uses it, on the offscreen platform, against the simulated tuner
// and the simulated web services over loopback: the arrangements by width and edition, the
// thumbnails, the description toggle, the title's copy and search, the actions (live, record
// and stop, reserve, edit, delete) through the app's own dialogs, the likes with the consent
// and the points missions, and the page closing when the tuner connection goes. Screenshots
// of each state go to the test output.

#include "../ui/paint_recorder.h"
#include "../ui/ui_test_util.h"
#include "../vendor/cloud_fixture.h"
#include "app/base64_image.h"
#include "app/navigation/navigator.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/resource_converter.h"
#include "detail/item_detail_opener_impl.h"
#include "detail/item_detail_view.h"
#include "guide/guide_openers.h"
#include "reservations/record_state.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_view.h"
#include "shell/dazovare_ui.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_list_loader.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "ui/url_opener.h"
#include "vendor/program_likes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>

using namespace korvane;
using namespace korvane::detail;
using namespace dovur::v1;
using namespace std::chrono_literals;
using test::EditionScope;

namespace {

// Answers each launch with success and keeps the address, so a test can compare the exact URL and
// no browser opens. It is a member of the fixture, which is why TearDown takes it out of the UI
// before the fixture goes.
class CapturingLauncher final : public ui::UrlLauncher {
  public:
    QList<QUrl> urls;
    bool launch(const QUrl& url) override {
        urls << url;
        return true;
    }
};

// Gives each test its own database directory, a running tuner simulator, a provider scope wired to
// it and, once asked for, a window. A test usually takes its item from channels() or recording(),
// shows it with open(), presses buttons with pressAction() and the dialog helpers, then reads the
// outcome from played, launcher, closed or the simulators.
class DetailPageTest : public test::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        // The database service is one instance for the whole process, so it is closed before it is
        // pointed at this test's directory. TearDown closes it again for the next test.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("detail-db"));
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        // The simulator listens on ephemeral ports, so its ports can only be read after start()
        // has succeeded. They go into the scope before anything there asks for a client.
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        installDazovareUi(*scope);
        // The connection state and the device list are set by hand, so no discovery runs and the
        // page finds a tuner already connected. The loopback address and port 8000 below are the
        // ones tunerUrl() spells out; keep the two in step.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(connectedDevicesProvider)
            .set({{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                   QHostAddress::LocalHost,
                   QStringLiteral("KRV-100_VK3200A0012345"),
                   {},
                   8000}});
        // Consent to send usage data starts as given. Only the likes test turns it off, to bring
        // up the consent dialog.
        scope->read(activityLogProvider).set(true);
        // An empty clock is handed over here, so that one set by an earlier test doesn't carry
        // into this one.
        reservations::setReserveDialogClockForTests({});
        ui::setUrlLauncher(&launcher);
        // Without page transitions a push or pop is complete after a settle, and the tests can
        // look at currentPage() straight away.
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // The order of this teardown matters: the window goes first because its pages work on the
        // scope, then the scope, then the pooled gRPC clients, and the tuner they talk to goes
        // last.
        ui::setUrlLauncher(nullptr);
        nav.reset();
        // Widgets released with deleteLater() are destroyed only when their deferred delete event
        // is delivered. Sending these events now destroys them while the scope still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope->dispose();
        scope.reset();
        // The shutdown runs on its own, so it gets up to five seconds to finish before the server
        // stops. The result is ignored: a slow shutdown doesn't fail the test.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
        CloudFixture::TearDown();
    }

    QString tunerUrl() const { return QStringLiteral("http://127.0.0.1:8000"); }
    StateReaderPtr reader() { return std::make_shared<ProviderStateReader>(*scope); }

    // The navigator the page is pushed on, over a plain first page.
    void window(int w, int h = 900) {
        registerThemeFonts();
        // The navigator is made once per test; later calls only resize it and leave the open pages
        // alone. The backdrop pushed here is the route that remains when a detail page has closed.
        if (!nav) {
            nav = std::make_unique<Navigator>();
            nav->setAttribute(Qt::WA_DontShowOnScreen, false);
            nav->push(new test::Backdrop);
            nav->show();
        }
        nav->resize(w, h);
        test::settle();
    }
    // Opens the page through the scope's opener and rebuilds it at once for the given size. The
    // future kept in `closed` belongs to the page opened last, as each call replaces it. When the
    // current page is not a detail page the expectation fails and null is returned.
    ItemDetailView* open(ItemDetailRequest request, int w = 1280, int h = 900) {
        window(w, h);
        // Has to come before the read in the next line, so that the opener made for this scope is
        // the one with the recording player callback.
        DetailEnv();
        auto& opener = scope->read(reservations::itemDetailOpenerProvider);
        closed = opener.openItemDetail(nav->currentPage(), request);
        test::settle();
        auto* page = qobject_cast<ItemDetailView*>(nav->currentPage());
        EXPECT_NE(page, nullptr);
        if (page) page->rebuildNow();
        test::settle();
        return page;
    }
    // The opener of the scope, with the player request recorded here.
    void DetailEnv() {
        // Repeated calls change nothing once the scope has the opener. Tests that need the opener
        // before open() can therefore call this themselves.
        if (scope->exists(reservations::itemDetailOpenerProvider)) return;
        scope->overrideWith<reservations::ItemDetailOpener>(
            reservations::itemDetailOpenerProvider, [this](ProviderScope& s) {
                DetailPageEnv env;
                // The player is never opened: its request is appended to `played`, and the detail
                // page stays current. That lets a test press several play actions one after
                // another on the same page.
                env.openVideoPlayer = [this](const OpenPlayerRequest& r) { played << r; };
                env.searchSiteBase = QStringLiteral("https://search.example");
                return std::make_unique<DetailPageOpener>(s, env);
            });
    }

    QList<QVariantMap> channels(WaveSource wave) {
        // The list is fetched from the simulator and then also written to the scope's provider for
        // this wave, where code under test looks it up. A failed or unfinished fetch gives an
        // empty list, so callers either assert on it or use value(0), which yields an empty map.
        auto f = store::fetchChannelList(tunerUrl(), reader(), wave, UiContext(), false, false);
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }, 10s));
        const QList<QVariantMap> list = f.hasValue() ? f.value() : QList<QVariantMap>();
        scope->read(getChannelListProvider(wave)).set(list);
        return list;
    }
    QVariantMap recording(int index) {
        // The scenario is held in a local because recordings(index) refers into it and must stay
        // valid during the conversion. The index follows the scenario's order, and the last entry
        // is the recording still in progress.
        const sim::SimScenario sc = tuner.scenario();
        return store::contentMapFromItem(sc.recordings(index), tunerUrl());
    }

    template <class T = QWidget>
    T* find(QWidget* root, const QString& name) {
        // A null root gives null, as does an unknown name, so a check on the result fails instead
        // of crashing. The search covers all descendants and is by object name.
        return root ? root->findChild<T*>(name) : nullptr;
    }
    QStringList labels(QWidget* root, const QString& name) {
        QStringList out;
        // isVisibleTo(root) asks whether the label would show if the root did. Labels inside a
        // collapsed part are left out, whether or not the window itself is on screen.
        for (auto* l : root->findChildren<QLabel*>(name))
            if (l->isVisibleTo(root)) out << l->text();
        return out;
    }
    QList<DetailAction> actions(ItemDetailView* page) {
        QList<DetailAction> out;
        // Keeps the order of the buttons. The tests compare the whole list, so an extra, missing
        // or moved button fails them.
        for (const auto& b : page->actionButtons()) out << b.action;
        return out;
    }
    void pressAction(ItemDetailView* page, DetailAction a) {
        // The object name carries the enum's number, so the button is found without relying on its
        // text or place. A press of an action the page doesn't offer fails here.
        auto* b = find<QAbstractButton>(page, QStringLiteral("actionButton_%1").arg(int(a)));
        ASSERT_NE(b, nullptr) << "no button " << int(a);
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    ui::DialogOverlay* waitDialog() {
        ui::DialogOverlay* d = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                // A dialog that was just confirmed can still be on top while it closes. Skipping
                // it means the caller gets the next dialog and not the one it has already
                // answered. After the time limit the last one seen is returned, which may be null.
                d = ui::topDialog(nav.get());
                return d && d->isVisible() && !d->isClosing();
            },
            10s));
        return d;
    }
    void pressDialog(const char* name = "dialogOkButton") {
        // Presses a button on whichever dialog is open. Where one dialog follows another,
        // pressDialogWith() is the better choice, since it also waits for the expected text.
        auto* d = waitDialog();
        ASSERT_NE(d, nullptr);
        test::settle();
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // Presses a button of the dialog on top once it shows `text`.
    void pressDialogWith(const QString& text, const char* name = "dialogOkButton") {
        ui::DialogOverlay* d = nullptr;
        // The text may be any part of one of the dialog's text views. Polling on it gets past
        // earlier dialogs that are still up, so the click can't land on the wrong message.
        const bool seen = test::waitUntil(
            [&] {
                d = ui::topDialog(nav.get());
                if (!d || !d->isVisible() || d->isClosing()) return false;
                for (auto* t : d->findChildren<ui::TextView*>())
                    if (t->text().contains(text)) return true;
                return false;
            },
            10s);
        ASSERT_TRUE(seen) << "no dialog " << text.toStdString();
        test::settle();
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    void shot(const QString& name) { test::saveShot(nav.get(), QStringLiteral("detail_") + name); }

    sim::TunerSim tuner;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<Navigator> nav;
    CapturingLauncher launcher;
    // Collects the player requests of all pages opened in one test. It is not cleared between
    // pages, so later size checks count the earlier requests too.
    QList<OpenPlayerRequest> played;
    // Finishes when the page from the latest open() closes, which is how the tests tell a closed
    // page from one that stayed.
    Future<void> closed;
};

// A channel programme of the simulated tuner's first terrestrial channel.
QVariantMap onAir(QVariantMap ch) {
    // The times are set around the present, so the programme is on air whatever the simulator's
    // guide says. Opened at 12:00 it runs from 11:50 to 12:30, which leaves ample time for a slow
    // test.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ch.insert("start_time", now.addSecs(-600));
    ch.insert("end_time", now.addSecs(1800));
    return ch;
}

}  // namespace

TEST_F(DetailPageTest, OnAirProgrammeWideNarrowAndTvWithLivePlay) {
    const QList<QVariantMap> tr = channels(WaveSource::TR);
    ASSERT_FALSE(tr.isEmpty());
    ItemDetailRequest r;
    r.item = onAir(tr.first());
    {
        // The edition holds for the enclosing block. It is set before the page is built and
        // outlives the pop, so the page is built, rebuilt and closed under one edition.
        EditionScope e(EditionScope::desktop());
        // 1008 is the smallest width tested as wide; one pixel less, further down, must give the
        // narrow arrangement. The two checks pin the limit from both sides.
        auto* page = open(r, 1008 + 0);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isWideLayout());
        EXPECT_NE(find(page, "titleInfosWide"), nullptr);
        EXPECT_NE(find(page, "detailThumbnail"), nullptr);
        EXPECT_EQ(actions(page),
                  (QList<DetailAction>{DetailAction::livePlay, DetailAction::startRecording}));
        EXPECT_EQ(find(page, "detailThumbnail")->property("source").toString(), "logo");
        shot("onair_wide");
        // The same page object is kept across the resize and only its contents are rebuilt. Child
        // widgets are looked up again afterwards, since pointers taken before a rebuild may no
        // longer be valid.
        nav->resize(1007, 900);
        test::settle();
        page->rebuildNow();
        EXPECT_FALSE(page->isWideLayout());
        EXPECT_NE(find(page, "titleInfosNarrow"), nullptr);
        shot("onair_narrow");

        // Live play: the live playlist of the channel's address, its wave and key.
        pressAction(page, DetailAction::livePlay);
        ASSERT_EQ(played.size(), 1);
        EXPECT_TRUE(played[0].isLive);
        EXPECT_TRUE(played[0].streamingUrl.endsWith("/static/default_live/master.m3u8"));
        EXPECT_TRUE(played[0].streamingUrl.startsWith("http://127.0.0.1:"));
        EXPECT_EQ(played[0].waveSource, WaveSource::TR);
        EXPECT_EQ(played[0].liveId, tr.first().value("key").toString());
        // The request carries an address for each channel of the list, not just the chosen one.
        EXPECT_EQ(played[0].urlList.size(), tr.size());
        nav->pop();
        test::settle();
    }
    {
        // A foreign address never reaches the player; a logo that is not an image shows the
        // default picture.
        EditionScope e(EditionScope::desktop());
        ItemDetailRequest foreign = r;
        // Only the copy is altered; `r` keeps its valid address and logo for the TV blocks that
        // follow.
        foreign.item.insert("target_uri", "file:///etc/passwd");
        foreign.item.insert("logo_image_base64", "!!not base64!!");
        auto* page = open(foreign, 1280);
        auto* image = find<Base64Image>(page, "detailThumbnailImage");
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->showsFallback());
        pressAction(page, DetailAction::livePlay);
        // The one request counted here is the valid one from the block above. The press with the
        // file address added none, and a toast tells the user instead.
        EXPECT_EQ(played.size(), 1);
        EXPECT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
        nav->pop();
        test::settle();
    }
    {
        EditionScope e(EditionScope::tv());
        auto* page = open(r, 1920, 1080);
        EXPECT_NE(find(page, "titleInfoOnAtv"), nullptr);
        EXPECT_NE(find(page, "detailThumbnail"), nullptr);
        shot("onair_tv");
        nav->pop();
        test::settle();
    }
    // The TV's like button keeps the page's proportions: its size, icon and count follow
    // the size ratio, at two window widths.
    for (const int width : {1920, 1280}) {
        SCOPED_TRACE(width);
        EditionScope e(EditionScope::tv());
        // The height follows from a 16:9 window: 1920 gives 1080 and 1280 gives 720.
        auto* page = open(r, width, width * 9 / 16);
        const double ratio = ui::sizeRatio(page);
        auto* like = find<LikeButton>(page, "likeButton");
        ASSERT_NE(like, nullptr);
        // The base measures are scaled and then rounded one by one. With a ratio of 0.5 the button
        // would be 82 by 36 and its count drawn at 12 pixels. The ratio is read from the page, so
        // the check holds for whatever ratio a window size gives.
        EXPECT_EQ(like->size(), QSize(qRound(164 * ratio), qRound(72 * ratio)));
        // The recorder returns the texts the button draws when painted. The count must be the only
        // one, and its font size is taken from that drawing and not from a widget property.
        const QList<test::DrawnText> drawn = test::PaintRecorder::texts(like);
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(drawn.front().font.pixelSize(), qRound(24 * ratio));
        shot(QStringLiteral("onair_tv_%1").arg(width));
        nav->pop();
        test::settle();
    }
}

TEST_F(DetailPageTest, EndedProgrammeHasNoThumbnailAndAnEmptyAreaWhenNarrow) {
    EditionScope e(EditionScope::desktop());
    QVariantMap ch = channels(WaveSource::TR).value(0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The programme ran from two hours ago to one hour ago, so it is past by a clear margin and
    // live play is not offered.
    ch.insert("start_time", now.addSecs(-7200));
    ch.insert("end_time", now.addSecs(-3600));
    ItemDetailRequest r;
    r.item = ch;
    auto* page = open(r, 1008);
    EXPECT_TRUE(page->isWideLayout());
    EXPECT_EQ(find(page, "detailThumbnail"), nullptr);
    EXPECT_EQ(find(page, "detailThumbnailEmpty"), nullptr);
    EXPECT_EQ(actions(page), QList<DetailAction>{DetailAction::reserve});
    nav->resize(1007, 900);
    test::settle();
    page->rebuildNow();
    // When wide, a page without a thumbnail leaves the widget out altogether. When narrow, an
    // empty area of fixed size stands in its place.
    auto* empty = find(page, "detailThumbnailEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size(), QSize(433, 247));
    shot("ended_narrow");
}

TEST_F(DetailPageTest, DescriptionToggleCopyAndSearch) {
    EditionScope e(EditionScope::desktop());
    QVariantMap ch = onAir(channels(WaveSource::TR).value(0));
    // The title holds a space and an ampersand on purpose: both have to be escaped in the search
    // address, or the query would end at the ampersand.
    ch.insert("title", QStringLiteral("ニュース 7&天気"));
    ch.insert("epg_base", QVariantMap{{"dc_description", "今日の出来事を伝えます"},
                                      {"arib_long_description",
                                       QStringList{"出演者", "山田太郎", "制作", "報道局"}}});
    ItemDetailRequest r;
    r.item = ch;
    auto* page = open(r, 1280);
    auto* toggle = find<QPushButton>(page, "descriptionToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "もっと見る");
    EXPECT_TRUE(labels(page, "longDescriptionLine").isEmpty());
    QTest::mouseClick(toggle, Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(page->descriptionExpanded());
    // The press rebuilds the description, so the toggle is looked up again before its text is
    // read. The old pointer may belong to a button that is gone.
    toggle = find<QPushButton>(page, "descriptionToggle");
    EXPECT_EQ(toggle->text(), "閉じる");
    // For a channel programme each entry of the long description becomes its own line, in the
    // stored order. Ranking entries are paired instead, as their test shows.
    EXPECT_EQ(labels(page, "longDescriptionLine"),
              (QStringList{"出演者", "山田太郎", "制作", "報道局"}));
    shot("description_open");
    QTest::mouseClick(toggle, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(find<QPushButton>(page, "descriptionToggle")->text(), "もっと見る");
    EXPECT_TRUE(labels(page, "longDescriptionLine").isEmpty());

    // The title: nothing selected, no menu entries; a selection can be copied and searched.
    QPlainTextEdit* title = page->titleView();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(page->titleMenuEntries().isEmpty());
    // textCursor() returns a copy, so the selection takes effect only when the cursor is set back
    // on the editor. The two menu entries exist only while text is selected.
    QTextCursor c = title->textCursor();
    c.select(QTextCursor::Document);
    title->setTextCursor(c);
    EXPECT_EQ(page->titleMenuEntries(), (QStringList{"検索する", "コピーする"}));
    page->runTitleMenuEntry("コピーする");
    EXPECT_EQ(QApplication::clipboard()->text(), "ニュース 7&天気");
    EXPECT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
    page->runTitleMenuEntry("検索する");
    ASSERT_EQ(launcher.urls.size(), 1);
    // The encoded form is compared because a readable form could hide a missing escape. The space
    // must arrive as %20, the ampersand as %26 and the Japanese characters as the percent codes of
    // their UTF-8 bytes.
    EXPECT_EQ(launcher.urls[0].toEncoded(),
              "https://search.example/search?ie=UTF-8&q=%E3%83%8B%E3%83%A5%E3%83%BC%E3%82%B9%207%26"
              "%E5%A4%A9%E6%B0%97");
    shot("title_copied");

    // A long description without a short one shows no description block.
    nav->pop();
    test::settle();
    // Replaces the whole guide entry, so the short description from before is gone. The long one
    // alone must not bring up the block.
    ch.insert("epg_base", QVariantMap{{"arib_long_description", QStringList{"a", "b"}}});
    r.item = ch;
    page = open(r, 1280);
    EXPECT_EQ(find(page, "detailDescription"), nullptr);
}

TEST_F(DetailPageTest, RecordingWithFailureLinesAndProgress) {
    QVariantMap rec = recording(0);
    // value() returns a copy of the message stored in the variant. The changed copy has to be
    // inserted again, or the page would still see the old state.
    auto origin = rec.value("origin").value<VideoItemProp>();
    origin.set_krrecordedstate(0x800200C9);
    rec.insert("origin", QVariant::fromValue(origin));
    // 600 of 1200 is half way, so the thumbnail's progress must be 0.5. A position above zero is
    // also what this case uses to get the resume button beside play from start.
    rec.insert("resume_position", qint64(600));
    rec.insert("target_duration", qint64(1200));
    ItemDetailRequest r;
    r.itemType = ItemType::recProgram;
    r.item = rec;
    {
        EditionScope e(EditionScope::desktop());
        auto* page = open(r, 1280);
        EXPECT_EQ(actions(page),
                  (QList<DetailAction>{DetailAction::resumePlay, DetailAction::playFromStart,
                                       DetailAction::playHighlight}));
        EXPECT_NE(find(page, "recordedState"), nullptr);
        EXPECT_NE(find(page, "recParams"), nullptr);
        auto* thumb = find(page, "detailThumbnail");
        ASSERT_NE(thumb, nullptr);
        EXPECT_DOUBLE_EQ(thumb->property("progress").toDouble(), 0.5);
        EXPECT_NE(find<LikeButton>(page, "likeButton"), nullptr);
        shot("recording_wide");
        // Playing resumes through the player request with the recording's key.
        pressAction(page, DetailAction::resumePlay);
        ASSERT_EQ(played.size(), 1);
        EXPECT_FALSE(played[0].isLive);
        EXPECT_TRUE(played[0].isResumePlay);
        EXPECT_EQ(played[0].keyId, rec.value("key").toString());
        // The page is still current after the first press, so this adds a second request and the
        // first stays at index 0.
        pressAction(page, DetailAction::playHighlight);
        ASSERT_EQ(played.size(), 2);
        EXPECT_TRUE(played[1].isHighlightPlayback);
        nav->resize(800, 900);
        test::settle();
        page->rebuildNow();
        shot("recording_narrow");
        nav->pop();
        test::settle();
    }
    {
        EditionScope e(EditionScope::tv());
        auto* page = open(r, 1920, 1080);
        EXPECT_NE(find(page, "recordedState"), nullptr);
        shot("recording_tv");
    }
}

// A recording waiting for or in its cloud upload says so under its state, from the user's
// quota on the cloud account service; a full store is an error line.
TEST_F(DetailPageTest, TheCloudUploadLineFollowsTheCloudQuota) {
    EditionScope e(EditionScope::desktop());
    // This id has to be the key of the simulator's account changed in the loop, or the page would
    // ask for the quota of someone else.
    scope->read(dovCloudUserIdProvider).set(QStringLiteral("dov_sim_free"));
    const QString uploading = QStringLiteral(
        "クラウドへアップロード中です。番組の長さや通信状況によって完了まで時間がかかることがありま"
        "す。");
    const QString full = QStringLiteral(
        "クラウドストレージがいっぱいでアップロードできません。空き容量を増やしてください。");
    struct Case {
        std::uint32_t stateEx;
        qint64 used, total;
        bool error;
        QString text;
        const char* shot;
    };
    // The first case uses 12 GiB of 100 and so has room; the second uses all 100 and must turn to
    // the error line. The ll suffix is needed, as 12 shifted by 30 bits doesn't fit a 32-bit int.
    for (const Case& c : {Case{2, 12ll << 30, 100ll << 30, false, uploading, "upload_running"},
                          Case{4, 100ll << 30, 100ll << 30, true, full, "upload_full"}}) {
        // Taken by reference, so the simulator's own account is changed. This happens before the
        // page opens, so that its quota request already gets the new figures.
        auto& account = sim->scenario().cloudAccount.accounts["dov_sim_free"];
        account.quotaUsed = c.used;
        account.quotaTotal = c.total;
        QVariantMap rec = recording(0);
        auto origin = rec.value("origin").value<VideoItemProp>();
        origin.set_krrecordedstateex(c.stateEx);
        origin.set_krstoragenumber(3);  // a recording for the cloud store
        rec.insert("origin", QVariant::fromValue(origin));
        ItemDetailRequest r;
        r.itemType = ItemType::recProgram;
        r.item = rec;
        auto* page = open(r, 1280);
        ASSERT_NE(page, nullptr);
        reservations::RecordStateMessage* line = nullptr;
        // The line depends on the answer of the account service, so it may come after the first
        // build or replace another message. The poll looks at all state messages each time and
        // keeps the one whose text matches exactly.
        ASSERT_TRUE(test::waitUntil([&] {
            for (auto* m : page->findChildren<reservations::RecordStateMessage*>())
                if (m->message() == c.text) line = m;
            return line != nullptr;
        })) << c.shot;
        EXPECT_EQ(line->isError(), c.error) << c.shot;
        shot(c.shot);
        nav->pop();
        test::settle();
    }
}

TEST_F(DetailPageTest, RankingEntriesAndTheirLikes) {
    vendor::RankingInfo info;
    info.title = QStringLiteral("世界の車窓から");
    info.waveSource = WaveSource::BS;
    // The entry started ten minutes ago and ends 1800 seconds after its start, which puts it on
    // air for another twenty minutes.
    info.startEpoch = QDateTime::currentDateTimeUtc().addSecs(-600).toSecsSinceEpoch();
    info.endEpoch = info.startEpoch + 1800;
    info.count = 1234;
    info.epgInfo.mutable_stream()->set_krserviceid(211);
    info.epgInfo.mutable_stream()->set_krgenrecode(8);
    info.epgInfo.mutable_stream()->set_krpresenteventid(4101);
    info.epgInfo.mutable_epgbase()->set_dcdescription("車窓の旅");
    // An odd number of entries is used on purpose: it shows both a heading with its text and a
    // heading left without one.
    for (const char* s : {"出演", "石丸", "語り"})
        info.epgInfo.mutable_epgbase()->add_ariblongdescription(s);
    const QVariantMap map = info.toMap();
    ItemDetailRequest r;
    r.itemType = ItemType::liveRanking;
    r.item = map;
    r.rankingInfo = map;
    {
        EditionScope e(EditionScope::desktop());
        auto* page = open(r, 1280);
        EXPECT_NE(find(page, "genreThumbnail"), nullptr);
        EXPECT_EQ(find(page, "genreThumbnail")->property("assetPath").toString(),
                  "assets/images/genre_thumbnail/tmb_documentary.png");
        EXPECT_TRUE(page->actionButtons().isEmpty());
        // The entries are read in pairs of heading and text. The first two join into one line with
        // the heading in brackets, and the third has no partner, so it stands as a bracketed
        // heading alone.
        EXPECT_EQ(page->model().longDescription, (QStringList{"【出演】  石丸", "【語り】"}));
        ASSERT_NE(find<LikeButton>(page, "likeButton"), nullptr);
        // The likes arrive after the page is shown, so the button exists before the count is
        // known.
        EXPECT_TRUE(test::waitUntil([&] { return page->likes()->fetched; }, 10s));
        shot("ranking_wide");
        nav->resize(900, 900);
        test::settle();
        page->rebuildNow();
        shot("ranking_narrow");
        nav->pop();
        test::settle();
    }
    {
        EditionScope e(EditionScope::desktop());
        ItemDetailRequest played = r;
        played.itemType = ItemType::playedRanking;
        // The played ranking is tested without ranking data. Such an entry has neither a thumbnail
        // nor a like button, although the item map is the same as above.
        played.rankingInfo.reset();
        auto* page = open(played, 1280);
        EXPECT_EQ(find(page, "detailThumbnail"), nullptr);
        EXPECT_EQ(find(page, "likeButton"), nullptr);
        nav->pop();
        test::settle();
    }
    {
        EditionScope e(EditionScope::tv());
        auto* page = open(r, 1920, 1080);
        EXPECT_NE(find(page, "genreThumbnail"), nullptr);
        shot("ranking_tv");
    }
}

TEST_F(DetailPageTest, LikesAreInertUntilLoadedAskConsentAndClaimBothMissionsWhileRecording) {
    EditionScope e(EditionScope::desktop());
    // The newest recording of the simulated tuner is still being recorded.
    const sim::SimScenario sc = tuner.scenario();
    // The item in progress is the last of the scenario. The assertion guards the rest of the test,
    // since both missions are only expected for a recording that is still running.
    QVariantMap rec = recording(sc.recordings_size() - 1);
    ASSERT_TRUE(rec.value("origin").value<VideoItemProp>().krrecordingstate());
    // Set before the first page opens, so that its likes can only fail. That page shows a
    // different recording from the one used afterwards.
    fault("/likes/api/v1/ProgramsLikes/", 500, "{}");
    ItemDetailRequest r;
    r.itemType = ItemType::recProgram;
    r.item = recording(0);
    auto* page = open(r, 1280);
    auto* like = find<LikeButton>(page, "likeButton");
    ASSERT_NE(like, nullptr);
    // Likes that never load: 0 and no press.
    EXPECT_FALSE(like->isLoaded());
    EXPECT_EQ(like->count(), 0);
    EXPECT_FALSE(like->isEnabled());
    nav->pop();
    test::settle();
    sim->clearFaults();
    r.item = rec;

    // Consent off: the dialog, and nothing is sent.
    scope->read(activityLogProvider).set(false);
    page = open(r, 1280);
    // The button is enabled only once the likes are in. Waiting for the model and then rebuilding
    // makes sure the button looked up next shows the loaded state.
    ASSERT_TRUE(test::waitUntil([&] { return page->likes()->fetched; }, 10s));
    page->rebuildNow();
    like = find<LikeButton>(page, "likeButton");
    ASSERT_TRUE(like && like->isEnabled());
    // Counted after the load, so the load's own calls are included. The equal count after the
    // dialog then proves that the press sent nothing.
    const int before = callsTo("/likes/api/v1/ProgramsLikes/");
    QTest::mouseClick(like, Qt::LeftButton);
    auto* d = waitDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(test::waitUntil([&] {
        for (auto* t : d->findChildren<ui::TextView*>())
            if (t->text().contains("利用データを送信する")) return true;
        return false;
    }));
    shot("likes_consent");
    pressDialog();
    EXPECT_EQ(callsTo("/likes/api/v1/ProgramsLikes/"), before);
    EXPECT_FALSE(page->likes()->liked);

    // Consent on, signed in to the points programme: a like of a recording in progress asks
    // for both missions; the unlike for none.
    scope->read(activityLogProvider).set(true);
    signIn();
    like = find<LikeButton>(page, "likeButton");
    QTest::mouseClick(like, Qt::LeftButton);
    // The claims must come in this order, first the one for a programme being recorded and then
    // the general one.
    ASSERT_TRUE(test::waitUntil([&] { return sim->cloudApps().claims().size() == 2; }, 10s));
    EXPECT_EQ(sim->cloudApps().claims()[0].actionId, vendor::kMissionLikeProgramEngaged);
    EXPECT_EQ(sim->cloudApps().claims()[1].actionId, vendor::kMissionLikeProgram);
    EXPECT_TRUE(test::waitUntil([&] { return page->likes()->liked; }));
    // The button is looked up on each poll because a rebuild may replace it while the answer is on
    // its way. The count is only checked to be at least one.
    EXPECT_TRUE(test::waitUntil([&] {
        auto* b = find<LikeButton>(page, "likeButton");
        return b && b->isLiked() && b->count() >= 1;
    }));
    shot("likes_liked");
    like = find<LikeButton>(page, "likeButton");
    QTest::mouseClick(like, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !page->likes()->liked; }, 10s));
    // A claim that should not be sent would come a little after the unlike. The pause gives it
    // time to arrive, so the count of two below means something.
    test::spin(300ms);
    EXPECT_EQ(sim->cloudApps().claims().size(), 2);
}

TEST_F(DetailPageTest, SearchingClosesThePageAndConnectErrorLanDoesNot) {
    EditionScope e(EditionScope::desktop());
    ItemDetailRequest r;
    r.item = onAir(channels(WaveSource::TR).value(0));
    auto* page = open(r, 1280);
    // The guarded pointer turns null when the page is destroyed. After the close, `page` itself
    // must not be used any more.
    QPointer<ItemDetailView> guard(page);
    // A LAN error leaves the page up; only the change to searching, further down, closes it.
    // Testing them in this order needs a single page.
    scope->read(krConnectionStateProvider).set(KrConnectionState::connectErrorLan);
    test::settle();
    EXPECT_EQ(nav->currentPage(), page);
    scope->read(krConnectionStateProvider).set(KrConnectionState::searching);
    EXPECT_TRUE(test::waitUntil([&] { return closed.isFinished(); }));
    // Only the backdrop is left. The page object itself may live until its deferred delete is
    // delivered, which the next line forces.
    EXPECT_EQ(nav->routes().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

TEST_F(DetailPageTest, RecordingsThatLeaveTheListAreReported) {
    EditionScope e(EditionScope::desktop());
    const QList<QVariantMap> three{recording(0), recording(1), recording(2)};
    // The list has to be in place before the page opens, so that there is an earlier state to
    // compare the shorter one with.
    scope->read(contentListProvider).set(three);
    QList<qint64> gone;
    ItemDetailRequest r;
    r.itemType = ItemType::recProgram;
    r.item = three[1];
    r.onDeleteContents = [&](const QVariantMap& m) { gone << m.value("key").toLongLong(); };
    (void)open(r, 1280);
    // The open recording stays while the first and third go. The callback must name just those
    // two, in the order of the old list.
    scope->read(contentListProvider).set({three[1]});
    test::settle();
    EXPECT_EQ(gone, (QList<qint64>{three[0].value("key").toLongLong(),
                                   three[2].value("key").toLongLong()}));
}

TEST_F(DetailPageTest, ReserveEditAndDeleteThroughTheReservationDialog) {
    EditionScope e(EditionScope::desktop());
    // Starts without reservations, so the page can't match an existing one, and the zero at the
    // end can only come from deleting the one made here.
    tuner.mutateScenario([](sim::SimScenario& s) {
        s.clear_reservations();
        s.clear_errorreservations();
    });
    const QVariantMap ch = channels(WaveSource::TR).value(0);
    const qint64 sid = ch.value("service_id").toLongLong();
    const qint64 ts = ch.value("ts_id").toLongLong();
    // A programme of that channel two hours or more ahead, in the stored guide.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<VideoEPGInfo> future;
    const sim::SimScenario sc = tuner.scenario();
    for (const VideoEPGInfo& ev : sc.events()) {
        // A service is matched by both ids. The first event in scenario order that starts more
        // than two hours ahead is taken, which need not be the nearest.
        if (ev.stream().krserviceid() != sid || ev.stream().krtsid() != ts) continue;
        if (KorvaneConverter::toJstDateTime(ev.epgbase().scheduledstarttime()) >
            now.addSecs(7200)) {
            future = ev;
            break;
        }
    }
    ASSERT_TRUE(future);
    store::VideoEPGInfoEntity entity = store::convertToVideoEPGInfoEntity(*future);
    {
        // The store object is needed just for this write; the programme is in the database before
        // the opener is asked to convert it.
        store::EpgGuideStore guide(store::DatabaseService::instance().database(),
                                   [now] { return now.addDays(-1); });
        guide.saveEpgsIfChanged(store::channelIndex(ts, sid), {entity}, now.addDays(-1));
    }
    DetailEnv();
    auto info =
        scope->read(reservations::itemDetailOpenerProvider).convertToLiveProgramInfo(entity);
    ASSERT_TRUE(test::waitUntil([&] { return info.isFinished(); }));
    // No cloud account: the dialog offers the disks only.
    scope->read(dovCloudUserIdProvider).set(QString());
    ItemDetailRequest r;
    r.item = info.value();
    EXPECT_EQ(r.item.value("key").toString(), ch.value("key").toString());
    auto* page = open(r, 1280);
    EXPECT_EQ(actions(page), QList<DetailAction>{DetailAction::reserve});
    shot("future_unreserved");

    // Reserve: the dialog registers it, and the page turns to the edit button.
    pressAction(page, DetailAction::reserve);
    QWidget* dialog = nullptr;
    // The dialog fills in after it appears and marks itself with the `loaded` property. Its
    // register button is only looked up once that is true.
    const bool shown = test::waitUntil(
        [&] {
            dialog = nav->findChild<QWidget*>("reserveDialog");
            return dialog && dialog->property("loaded").toBool();
        },
        10s);
    if (!shown) {
        shot("reserve_missing");
        // On failure the texts of the dialog that did come up go into the message, so the log
        // shows what was in the way.
        QStringList texts;
        if (auto* top = ui::topDialog(nav.get()))
            for (auto* t : top->findChildren<ui::TextView*>()) texts << t->text();
        FAIL() << "no reservation dialog; shown: " << texts.join("|").toStdString();
    }
    auto* reg = dialog->findChild<QAbstractButton*>("reserveRegisterButton");
    ASSERT_NE(reg, nullptr);
    QTest::mouseClick(reg, Qt::LeftButton);
    pressDialogWith("予約を登録しました");
    // The open page follows the tuner's reservations: without being reopened it swaps the reserve
    // button for edit.
    ASSERT_TRUE(test::waitUntil(
        [&] { return actions(page) == QList<DetailAction>{DetailAction::editReservation}; }, 10s));
    ASSERT_TRUE(page->reservationItem());
    EXPECT_EQ(page->reservationItem()->eventid(), future->eventid());
    EXPECT_NE(find(page, "liveParams"), nullptr);
    EXPECT_TRUE(labels(page, "paramText").contains("繰り返し : 1回"));
    shot("future_reserved");
    nav->resize(900, 900);
    test::settle();
    page->rebuildNow();
    EXPECT_NE(find(page, "detailThumbnailEmpty"), nullptr);
    shot("future_reserved_narrow");
    {
        // The inner scope puts the TV edition over the desktop one for this block only. After it
        // the desktop edition applies again, and the resize and rebuild below bring the page back
        // to it.
        EditionScope tv(EditionScope::tv());
        nav->resize(1920, 1080);
        test::settle();
        page->rebuildNow();
        EXPECT_NE(find(page, "titleInfoOnAtv"), nullptr);
        shot("future_reserved_tv");
    }
    nav->resize(1280, 900);
    test::settle();
    page->rebuildNow();

    // Edit, and delete from the dialog: the reservation's id went, so the page closes.
    pressAction(page, DetailAction::editReservation);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The dialog from the reservation step may still be among the navigator's children.
            // Only one that is loaded, visible and has a delete button counts, and the return
            // expression stores it in `dialog` for the click below.
            for (auto* d : nav->findChildren<QWidget*>("reserveDialog"))
                if (d->property("loaded").toBool() && d->isVisible() &&
                    d->findChild<QAbstractButton*>("reserveDeleteButton"))
                    return (dialog = d), true;
            return false;
        },
        10s));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("reserveDeleteButton"), Qt::LeftButton);
    test::settle();
    pressDialogWith("予約を削除します、よろしいですか？");
    EXPECT_TRUE(test::waitUntil([&] { return closed.isFinished(); }, 10s));
    // The closed page alone would not show that the tuner took part, so its own list is checked as
    // well.
    EXPECT_EQ(tuner.scenario().reservations_size(), 0);
}

TEST_F(DetailPageTest, AFinishedReservationOffersOnlyDeleteAndCloses) {
    EditionScope e(EditionScope::desktop());
    const sim::SimScenario sc = tuner.scenario();
    // Only this copy is marked as done and failed. The tuner keeps its entry under the same id, so
    // the delete at the end has something to remove.
    X_ScheduledRecordingItem done = sc.reservations(0);
    done.set_state(DMS_X_SRS_STATE_DONE);
    done.set_failrecordstate(0x800200C9);
    const QVariantMap ch = channels(WaveSource::TR).value(0);
    DetailEnv();
    QVariantMap item =
        scope->read(reservations::itemDetailOpenerProvider).itemDetailInfoFromReservationInfo(done);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The item's times are moved into the past to fit the finished state: from two hours ago to
    // one hour ago.
    item.insert("start_time", now.addSecs(-7200));
    item.insert("end_time", now.addSecs(-3600));
    DetailEnv();
    ItemDetailRequest r;
    r.item = item;
    r.reservationItem = done;
    auto* page = open(r, 1280);
    EXPECT_EQ(actions(page), QList<DetailAction>{DetailAction::deleteReservation});
    EXPECT_EQ(find(page, "likeButton"), nullptr);
    EXPECT_NE(find(page, "reserveState"), nullptr);
    shot("finished_reservation");
    // Cancelling the confirmation leaves the page; confirming deletes and closes it.
    pressAction(page, DetailAction::deleteReservation);
    // Cancelling comes first, because confirming closes the page. The second press also shows that
    // the action still works after a cancel.
    pressDialog("dialogCancelButton");
    test::settle();
    EXPECT_FALSE(closed.isFinished());
    pressAction(page, DetailAction::deleteReservation);
    pressDialog();
    EXPECT_TRUE(test::waitUntil([&] { return closed.isFinished(); }, 10s));
    bool gone = true;
    const sim::SimScenario after = tuner.scenario();
    // Other reservations may remain, so the check goes by id and not by the size of the list. An
    // empty list counts as gone too.
    for (const auto& x : after.reservations()) gone = gone && x.id() != done.id();
    EXPECT_TRUE(gone);
}

TEST_F(DetailPageTest, RecordAndStopThroughTheRecordingActions) {
    EditionScope e(EditionScope::desktop());
    const QVariantMap ch = channels(WaveSource::TR).value(0);
    ItemDetailRequest r;
    r.item = onAir(ch);
    auto* page = open(r, 1280);
    ASSERT_EQ(actions(page),
              (QList<DetailAction>{DetailAction::livePlay, DetailAction::startRecording}));
    // The tuner's call log may already hold entries, so the test waits for the count to rise above
    // this one.
    const int before = static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size());
    pressAction(page, DetailAction::startRecording);
    pressDialog();  // "録画を開始します"
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size()) > before;
        },
        15s));
    // The start is told once the tuner answered; it is closed before the stop is asked.
    pressDialogWith(QStringLiteral("録画を開始しました"));
    shot("recording_started");

    // The recording of this channel in progress: the stop button, and its icons.
    X_ScheduledRecordingItem running;
    running.set_id(900);
    running.set_state(DMS_X_SRS_STATE_RUNNING);
    running.set_networkid(static_cast<std::uint32_t>(ch.value("network_id").toLongLong()));
    running.set_tsid(static_cast<std::uint32_t>(ch.value("ts_id").toLongLong()));
    running.set_serviceid(static_cast<std::uint32_t>(ch.value("service_id").toLongLong()));
    QVariantMap rec = recording(0);
    auto origin = rec.value("origin").value<VideoItemProp>();
    origin.set_krrecordingstate(true);
    rec.insert("origin", QVariant::fromValue(origin));
    rec.insert("network_id", ch.value("network_id"));
    rec.insert("ts_id", ch.value("ts_id"));
    rec.insert("service_id", ch.value("service_id"));
    // Both values are set without reopening the page, which must then change its record button to
    // stop. The wait covers the time until it has rebuilt.
    scope->read(contentListProvider).set({rec});
    scope->read(oneRecordItemProvider).set(running);
    ASSERT_TRUE(test::waitUntil([&] {
        return actions(page) ==
               QList<DetailAction>{DetailAction::livePlay, DetailAction::stopRecording};
    }));
    EXPECT_TRUE(page->recordingContent());
    shot("recording_in_progress");
    const int deletes = static_cast<int>(tuner.callsTo("FuncXSRDeleteRecordSchedule").size());
    pressAction(page, DetailAction::stopRecording);
    // The press waits for this very dialog to be up, not one still closing or opening.
    pressDialogWith(QStringLiteral("録画を停止します、よろしいですか？"));
    // Shows that the stop reached the tuner as a delete request; the tuner's answer is not looked
    // at here.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return static_cast<int>(tuner.callsTo("FuncXSRDeleteRecordSchedule").size()) > deletes;
        },
        10s));
}

namespace {
// The shell's screens as far as the guide's openers reach them: the one player request.
class PlayerScreens final : public ShellScreens {
  public:
    QList<OpenPlayerRequest> played;
    void openVideoPlayer(ProviderScope&, const OpenPlayerRequest& request) override {
        played << request;
    }
};
}  // namespace

TEST_F(DetailPageTest, TheGuidesOpenersReachTheDetailPageRecordNowAndThePlayer) {
    EditionScope e(EditionScope::desktop());
    PlayerScreens screens;
    // The scope gets the app's own wiring with these screens, so DetailEnv() is not used and
    // player requests land in `screens.played`, not in the fixture's list.
    configureScreensScope(*scope, screens);
    const auto openers = makeAppGuideOpeners(screens);
    const QVariantMap ch = channels(WaveSource::TR).value(0);
    // The channel's programme on air, as the guide stores it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const sim::SimScenario sc = tuner.scenario();
    std::optional<store::VideoEPGInfoEntity> onAirEntry;
    for (const VideoEPGInfo& ev : sc.events()) {
        if (ev.stream().krserviceid() != ch.value("service_id").toLongLong() ||
            ev.stream().krtsid() != ch.value("ts_id").toLongLong())
            continue;
        const auto entry = store::convertToVideoEPGInfoEntity(ev);
        // Here the programme must be on air by the simulator's own times, as the guide entry is
        // used unchanged. Both ends count as on air, and the first match is taken.
        if (entry.epgBase && entry.epgBase->scheduledStartTime <= now &&
            entry.epgBase->scheduledEndTime >= now) {
            onAirEntry = entry;
            break;
        }
    }
    ASSERT_TRUE(onAirEntry);
    auto converted = openers->convertToLiveProgramInfo(*scope, *onAirEntry);
    ASSERT_TRUE(test::waitUntil([&] { return converted.isFinished(); }));
    const QVariantMap item = converted.value();
    EXPECT_EQ(item.value("key").toString(), ch.value("key").toString());
    EXPECT_TRUE(item.value("origin").isValid());

    window(1280);
    // The opener only makes the page and the test pushes it, so `closed` has no part in this case.
    auto* page = qobject_cast<ItemDetailView*>(openers->itemDetailView(*scope, item));
    ASSERT_NE(page, nullptr);
    nav->push(page);
    test::settle();
    page->rebuildNow();
    EXPECT_EQ(actions(page),
              (QList<DetailAction>{DetailAction::livePlay, DetailAction::startRecording}));
    pressAction(page, DetailAction::livePlay);
    ASSERT_EQ(screens.played.size(), 1);
    EXPECT_TRUE(screens.played[0].streamingUrl.endsWith("/static/default_live/master.m3u8"));

    // Record now from the guide's card, over the kit's dialogs.
    const int before = static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size());
    // The returned future finishes after the last message has been dismissed, not when the tuner
    // answers. That is why the dialogs have to be worked through below.
    auto started = openers->startRecording(page, *scope, item, tunerUrl());
    pressDialog();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size()) > before;
        },
        15s));
    // What the recording actions say afterwards, until they are done.
    const bool done = test::waitUntil(
        [&] {
            // Each poll also presses OK on any dialog that is fully open, so the number and order
            // of the messages don't matter. Dialogs that are closing are left alone, to avoid a
            // second press.
            if (auto* d = ui::topDialog(nav.get()); d && d->isVisible() && !d->isClosing()) {
                if (auto* b = d->findChild<QAbstractButton*>("dialogOkButton"))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
            return started.isFinished();
        },
        15s);
    if (!done) shot("guide_record_now_stuck");
    ASSERT_TRUE(done);
    EXPECT_TRUE(started.value());
    EXPECT_GT(static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size()), before);
}

TEST_F(DetailPageTest, TheReservationCardsDetailsOpenThePageWithTheReservation) {
    EditionScope e(EditionScope::desktop());
    PlayerScreens screens;
    // The channel list is fetched next only for its effect on the scope: the reservation's item is
    // converted with the channels already known.
    configureScreensScope(*scope, screens);
    (void)channels(WaveSource::TR);
    const sim::SimScenario sc = tuner.scenario();
    const X_ScheduledRecordingItem reservation = sc.reservations(0);
    const QVariantMap item = scope->read(reservations::itemDetailOpenerProvider)
                                 .itemDetailInfoFromReservationInfo(reservation);
    EXPECT_EQ(item.value("title").toString(), QString::fromStdString(reservation.title()));
    window(1280);
    // This way of opening returns its own future, so the close is checked on that one and not on
    // the fixture's `closed`.
    auto closedPage =
        reservations::_callItemDetailView(*scope, item, nav->currentPage(), reservation);
    test::settle();
    auto* page = qobject_cast<ItemDetailView*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    page->rebuildNow();
    ASSERT_TRUE(page->reservationItem());
    EXPECT_EQ(page->reservationItem()->id(), reservation.id());
    // An untouched reservation of the scenario offers editing, whereas the finished one in the
    // earlier test offered only delete.
    EXPECT_EQ(actions(page), QList<DetailAction>{DetailAction::editReservation});
    nav->pop();
    EXPECT_TRUE(test::waitUntil([&] { return closedPage.isFinished(); }));
}
