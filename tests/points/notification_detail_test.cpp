// The notice detail, desktop and TV: the texts as plain text, the address as a link, a QR
// block or plain text by its scheme, and the TV's scroll keys.

#include "notices_fixture.h"

#include "ui/qr_code_view.h"

#include <QScrollBar>

using namespace korvane;
using namespace korvane::points;
using korvane::test::EditionScope;
using korvane::test::NoticesPageTest;
using korvane::test::settle;
using korvane::test::waitUntil;

namespace {

// The time is 15:30 UTC on 6 March, which is 00:30 on 7 March in Japan, so a date shown in UTC
// would differ by a day from the expected one.
AppNotification notice(const QString& title, std::optional<QString> url, const QString& body) {
    AppNotification n;
    n.id = QStringLiteral("d1");
    n.title = title;
    n.body = body;
    n.url = std::move(url);
    n.createdAt = QDateTime(QDate(2025, 3, 6), QTime(15, 30), Qt::UTC);
    return n;
}

class NoticeDetailTest : public NoticesPageTest {
  protected:
    // The edition is set before the window and the page are made, so both are built under it. It
    // stays in force until the fixture drops it, not just for this call.
    NotificationDetailView* open(const AppNotification& n, AppEnv env) {
        useEdition(env);
        openWindow(env.isTv ? QSize(1920, 1080) : QSize(1280, 800));
        auto* page = new NotificationDetailView(n);
        nav->push(page, {QStringLiteral("/setup_root"), {}});
        settle();
        return page;
    }
    // Ends the scroll animation at once, as the frames would.
    static void finishScroll(NotificationDetailView* page) {
        // Runs the event loop until the bar arrives. The target is read once at the start, so no
        // key may be sent during the wait.
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        const int target = page->scrollTarget();
        EXPECT_TRUE(waitUntil([&] { return bar->value() == target; }));
    }
};

}  // namespace

TEST_F(NoticeDetailTest, TheAddressShowsByItsSchemeAndEdition) {
    struct Case {
        const char* name;
        std::optional<QString> url;
        bool tv;
        NotificationDetailView::AddressKind kind;
    };
    using K = NotificationDetailView::AddressKind;
    for (const Case& c :
         {Case{"none", std::nullopt, false, K::none}, Case{"empty", QString(), false, K::none},
          Case{"https", "https://example.com/campaign?x=1", false, K::link},
          Case{"http", "http://example.com/", false, K::link},
          Case{"file", "file:///etc/passwd", false, K::text},
          Case{"javascript", "javascript:alert(1)", false, K::text},
          Case{"custom scheme", "tallymo://open", false, K::text},
          Case{"no host", "https:///path", false, K::text},
          Case{"tv https", "https://example.com/campaign", true, K::qrCode},
          Case{"tv javascript", "javascript:alert(1)", true, K::text},
          Case{"tv too long for a code", "https://example.com/" + QString(8000, QLatin1Char('a')),
               true, K::text}}) {
        SCOPED_TRACE(c.name);
        auto* page = open(notice("お知らせの題", c.url, "本文"),
                          c.tv ? EditionScope::tv() : EditionScope::desktop());
        EXPECT_EQ(page->addressKind(), c.kind);
        if (c.kind == K::none) {
            // With no address the body is the last block, so no empty block is left below it.
            EXPECT_EQ(page->lastBlock(), page->bodyText());
        }
        // This branch also takes the TV address of 20 + 8000 = 8020 characters. A QR code holds at
        // most 2953 bytes, so the page must fall back to text.
        if (c.kind == K::text) {
            auto* text = qobject_cast<ui::TextView*>(page->lastBlock());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), *c.url);
        }
        if (c.kind == K::qrCode) {
            EXPECT_EQ(page->lastBlock()->objectName(), "notificationQrBlock");
            EXPECT_EQ(page->lastBlock()->findChild<ui::QrCodeView*>()->width(), 144);
        }
        // A click on whatever the address shows opens only a link.
        QTest::mouseClick(page->lastBlock(), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        if (c.kind == K::link) {
            EXPECT_EQ(launcher.urls, QStringList{*c.url});
            EXPECT_EQ(page->lastBlock()->cursor().shape(), Qt::PointingHandCursor);
            // The link goes to the launcher and must not move the navigator.
            EXPECT_EQ(nav->currentPage(), page);
        } else {
            EXPECT_TRUE(launcher.urls.isEmpty());
        }
        // The launcher collects addresses across the cases, so it is emptied for the next one. The
        // window goes before the edition, so the page is destroyed under the edition it was built
        // for.
        launcher.urls.clear();
        window.reset();
        edition.reset();
    }
}

TEST_F(NoticeDetailTest, TheTextsArePlainText) {
    auto* page =
        open(notice("<b>x</b>", std::nullopt, "<a href=\"https://e.com\">y</a> https://e.com"),
             EditionScope::desktop());
    EXPECT_EQ(page->titleText()->text(), "<b>x</b>");
    // 15:30 UTC plus nine hours is 00:30 the next day.
    EXPECT_EQ(page->dateText()->text(), "2025/03/07");
    EXPECT_EQ(page->bodyText()->text(), "<a href=\"https://e.com\">y</a> https://e.com");
    // This is the page's own heading, not the title of the notice.
    EXPECT_EQ(page->title(), "お知らせ");
    // A QLabel guesses by default whether its text is rich and would render the tags, so the page
    // must not use one for these texts.
    EXPECT_TRUE(page->findChildren<QLabel*>().isEmpty());
    QTest::mouseClick(page->bodyText(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(launcher.urls.isEmpty());
}

TEST_F(NoticeDetailTest, ScreenshotsWithTheLink) {
    const QString body = QStringLiteral(
        "いつもKorvaneをご利用いただきありがとうございます。\n\n新しいバージョンでは番組表の"
        "表示が速くなり、録画一覧から続きを再生できるようになりました。詳しくは下のページを"
        "ご覧ください。");
    open(notice("新バージョンのお知らせ", "https://example.com/news/2025-03", body),
         EditionScope::desktop());
    shot("notices_detail_link_desktop");
    // The first window and its edition end before the same notice is opened for the TV.
    window.reset();
    edition.reset();
    open(notice("新バージョンのお知らせ", "https://example.com/news/2025-03", body),
         EditionScope::tv());
    shot("notices_detail_qr_tv");
}

TEST_F(NoticeDetailTest, OnTvUpAndDownScrollOnceAPressWhileThePageIsCurrent) {
    QString body;
    // 200 lines make the page long enough to scroll by more than two steps of 120, which the check
    // below confirms before the key presses rely on it.
    for (int i = 0; i < 200; ++i) body += QStringLiteral("%1 行目の本文です。\n").arg(i);
    auto* page = open(notice("長いお知らせ", std::nullopt, body), EditionScope::tv());
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 240);
    // Sends a press and its release straight to the focused widget, or to the window when nothing
    // has focus, and returns whether the press was consumed. Both carry the repeat flag, as a held
    // key's events do.
    auto key = [&](Qt::Key k, bool repeat = false) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &release);
        return press.isAccepted();
    };
    // Up at the top keeps the place and is consumed.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(page->scrollTarget(), 0);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(page->scrollTarget(), 120);
    finishScroll(page);
    // A held Down: the repeats go on without scrolling.
    key(Qt::Key_Down, true);
    // If the repeats scrolled, the target would now be 360 instead of 120.
    key(Qt::Key_Down, true);
    EXPECT_EQ(page->scrollTarget(), 120);
    EXPECT_EQ(bar->value(), 120);
    // Down at the end keeps the place and is consumed.
    bar->setValue(bar->maximum());
    // The bar was moved directly, not by a key, so the page has to start from the bar's real place
    // and not from its last target of 120.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(page->scrollTarget(), bar->maximum());
    EXPECT_EQ(bar->value(), bar->maximum());

    // A route above gets the keys.
    bar->setValue(0);
    auto* above = new QLabel(QStringLiteral("上のページ"));
    nav->push(above, {QStringLiteral("/above"), {}});
    settle();
    key(Qt::Key_Down);
    // The page below must not move, although it still exists and is still long enough to scroll.
    EXPECT_EQ(page->scrollTarget(), 0);
    nav->pop();
    settle();
    EXPECT_TRUE(key(Qt::Key_Down));
    // One step from 0. A target of 240 would mean that the press made under the other page had
    // been kept.
    EXPECT_EQ(page->scrollTarget(), 120);
    finishScroll(page);
    // After the page is closed, the keys no longer reach it.
    QPointer<NotificationDetailView> gone(page);
    nav->pop();
    settle();
    // Objects passed to deleteLater stay alive until their deferred delete event is handled, so
    // those events are sent here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // There is nothing to compare here: the press must simply not reach the destroyed page, which
    // would be a use of freed memory.
    key(Qt::Key_Down);
}

TEST_F(NoticeDetailTest, OnTvAShortNoticeConsumesTheKeysWithoutMoving) {
    auto* page = open(notice("短い", std::nullopt, "ひとこと"), EditionScope::tv());
    // Sent to the window, not to the page, so the page must take the key without having been given
    // focus by the test.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    // Consumed although there is nothing to scroll, so the key does not travel on to other
    // handlers.
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(page->scrollTarget(), 0);
}

TEST_F(NoticeDetailTest, OnTheDesktopTheArrowsAreNotTheDetailsToTake) {
    auto* page = open(notice("短い", std::nullopt, "ひとこと"), EditionScope::desktop());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    press.ignore();
    QApplication::sendEvent(window.get(), &press);
    EXPECT_EQ(page->scrollTarget(), 0);
}
