// The guide inside the TV shell: its menu entry, arrow keys through the shell, the detail
// page over it and the Back rules.

#include "app/placeholder_page.h"
#include "guide/program_card.h"
#include "guide/program_guide_view.h"
#include "shell/shell_fixture.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/guide/epg_rows.h"

#include <SQLiteCpp/Statement.h>

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;

namespace {

// Runs the guide inside a real shell with the wide TV layout and checks what the keys do across
// the border between the two. SetUp fills a fresh store with two channels of hourly programmes,
// then openGuide() starts the shell with GuideScreens, which builds the guide, and DetailOpeners,
// which stands in for the detail page. The tests send keys through the shell and read the result
// from the guide, the right-hand navigator and the scope. Both tests need openGuide() to have
// returned a guide with a focused card before the first key is sent.
const AppEnv kTv{true, false};

// Stands in for the detail page. The placeholder's title is what the Back test waits for at the
// top of the navigator, so the two strings must stay equal.
class DetailOpeners final : public GuideOpeners {
  public:
    QWidget* itemDetailView(ProviderScope&, const QVariantMap& item) override {
        items.append(item);
        return new PlaceholderPage(QStringLiteral("番組詳細"));
    }
    QList<QVariantMap> items;
};

class GuideScreens final : public ShellScreens {
  public:
    // The openers are shared with the fixture, which reads what was recorded after the guide has
    // called them.
    explicit GuideScreens(std::shared_ptr<DetailOpeners> openers) : _openers(std::move(openers)) {}
    QWidget* programGuideView(ProviderScope& scope, FocusNode& wave, FocusNode& date) override {
        EPGLoaderOptions o;
        // No pause between load blocks, and an empty channel list that leaves both stored channels
        // in the grid.
        o.blockPauseMs = 0;
        o.viewChannels = [] { return QList<QVariantMap>(); };
        // The options are set only while the terrestrial group provider does not exist yet; a
        // guide built later in the same scope leaves them as they are.
        if (!scope.exists(epgGroupProvider, channelTypeKey(ChannelType::tr)))
            scope.read(guideLoaderOptionsProvider).set(o);
        return new ProgramGuideView(scope, _openers, &wave, &date);
    }

  private:
    std::shared_ptr<DetailOpeners> _openers;
};

class GuideShellTest : public ShellFixture {
  protected:
    void SetUp() override {
        // The database service is one instance for the whole process, so what an earlier test left
        // open is closed before a new directory is used.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("store"));
        auto& db = store::DatabaseService::instance().database();
        // The programmes follow the real clock: opened at 20:40, the first one runs from 20:00 to
        // 21:00 and is on air, and the sixth ends at 02:00.
        const QDateTime hour = japanHourStart(QDateTime::currentDateTimeUtc());
        // Counts on across both channels: service 1024 gets events 1 to 6 and service 1032 gets 7
        // to 12. The tests rely on 1 being the first cell and 2 the one below it.
        int event = 1;
        for (qint64 service : {1024, 1032}) {
            store::Channel c;
            c.channel_id = QString::number(service / 8);
            c.network_id = 32736;
            c.service_id = service;
            c.ts_id = 32736;
            c.key = QStringLiteral("ch-%1").arg(service);
            c.channel_name = QStringLiteral("テスト%1").arg(service);
            store::ChannelCollection(db).put(c);
            for (int i = 0; i < 6; ++i) {
                store::VideoEPGInfoEntity e;
                e.eventId = event++;
                e.title = QStringLiteral("番組%1").arg(e.eventId);
                e.waveType = 1;
                e.scheduledStartTimeCache = hour.addSecs(i * 3600);
                e.scheduledEndTimeCache = hour.addSecs((i + 1) * 3600);
                store::VideoKRStreamPropEntity s;
                s.krNetworkId = 32736;
                s.krServiceId = service;
                s.krTsId = 32736;
                e.stream = s;
                store::VideoEPGBasePropEntity d;
                d.scheduledStartTime = e.scheduledStartTimeCache;
                d.scheduledEndTime = e.scheduledEndTimeCache;
                SQLite::Statement qd(db, store::epg_rows::insertDetail());
                store::epg_rows::bindDetail(qd, d);
                qd.exec();
                // Read straight after the detail row is inserted: the event insert below would
                // replace the last row id, and the event has to point at its detail row.
                const qint64 detail = db.getLastInsertRowid();
                SQLite::Statement qe(db, store::epg_rows::insertEvent());
                store::epg_rows::bindEvent(qe, e, detail);
                qe.exec();
            }
        }
    }
    void TearDown() override {
        // The shell fixture is taken down before the store closes beneath it.
        ShellFixture::TearDown();
        store::DatabaseService::instance().closeForTests();
    }
    // Returns null when the tile led to some other page. The result of the focus wait is not
    // passed on, so callers check focusedCard() themselves.
    ProgramGuideView* openGuide() {
        openers = std::make_shared<DetailOpeners>();
        start(kTv, QSize(1920, 1080), std::make_unique<GuideScreens>(openers));
        setState(KrConnectionState::connectLan);
        click(shell()->menuTile(TvRootView::kGuideIndex));
        auto* guide = qobject_cast<ProgramGuideView*>(rightNav()->currentPage());
        if (guide == nullptr) return nullptr;
        waitUntil(
            [&] { return guide->focusedCard() != nullptr && guide->focusedCard()->hasFocus(); });
        settle();
        return guide;
    }
    std::shared_ptr<DetailOpeners> openers;
};

}  // namespace

TEST_F(GuideShellTest, MenuEntryOpensTheGuideAndArrowsStayInTheGrid) {
    ProgramGuideView* guide = openGuide();
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(guide->focusedCard(), nullptr);
    EXPECT_EQ(guide->focusedCard()->inputs().program.eventId, 1);
    EXPECT_TRUE(shell()->toEpgGuide());
    key(Qt::Key_Down);
    EXPECT_EQ(guide->focusedCard()->inputs().program.eventId, 2);
    // Right keeps to the grid and moves to the second channel; the service id tells the columns
    // apart.
    key(Qt::Key_Right);
    ASSERT_NE(guide->focusedCard(), nullptr);
    EXPECT_EQ(guide->focusedCard()->inputs().program.stream->krServiceId, 1032);
    // Left from the first column leaves the grid for the guide's own buttons.
    key(Qt::Key_Left);
    ASSERT_EQ(guide->focusedCard()->inputs().program.stream->krServiceId, 1024);
    key(Qt::Key_Left);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    // Three landing places count as having left the grid: the wave button, the date button, or a
    // widget of the shell outside the right-hand navigator.
    EXPECT_TRUE(f == guide->waveButton() || f == guide->dateButton() ||
                (shell()->isAncestorOf(f) && !rightNav()->isAncestorOf(f)))
        << f->objectName().toStdString();
    screenshot("guide_in_tv_shell");
}

TEST_F(GuideShellTest, DetailPageAndBackRules) {
    ProgramGuideView* guide = openGuide();
    ASSERT_NE(guide, nullptr);
    // This pointer is used until the end, so the test also needs the guide to keep the card alive
    // while the detail page covers it.
    ProgramCard* card = guide->focusedCard();
    ASSERT_NE(card, nullptr);
    // An open menu: Escape closes only the menu.
    key(Qt::Key_Return);
    ASSERT_TRUE(card->isMenuOpen());
    key(Qt::Key_Escape);
    EXPECT_FALSE(card->isMenuOpen());
    EXPECT_EQ(rightNav()->currentPage(), guide);
    // The detail page: the guide-top flag goes false before it is pushed; Back closes it.
    card->setFocus();
    card->choose(ui::PopupMenuOption::showProgramDetails);
    ASSERT_TRUE(waitUntil([&] { return topTitle(rightNav()) == "番組詳細"; }));
    EXPECT_FALSE(scope().read(tvEpgTopProvider).value());
    ASSERT_EQ(openers->items.size(), 1);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return rightNav()->currentPage() == guide; }));
    EXPECT_TRUE(scope().read(tvEpgTopProvider).value());
    settle();
    // The next Escape means "back on a card" only once the card has the focus again, so the test
    // waits for that first.
    ASSERT_TRUE(waitUntil([&] { return card->hasFocus(); }));
    // Back on a card: to the wave selector; Back there closes the guide and marks ホーム.
    key(Qt::Key_Escape);
    EXPECT_TRUE(shell()->epgWaveNode().hasFocus());
    key(Qt::Key_Escape);
    // One route left means that the guide itself was popped and the navigator is back at its root.
    EXPECT_EQ(rightNav()->routes().size(), 1);
    EXPECT_EQ(shell()->selectedIndex(), 0);
}
