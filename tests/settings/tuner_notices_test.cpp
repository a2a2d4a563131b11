// The tuner's notices against a simulated tuner: the hub's rows, the two lists (their rows,
// the cut of a collapsed message, the date in Japan, the read mark sent once with the whole
// record), their empty lines, a failed load, and the CS board, which never calls the tuner.

#include "settings/cs_board_setting.h"
#include "settings/emm_mail_setting.h"
#include "settings/next_view_button.h"
#include "settings/receiver_message_setting.h"
#include "settings/tuner_message_setting.h"
#include "settings_fixture.h"

#include <cstdlib>
#include <ctime>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// The machine's zone for one test: a date read in the local zone shows in Japan's.
class LocalZone {
  public:
    // The initialisers run in member order and before the body, so the old value and whether there
    // was one are both read before TZ is overwritten.
    explicit LocalZone(const char* zone)
        : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library may go on using the zone it has already read; tzset makes it read TZ
        // again.
        tzset();
    }
    ~LocalZone() {
        // A machine without TZ gets none back: writing the empty _old instead would leave the
        // variable set, which is not the same as unset.
        if (_had) {
            qputenv("TZ", _old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

  private:
    QByteArray _old;
    // qgetenv gives an empty array for an unset TZ and for an empty one; this flag tells the two
    // apart.
    bool _had;
};

// 2026-12-28 23:30 in Japan, as the tuner sends it (the wall clock carried as if UTC).
google::protobuf::Timestamp lateEvening() {
    // 14:30 UTC is 23:30 in Japan, half an hour before the date changes. Nine hours added once too
    // often give 08:30 on the 29th, and the headers that expect 2026/12/28 fail.
    return KorvaneConverter::fromJstDateTime(
        QDateTime(QDate(2026, 12, 28), QTime(14, 30), Qt::UTC));
}

// The pair sits on both sides of the cut: 20 characters show whole, 21 lose the last one. Each
// character here is one UTF-16 unit, so QString's size counts characters.
const QString k20 = QStringLiteral("受信契約の更新が完了しました。ありがとう");    // 20 characters
const QString k21 = QStringLiteral("受信契約の更新が完了しました。ありがとうご");  // 21 characters

class TunerNoticesTest : public SettingsTest {
  protected:
    // Both lists get the same two messages: index 0 with mailId 1 is unread and holds k20, index 1
    // with mailId 2 is read and holds k21. The tests pick their rows by these indexes.
    void SetUp() override {
        SettingsTest::SetUp();
        // The cut checks mean nothing if an edit changes these lengths, so the set-up stops here
        // first.
        ASSERT_EQ(k20.size(), 20);
        ASSERT_EQ(k21.size(), 21);
        tuner.mutateScenario([](sim::SimScenario& sc) {
            sc.clear_emmmails();
            sc.clear_receivermessages();
            for (int i = 0; i < 2; ++i) {
                auto* mail = sc.add_emmmails();
                mail->set_mailid(static_cast<std::uint32_t>(i + 1));
                mail->set_dctitle("お知らせ");
                *mail->mutable_dcdate() = lateEvening();
                mail->set_message((i == 0 ? k20 : k21).toStdString());
                mail->set_krcabroadcastgroupid(3);
                mail->set_krmessageid(static_cast<std::uint32_t>(100 + i));
                mail->set_krreading(i == 1);
                auto* msg = sc.add_receivermessages();
                msg->set_mailid(static_cast<std::uint32_t>(i + 1));
                msg->set_dctitle("受信機からのお知らせ");
                *msg->mutable_dcdate() = lateEvening();
                msg->set_message((i == 0 ? k20 : k21).toStdString());
                msg->set_krreading(i == 1);
                msg->set_krreceivermessagetype(
                    dovur::v1::CDS_PROPERTY_RECEIVER_MESSAGE_TYPE_DOWNLOAD);
            }
        });
    }
    // Opens a list and returns it once its first load has ended. A failed load has to count in
    // loads() too, as the test with the UNAVAILABLE list comes through here; a page whose answer
    // must still be pending is pushed directly instead.
    template <class Page>
    Page* openList() {
        auto* page = push(new Page(makeEnv(), device()), QStringLiteral("/setup_root"));
        EXPECT_TRUE(waitUntil([&] { return page->loads() >= 1; }, 10s));
        settle();
        return page;
    }
};

TEST_F(TunerNoticesTest, TheHubOpensTheThreeListsAndKeepsTheBoardClosedWhenRestricted) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (bool restricted : {false, true}) {
        auto* hub = push(new TunerMessageSetting(makeEnv(), device(), restricted),
                         QStringLiteral("/setup_root"));
        EXPECT_EQ(hub->title(), "お知らせ");
        using R = TunerMessageSetting::Row;
        EXPECT_TRUE(hub->row(R::emmMail)->isPressable());
        EXPECT_TRUE(hub->row(R::receiverMessage)->isPressable());
        EXPECT_EQ(hub->row(R::csBoard)->isPressable(), !restricted);
        if (!restricted) shot(QStringLiteral("settings_notices_hub_desktop"));
        struct Opens {
            R row;
            const char* className;
        };
        for (const Opens& o :
             {Opens{R::emmMail, "korvane::settings::EmmMailSetting"},
              Opens{R::receiverMessage, "korvane::settings::ReceiverMessageSetting"},
              Opens{R::csBoard, "korvane::settings::CSBoardSetting"}}) {
            // The restricted board's row cannot be pressed, so a click would leave the hub on top
            // and the class check would fail.
            if (o.row == R::csBoard && restricted) continue;
            QTest::mouseClick(hub->row(o.row), Qt::LeftButton);
            settle();
            EXPECT_STREQ(nav->currentPage()->metaObject()->className(), o.className);
            // The lists go by the same route name as the hub, so the name cannot tell the pages
            // apart; the class name above does.
            EXPECT_EQ(nav->top()->settings().name, QStringLiteral("/setup_root"));
            nav->pop();
            settle();
        }
        // Takes the hub away too, so that the second pass does not stack its hub on the first.
        nav->popToFirst();
        settle();
    }
}

TEST_F(TunerNoticesTest, ACollapsedRowCutsAfterTwentyCharactersAndDatesAreJapans) {
    // Named, so that it lasts to the end of the test; an unnamed LocalZone would put the old zone
    // back at the end of this line.
    const LocalZone zone("Asia/Tokyo");
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = openList<EmmMailSetting>();
    ASSERT_EQ(page->items().size(), 2);
    EXPECT_EQ(page->items().at(0)->shownText(), k20);
    // The mark comes on top of the twenty: the shown text is 21 long, the same as k21 itself, so a
    // check of the length alone would miss the cut.
    EXPECT_EQ(page->items().at(1)->shownText(), k21.left(20) + QStringLiteral("…"));
    EXPECT_EQ(page->items().at(0)->headerText(), "未読 2026/12/28");
    EXPECT_EQ(page->items().at(1)->headerText(), "既読 2026/12/28");
    EXPECT_FALSE(page->emptyLine()->isVisible());
    // The read one opens and shows all, without a call.
    tuner.clearCalls();
    QTest::mouseClick(page->items().at(1), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->items().at(1)->expanded());
    EXPECT_EQ(page->items().at(1)->shownText(), k21);
    EXPECT_GT(page->items().at(1)->height(), page->items().at(0)->height());
    EXPECT_TRUE(tuner.callsTo(QStringLiteral("FuncCdsUpdateObjectEmmMail")).isEmpty());
    shot(QStringLiteral("settings_notices_mails_desktop"));
}

TEST_F(TunerNoticesTest, OpeningAnUnreadMessageMarksItReadOnce) {
    struct Kind {
        const char* name;
        QString update;
        QString flag;
    };
    const Kind kinds[] = {
        {"mails", QStringLiteral("FuncCdsUpdateObjectEmmMail"), QStringLiteral("emmMailFlag: 2")},
        {"receiver messages", QStringLiteral("FuncCdsUpdateObjectReceiverMessage"),
         QStringLiteral("receiverMessageFlag: 2")},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // Both pages are a TunerMessageList, so the steps below are written once; only the type
        // given to openList has to be chosen.
        TunerMessageList* page = nullptr;
        if (k.update.contains(QLatin1String("Emm"))) {
            page = openList<EmmMailSetting>();
        } else {
            page = openList<ReceiverMessageSetting>();
        }
        ASSERT_EQ(page->items().size(), 2);
        // The record starts empty from here, so the single update counted below belongs to this
        // click.
        tuner.clearCalls();
        TunerMessageItem* row = page->items().at(0);
        QTest::mouseClick(row, Qt::LeftButton);
        // Load 1 came with the page; the read mark is followed by a reload, which is load 2.
        ASSERT_TRUE(waitUntil([&] { return page->loads() == 2; }, 10s));
        settle();
        const auto sent = tuner.callsTo(k.update);
        ASSERT_EQ(sent.size(), 1);
        // The whole record, read.
        EXPECT_TRUE(sent.front().request.contains(k.flag)) << sent.front().request.toStdString();
        EXPECT_TRUE(sent.front().request.contains(QStringLiteral("mailId: 1")));
        EXPECT_TRUE(sent.front().request.contains(QStringLiteral("krReading: true")));
        EXPECT_TRUE(sent.front().request.contains(QStringLiteral("dcTitle:")));
        // The reload keeps the row open and shows it read.
        ASSERT_EQ(page->items().size(), 2);
        // Compares the pointers: the reload must update the existing item, not build a new one,
        // and the clicks below go on using row.
        EXPECT_EQ(page->items().at(0), row);
        EXPECT_TRUE(row->expanded());
        EXPECT_TRUE(row->headerText().startsWith(QStringLiteral("既読")));
        // Closing and opening it again sends nothing.
        QTest::mouseClick(row, Qt::LeftButton);
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        // A wrong second call would give nothing to wait for, so it gets 200 ms to arrive. The
        // record was not cleared again: the one call counted is still the first click's.
        spin(200ms);
        EXPECT_EQ(tuner.callsTo(k.update).size(), 1);
        nav->popToFirst();
        settle();
    }
}

TEST_F(TunerNoticesTest, EmptyListsAndFailedLoadsShowTheEmptyLine) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.mutateScenario([](sim::SimScenario& sc) {
        sc.clear_emmmails();
        sc.clear_receivermessages();
    });
    {
        auto* page = openList<EmmMailSetting>();
        EXPECT_TRUE(page->items().isEmpty());
        EXPECT_TRUE(page->emptyLine()->isVisible());
        EXPECT_EQ(page->emptyLine()->text(), "放送局からのお知らせはありません");
        shot(QStringLiteral("settings_notices_empty_desktop"));
        nav->popToFirst();
        settle();
    }
    // The scenario's receiver list is empty as well, so the empty line alone would not show that
    // the load failed; the toast below does.
    tuner.setFault(QStringLiteral("FuncCdsGetReceiverMessageProperty"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    {
        auto* page = openList<ReceiverMessageSetting>();
        EXPECT_TRUE(page->items().isEmpty());
        EXPECT_EQ(page->emptyLine()->text(), "受信機のメッセージはありません");
        EXPECT_TRUE(page->emptyLine()->isVisible());
        EXPECT_TRUE(waitUntil([&] { return toastShown(); }));
        nav->popToFirst();
        settle();
    }
}

TEST_F(TunerNoticesTest, AFailedReadMarkLeavesTheMessageUnread) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.setFault(QStringLiteral("FuncCdsUpdateObjectEmmMail"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    auto* page = openList<EmmMailSetting>();
    QTest::mouseClick(page->items().at(0), Qt::LeftButton);
    // The page loads again even when the mark fails. The tuner's record still has krReading false,
    // so the row must read as unread after it.
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 2; }, 10s));
    EXPECT_TRUE(page->items().at(0)->headerText().startsWith(QStringLiteral("未読")));
    EXPECT_TRUE(waitUntil([&] { return toastShown(); }));
}

TEST_F(TunerNoticesTest, ALateListChangesNothingOnAClosedPage) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // Pushed without openList, which would wait for the very load that has to be late. The
    // QPointer turns null if the pop deletes the page.
    tuner.setFault(QStringLiteral("FuncCdsGetEmmMailProperty"), sim::SimFault::delayBy(400ms));
    QPointer<EmmMailSetting> page =
        push(new EmmMailSetting(makeEnv(), device()), QStringLiteral("/setup_root"));
    // The request must have reached the tuner before the pop, or there might be no answer left to
    // come late.
    ASSERT_TRUE(waitUntil(
        [&] { return !tuner.callsTo(QStringLiteral("FuncCdsGetEmmMailProperty")).isEmpty(); }));
    nav->pop();
    settle();
    // Longer than the 400 ms delay, so the answer is due before the checks run.
    spin(600ms);
    if (page) {
        EXPECT_TRUE(page->items().isEmpty());
        EXPECT_EQ(page->loads(), 0);
    }
    EXPECT_FALSE(toastShown());
}

TEST_F(TunerNoticesTest, TheCsBoardNeverCallsTheTuner) {
    for (bool tv : {false, true}) {
        useEdition(tv ? EditionScope::tv() : EditionScope::desktop());
        openWindow(tv ? QSize(1920, 1080) : QSize(1280, 800));
        connect(KrConnectionState::connectLan);
        // Calls made while connecting are dropped, so that any call found below came after the
        // board was opened.
        tuner.clearCalls();
        auto* page = push(new CSBoardSetting(makeEnv()), QStringLiteral("/setup_root"));
        spin(200ms);
        EXPECT_TRUE(tuner.calls().isEmpty());
        EXPECT_EQ(page->title(), "CSボード");
        EXPECT_TRUE(page->items().isEmpty());
        EXPECT_EQ(page->emptyLine()->text(), "CSボードからのお知らせはありません");
        shot(tv ? QStringLiteral("settings_cs_board_tv")
                : QStringLiteral("settings_cs_board_desktop"));
        // Each pass makes its own window and edition; the window goes first, before the edition it
        // was opened under.
        window.reset();
        edition.reset();
    }
}

TEST_F(TunerNoticesTest, TheListsOnTheTvEdition) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    auto* hub =
        push(new TunerMessageSetting(makeEnv(), device(), false), QStringLiteral("/setup_root"));
    settle();
    EXPECT_TRUE(hub->row(TunerMessageSetting::Row::emmMail)->hasFocus());
    shot(QStringLiteral("settings_notices_hub_tv"));
    auto* page = openList<ReceiverMessageSetting>();
    // The row at index 1 is already read, so opening it sends no mark and there is no reload to
    // wait for.
    QTest::mouseClick(page->items().at(1), Qt::LeftButton);
    settle();
    shot(QStringLiteral("settings_notices_messages_tv"));
}

}  // namespace
