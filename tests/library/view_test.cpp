// The recordings library as a person uses it, on the offscreen platform, against the
// simulated tuner (a library of recordings in series, two being recorded) and the simulated
// web services (likes): opening, the states that close it, the empty state and a filter that
// matches nothing, the view menu and its tap-catching layer, the chips, the cards' taps,
// menus and actions reaching the tuner and the likes service, the TV edition's keys, and the
// library opened from the shell's menu. Screenshots go to the test output.

#include "library_fixture.h"

// ---- opening and closing ----------------------------------------------------------------

TEST_F(LibraryViewTest, OpeningTurnsErrorOnlyAndSelectionOffAndKeepsTheRest) {
    loadRecordings();
    // The tuner has a one-touch recording running: the library stores it as it opens.
    auto& cond = scope->read(store::contentFilterConditionProvider);
    cond.set(store::ContentFilterCondition{}.copyWith(
        ContentFilter::cloud, true, ContentSortMode::oldest, ContentViewMode::title));
    scope->read(store::selectionModeProvider).set(true);
    scope->read(store::selectedContentIdsProvider).toggle(store::SelectionId::ofContent(100005));
    auto* view = open();
    ASSERT_TRUE(test::waitUntil(
        [&] { return scope->read(store::recordingItemProvider).value().has_value(); }));
    EXPECT_EQ(scope->read(store::recordingItemProvider).value()->id(), 9001u);
    const auto c = cond.value();
    EXPECT_FALSE(c.showErrorOnly);
    EXPECT_EQ(c.filter, ContentFilter::cloud);
    EXPECT_EQ(c.sortMode, ContentSortMode::oldest);
    EXPECT_EQ(c.viewMode, ContentViewMode::title);
    EXPECT_FALSE(scope->read(store::selectionModeProvider).value());
    EXPECT_TRUE(scope->read(store::selectedContentIdsProvider)
                    .value()
                    .contains(store::SelectionId::ofContent(100005)));
    EXPECT_EQ(view->viewLabel(), "タイトル別");
    EXPECT_EQ(view->sortLabel(), "古い順");
    EXPECT_EQ(view->filterControls()->selectedChip(), ContentFilter::cloud);
    // Every row is a cloud recording, oldest first.
    auto* list = view->list();
    ASSERT_GT(list->rows()->rowCount(), 0);
    for (int i = 0; i < list->rows()->rowCount(); ++i)
        EXPECT_TRUE(
            list->rows()->rowAt(i).content.value("target_uri").toString().contains("cloudrec"));
}

TEST_F(LibraryViewTest, AFailedOneTouchRequestStoresAndSaysNothing) {
    tuner->setFault("FuncXSRBGetOtrInfo", sim::SimFault::answerResultCode(0x10));
    open();
    ASSERT_TRUE(test::waitUntil([&] { return !tuner->callsTo("FuncXSRBGetOtrInfo").isEmpty(); }));
    test::spin(300ms);
    EXPECT_FALSE(scope->read(store::recordingItemProvider).value().has_value());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(LibraryViewTest, ClosesOnTheLostConnectionStatesOnly) {
    struct Case {
        KrConnectionState state;
        bool closes;
    };
    const std::vector<Case> cases{
        {KrConnectionState::standby, true},    {KrConnectionState::searching, true},
        {KrConnectionState::tryOutSide, true}, {KrConnectionState::offline, false},
        {KrConnectionState::tunerless, false}, {KrConnectionState::connectErrorLan, false}};
    for (const Case& c : cases) {
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        open();
        nav->push(new PlaceholderPage(QStringLiteral("詳細")));
        test::settle();
        ASSERT_EQ(nav->routes().size(), 3);
        scope->read(krConnectionStateProvider).set(c.state);
        test::settle();
        EXPECT_EQ(nav->routes().size(), c.closes ? 1 : 3) << int(c.state);
    }
}

TEST_F(LibraryViewTest, TheEmptyStateIsNotANoMatch) {
    auto* view = open();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_TRUE(view->filterControls()->chips().isEmpty());
    EXPECT_FALSE(view->menuEnabled());
    EXPECT_FALSE(view->appBar()->menuButton()->button()->isEnabled());
    test::saveShot(win.get(), "library_empty_desktop");

    loadRecordings();
    test::settle();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_TRUE(view->menuEnabled());
    // The error-only view with no failure matching, and a chip whose recordings go: the
    // chips and the summary stay over an empty list.
    setCondition([](auto c) { return c.copyWith(ContentFilter::welfare); });
    const int welfare = view->list()->rows()->rowCount();
    ASSERT_GT(welfare, 0);
    QList<QVariantMap> rest;
    for (const auto& m : scope->read(contentListProvider).value()) {
        const auto* o = store::contentOrigin(m);
        if (!o || store::majorGenre(o->stream().krgenrecode()) != 11) rest << m;
    }
    scope->read(contentListProvider).set(rest);
    test::settle();
    EXPECT_EQ(scope->read(store::contentFilterConditionProvider).value().filter,
              ContentFilter::welfare);
    EXPECT_FALSE(view->filterControls()->selectedChip().has_value());
    EXPECT_EQ(view->filterControls()->chip(ContentFilter::welfare), nullptr);
    EXPECT_EQ(view->list()->rows()->rowCount(), 0);
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_FALSE(view->filterControls()->isHidden());
    test::saveShot(win.get(), "library_no_match_desktop");
}

// ---- the view menu, its layer and the chips ---------------------------------------------

TEST_F(LibraryViewTest, TheViewMenuSetsTheConditionAndATapOnlyClosesIt) {
    loadRecordings();
    auto* view = open();
    auto* menu = view->menuButton();
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(menu->isMenuOpen());
    EXPECT_TRUE(view->isMenuOpen());
    EXPECT_TRUE(view->tapLayer()->isVisible());
    test::saveShot(win.get(), "library_menu_desktop");
    // A tap on a card while the menu is open closes the menu and nothing else.
    clickRow(view->list(), 0);
    EXPECT_FALSE(menu->isMenuOpen());
    EXPECT_FALSE(view->isMenuOpen());
    EXPECT_EQ(nav->routes().size(), 2);
    EXPECT_TRUE(played.isEmpty());

    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(menu->pressEntry("タイトルで表示"));
    test::settle();
    EXPECT_FALSE(menu->isMenuOpen());
    EXPECT_EQ(scope->read(store::contentFilterConditionProvider).value().viewMode,
              ContentViewMode::title);
    EXPECT_EQ(view->list()->rows()->rowCount(), kRecordings);
    EXPECT_EQ(view->viewLabel(), "タイトル別");
    // The checked sort again still sets it and closes the menu.
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(menu->pressEntry("新しい順"));
    test::settle();
    EXPECT_FALSE(menu->isMenuOpen());
    // The switch leaves the menu open.
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(menu->moveSwitch());
    test::settle();
    EXPECT_TRUE(menu->isMenuOpen());
    EXPECT_TRUE(scope->read(store::contentFilterConditionProvider).value().showErrorOnly);
    EXPECT_EQ(view->viewLabel(), "録画エラー");
    EXPECT_TRUE(view->filterControls()->isDimmed());
    for (int i = 0; i < view->list()->rows()->rowCount(); ++i)
        EXPECT_TRUE(store::ContentWrapper(view->list()->rows()->rowAt(i).content).hasError());
    test::saveShot(win.get(), "library_errors_desktop");
    menu->close();
    test::settle();
    // Selection mode from the menu; the header's cancel leaves it with nothing selected.
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(menu->pressEntry("選択する"));
    test::settle();
    EXPECT_TRUE(scope->read(store::selectionModeProvider).value());
    EXPECT_TRUE(view->appBar()->cancelButton()->isVisible());
    EXPECT_FALSE(view->appBar()->menuButton()->isVisible());
    scope->read(store::selectedContentIdsProvider).toggle(store::SelectionId::ofContent(100001));
    QTest::mouseClick(static_cast<QAbstractButton*>(view->appBar()->cancelButton()),
                      Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(scope->read(store::selectionModeProvider).value());
    EXPECT_TRUE(scope->read(store::selectedContentIdsProvider).value().isEmpty());
    EXPECT_TRUE(view->appBar()->menuButton()->isVisible());
}

TEST_F(LibraryViewTest, TheMenuIsDisabledWhileFirstConnectingButTheChipsWork) {
    loadRecordings();
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::initialConnection);
    auto* view = open();
    EXPECT_FALSE(view->menuEnabled());
    QTest::mouseClick(view->menuButton()->button(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(view->menuButton()->isMenuOpen());
    auto* chip = view->filterControls()->chip(ContentFilter::unwatched);
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(scope->read(store::contentFilterConditionProvider).value().filter,
              ContentFilter::unwatched);
    EXPECT_EQ(view->filterControls()->selectedChip(), ContentFilter::unwatched);
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::complete);
    test::settle();
    EXPECT_TRUE(view->menuEnabled());
    QTest::mouseClick(view->menuButton()->button(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(view->menuButton()->isMenuOpen());
}

// ---- the cards ------------------------------------------------------------------------

TEST_F(LibraryViewTest, AnUnplayableTapShowsItsFirstFailureTextAndAPlayableOnePlays) {
    loadRecordings();
    auto list = scope->read(contentListProvider).value();
    // The first recording failed and has nothing to play.
    auto* o = store::mutableContentOrigin(list[0]);
    o->set_krrecordedstate(0x800200C9);
    o->set_krrecordingstate(false);
    list[0].insert("target_duration", 0);
    scope->read(contentListProvider).set(list);
    setCondition(
        [](auto c) { return c.copyWith({}, {}, ContentSortMode::oldest, ContentViewMode::title); });
    auto* view = open();
    auto* rows = view->list();
    const int failed = rows->rows()->rowOfContent(list[0].value("key").toLongLong());
    ASSERT_GE(failed, 0);
    const QStringList texts = reservations::recordMessageForRS(0x800200C9, false, false);
    ASSERT_FALSE(texts.isEmpty());
    clickRow(rows, failed);
    ASSERT_TRUE(waitDialogText(texts.first()));
    EXPECT_TRUE(dialogTexts().contains("OK"));
    test::saveShot(win.get(), "library_unplayable_desktop");
    pressDialogOk();
    EXPECT_TRUE(played.isEmpty());

    // In selection mode the tap explains too; its check box selects it.
    scope->read(store::selectionModeProvider).set(true);
    test::settle();
    clickRow(rows, failed);
    ASSERT_TRUE(waitDialogText(texts.first()));
    pressDialogOk();
    EXPECT_TRUE(scope->read(store::selectedContentIdsProvider).value().isEmpty());
    clickRow(rows, failed, QPoint(16, rows->rowHeight() / 2));
    EXPECT_TRUE(scope->read(store::selectedContentIdsProvider)
                    .value()
                    .contains(store::SelectionId::ofContent(list[0].value("key").toLongLong())));
    // A playable one toggles in selection mode and never plays.
    const int other = failed == 0 ? 1 : 0;
    clickRow(rows, other);
    EXPECT_EQ(scope->read(store::selectedContentIdsProvider).value().size(), 2);
    EXPECT_TRUE(played.isEmpty());
    scope->read(store::selectionModeProvider).set(false);
    test::settle();
    // Played from its resume position with the library's list to zap through.
    clickRow(rows, other);
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].isResumePlay);
    EXPECT_FALSE(played[0].isHighlightPlayback);
    EXPECT_EQ(played[0].keyId, rows->rows()->rowAt(other).content.value("key").toString());
    EXPECT_EQ(played[0].urlList.size(), kRecordings);
    EXPECT_EQ(played[0].url, rows->rows()->rowAt(other).content.value("target_uri").toString());
}

TEST_F(LibraryViewTest, ThumbnailsDecodeOnceAndAnArrivalChangesOneRow) {
    loadRecordings();
    // The list was loaded without pictures: the painted rows ask for theirs.
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::title); });
    auto* view = open();
    auto* rows = view->list();
    ASSERT_TRUE(test::waitUntil([&] { return !rows->thumbnailsAsked().isEmpty(); }));
    EXPECT_LT(rows->thumbnailsAsked().size(), kRecordings);  // only the rows painted
    // The pictures come: each is one row's change, not a new list.
    const int resets = rows->rows()->resets();
    ASSERT_TRUE(test::waitUntil([&] { return rows->rows()->rowChanges() > 0; }, 20s));
    test::spin(500ms);
    EXPECT_EQ(rows->rows()->resets(), resets);
    const int decodes = ContentCardThumbnail::decodeCount();
    ASSERT_GT(decodes, 0);
    // The same list again (every picture as it was): nothing decoded again.
    scope->read(contentListProvider).set(scope->read(contentListProvider).value());
    rows->viewport()->repaint();
    test::settle();
    EXPECT_EQ(ContentCardThumbnail::decodeCount(), decodes);
    test::saveShot(win.get(), "library_title_desktop");
}

TEST_F(LibraryViewTest, ALikeACardFetchedReordersGoodAtTheNextChange) {
    loadRecordings();
    setCondition([](auto c) {
        return c.copyWith({}, {}, ContentSortMode::mostGood, ContentViewMode::title);
    });
    // The oldest recording has likes on the service.
    const auto& all = scope->read(contentListProvider).value();
    QVariantMap oldest = all.first();
    for (const auto& m : all)
        if (m.value("start_time").toDateTime() < oldest.value("start_time").toDateTime())
            oldest = m;
    const auto p = vendor::recordingLikesProgramme(oldest);
    sim->scenario().likes.baseLikes.insert(
        vendor::broadcastTypeOf(p.wave) + "_" + QString::number(p.serviceId) + "_" +
            QString::number(p.eventId) + "_" + p.startTime + "_" + p.name,
        7);
    auto* view = open();
    auto* rows = view->list();
    const qint64 key = oldest.value("key").toLongLong();
    EXPECT_NE(rows->rows()->rowAt(0).contentKey(), key);
    // Scrolled to it, its card fetches its likes; the order stays until the next change.
    const int at = rows->rows()->rowOfContent(key);
    rows->scrollTo(rows->rows()->index(at));
    rows->viewport()->repaint();
    ASSERT_TRUE(test::waitUntil([&] { return rows->likesOf(oldest)->state().isFetched; }, 10s));
    EXPECT_EQ(rows->likesOf(oldest)->state().likes, 7);
    test::settle();
    EXPECT_NE(rows->rows()->rowAt(0).contentKey(), key);
    // The next change of the list sorts by the likes fetched.
    auto list = scope->read(contentListProvider).value();
    list.last().insert("resume_position", 1);
    scope->read(contentListProvider).set(list);
    test::settle();
    EXPECT_EQ(rows->rows()->rowAt(0).contentKey(), key);
}

// The actions reach the tuner: protect, delete and stop the second of two recordings in
// progress, like; and the series card protects a whole series.
TEST_F(LibraryViewTest, ProtectDeleteStopAndLikeFromTheCards) {
    loadRecordings();
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    const reservations::ScheduleRef ref{scope.get(), reader};
    setCondition(
        [](auto c) { return c.copyWith({}, {}, ContentSortMode::newest, ContentViewMode::title); });
    auto* view = open();
    auto* rows = view->list();
    // Protect the third card.
    const int third = 2;
    const qint64 thirdKey = *rows->rows()->rowAt(third).contentKey();
    rows->openMenu(third);
    test::settle();
    test::saveShot(win.get(), "library_card_menu_desktop");
    ASSERT_TRUE(rows->chooseMenuRow("保護する"));
    ASSERT_TRUE(waitDialogText("番組を保護します、よろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil([&] {
        const int r = rows->rows()->rowOfContent(thirdKey);
        return r >= 0 && store::ContentWrapper(rows->rows()->rowAt(r).content).isProtected();
    }));
    EXPECT_EQ(tuner->callsTo("FuncCdsUpdateObjectVideoItem").size(), 1);

    // Delete the fourth.
    const qint64 fourthKey = *rows->rows()->rowAt(3).contentKey();
    const int before = tunerRecordings();
    rows->openMenu(3);
    ASSERT_TRUE(rows->chooseMenuRow("削除する"));
    ASSERT_TRUE(waitDialogText("番組を削除します、よろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil([&] { return rows->rows()->rowOfContent(fourthKey) < 0; }));
    EXPECT_EQ(tunerRecordings(), before - 1);

    // The two newest are being recorded on two services: the second one stops.
    // The reservations, with the two running ones.
    test::awaitVoid(reservations::updateRecordScheduleList(address, ref));
    ASSERT_TRUE(scope->read(oneRecordItemProvider).value().has_value());
    const int second = rowWhere(rows, [&](const QVariantMap& m) {
        return recording(m) && m.value("service_id").toLongLong() !=
                                   scope->read(oneRecordItemProvider).value()->serviceid();
    });
    ASSERT_GE(second, 0);
    rows->openMenu(second);
    EXPECT_TRUE(rows->menuLabels().contains("録画を停止"));
    ASSERT_TRUE(rows->chooseMenuRow("録画を停止"));
    ASSERT_TRUE(waitDialogText("録画を停止します、よろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner->callsTo("FuncXSRDeleteRecordSchedule").size() == 1; }));
    EXPECT_TRUE(tuner->callsTo("FuncXSRDeleteRecordSchedule")[0].request.contains("9002"));
    ASSERT_TRUE(waitDialogText("録画を停止しました"));
    pressDialogOk();

    // Like the first: the likes service counts it.
    const int likeCalls = sim->likes().requests();
    rows->openMenu(0);
    ASSERT_TRUE(rows->chooseMenuRow("Good!!"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return rows->likesOf(rows->rows()->rowAt(0).content)->state().liked; }));
    EXPECT_GT(sim->likes().requests(), likeCalls);
    rows->closeMenu();

    // The series view: a partly protected series offers to unprotect it, a plain one to
    // protect all of it at once.
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::series); });
    test::saveShot(win.get(), "library_series_desktop");
    int plain = -1;
    for (int i = 0; i < rows->rows()->rowCount() && plain < 0; ++i) {
        const auto& r = rows->rows()->rowAt(i);
        if (r.items.size() >= 2 && !groupCardLook(r.seriesKey, {}, r.items).isProtected) plain = i;
    }
    ASSERT_GE(plain, 0);
    const int items = int(rows->rows()->rowAt(plain).items.size());
    const auto series = rows->rows()->rowAt(plain).seriesKey;
    const int calls = int(tuner->callsTo("FuncCdsUpdateObjectVideoItem").size());
    rows->openMenu(plain);
    ASSERT_TRUE(rows->chooseMenuRow("シリーズを保護"));
    ASSERT_TRUE(waitDialogText("すべての番組を保護します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil(
        [&] { return tuner->callsTo("FuncCdsUpdateObjectVideoItem").size() == calls + items; }));
    // The tuner has every request; the card turns once the replies are in.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto& row = rows->rows()->rowAt(rows->rows()->rowOfSeries(series));
        return groupCardLook(row.seriesKey, {}, row.items).isProtected;
    }));
    rows->openMenu(rows->rows()->rowOfSeries(series));
    EXPECT_EQ(rows->menuLabels().first(), "シリーズの保護を解除");
    rows->closeMenu();
}

TEST_F(LibraryViewTest, TheSeriesCardOpensItsPageAndATrueResultClosesTheLibrary) {
    loadRecordings();
    auto* view = open();
    auto* rows = view->list();
    ASSERT_GT(rows->rows()->rowCount(), 1);
    EXPECT_TRUE(rows->rows()->seriesView());
    const QString title = rows->rows()->keyNameOf(0);
    clickRow(rows, 0);
    ASSERT_EQ(nav->routes().size(), 3);
    auto* page = qobject_cast<GroupDetailView*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->rows().isEmpty());
    (void)title;
    nav->pop(QVariant(false));
    test::settle();
    EXPECT_EQ(nav->routes().size(), 2);
    clickRow(rows, 0);
    ASSERT_EQ(nav->routes().size(), 3);
    nav->pop(QVariant(true));
    ASSERT_TRUE(test::waitUntil([&] { return nav->routes().size() == 1; }));
}

TEST_F(LibraryViewTest, SelectionUnderThreeHundredEightyPixels) {
    loadRecordings();
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::title); });
    scope->read(store::selectionModeProvider).set(true);
    auto* view = open(360, 740);
    // The opening turns selection mode off: back on, as from the menu.
    scope->read(store::selectionModeProvider).set(true);
    scope->read(store::selectedContentIdsProvider)
        .toggle(store::SelectionId::ofContent(*view->list()->rows()->rowAt(1).contentKey()));
    test::settle();
    EXPECT_TRUE(view->list()->narrow());
    // The header's title has the room of its text beside the cancel button.
    auto* title = view->appBar()->findChild<QLabel*>(QStringLiteral("contentListTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    test::saveShot(win.get(), "library_selection_narrow_desktop");
    // A series picked in the series view is the series, not one of its recordings.
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::series); });
    const QString series = view->list()->rows()->rowAt(0).seriesKey;
    clickRow(view->list(), 0);
    EXPECT_TRUE(scope->read(store::selectedContentIdsProvider)
                    .value()
                    .contains(store::SelectionId::ofSeries(series)));
    EXPECT_EQ(scope->read(store::selectedContentIdsProvider).value().size(), 2);
    test::saveShot(win.get(), "library_selection_series_desktop");
}

// ---- TV ---------------------------------------------------------------------------------

TEST_F(LibraryViewTest, TvKeepsItsOwnFocusAndAnchorsTheMenuOnTheFocusedRow) {
    EditionScope tv(EditionScope::tv());
    loadRecordings();
    auto* view = open(1920, 1080);
    test::saveShot(win.get(), "library_series_tv");
    auto* rows = view->list();
    rows->setFocus();
    test::settle();
    EXPECT_EQ(rows->currentIndex().row(), 0);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    test::settle();
    EXPECT_EQ(rows->currentIndex().row(), 2);
    QTest::keyClick(rows, Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(rows->isMenuOpen());
    EXPECT_EQ(rows->menuRow(), 2);
    EXPECT_EQ(rows->menuLabels().first(), "シリーズのタイトルを見る");
    test::saveShot(win.get(), "library_series_menu_tv");
    rows->closeMenu();
    test::settle();
    // Left hands the focus to the shell's menu.
    const int before = scope->read(tvHandoffToLeftTriggerProvider).value();
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Left);
    EXPECT_EQ(scope->read(tvHandoffToLeftTriggerProvider).value(), before + 1);

    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::title); });
    rows->setFocus();
    rows->setCurrentIndex(rows->rows()->index(0));
    QTest::keyClick(rows, Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(rows->isMenuOpen());
    EXPECT_FALSE(rows->menuLabels().contains("選択する"));
    EXPECT_TRUE(rows->menuLabels().contains("再生する"));
    test::saveShot(win.get(), "library_title_menu_tv");
    ASSERT_TRUE(rows->chooseMenuRow("再生する"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].isResumePlay);
    // The view menu has no selection row on TV.
    QTest::mouseClick(view->menuButton()->button(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(view->menuButton()->isMenuOpen());
    QStringList labels;
    for (const auto& r : view->menuButton()->rows()) labels << r.label;
    EXPECT_FALSE(labels.contains("選択する"));
    test::saveShot(win.get(), "library_view_menu_tv");
}

// ---- from the shell --------------------------------------------------------------------

namespace {

// The app's screens with a plain first page in place of the connection supervisor's.
class LibraryScreens final : public CompositionScreens {
  public:
    using CompositionScreens::CompositionScreens;
    QWidget* homeView(ProviderScope&) override {
        return new PlaceholderPage(QStringLiteral("ホーム"));
    }
};

}  // namespace

TEST_F(LibraryViewTest, TheShellsMenuOpensTheLibraryOfTheConnectedTuner) {
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    AppPreferences::instance().resetForTests();
    AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
    registerThemeFonts();
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto screens = std::make_unique<LibraryScreens>(connectivity, power, nullptr);
    ProviderScope* appScope = nullptr;
    auto* root =
        new AppRoot(true,
                    std::make_unique<ShellAppRootDelegate>(std::move(screens),
                                                           [this, &appScope](ProviderScope& s) {
                                                               appScope = &s;
                                                               configureScope(s);
                                                           }),
                    window.get());
    root->setGeometry(0, 0, 1280, 800);
    window->show();
    test::settle();
    ASSERT_NE(appScope, nullptr);
    auto reader = std::make_shared<ProviderStateReader>(*appScope);
    test::awaitVoid(store::loadContentList(
                        address, reader,
                        QPointer<store::ContentListNotifier>(&appScope->read(contentListProvider))),
                    30s);
    auto* shell = root->findChild<TvRootView*>();
    ASSERT_NE(shell, nullptr);
    QTest::mouseClick(shell->menuTile(2), Qt::LeftButton, {}, shell->menuTile(2)->rect().center());
    test::settle();
    auto* view = qobject_cast<ContentListView*>(shell->rightNavigator()->currentPage());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->list()->rows()->rowCount(), 1);
    EXPECT_LT(view->list()->rows()->rowCount(), kRecordings);  // series
    ASSERT_TRUE(test::waitUntil([&] { return !tuner->callsTo("FuncXSRBGetOtrInfo").isEmpty(); }));
    test::saveShot(window.get(), "library_from_shell_desktop");
    window.reset();
    test::settle();
    AppPreferences::instance().resetForTests();
}
