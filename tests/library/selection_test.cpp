// The library's selection mode and its group page as a person uses them, against the
// simulated tuner: the selection bar's count, size and protect label, select all, bulk
// protect and delete with every question and their return of the filter to "すべて", a
// delete the tuner refuses part-way, and the group page's rows, sort, play list, pops and
// connection overlays, the rows' menus, a detail page over the page whose recording goes, and
// a protect refused part-way. Screenshots go to the test output.

#include "library_fixture.h"

#include "app/style.h"
#include "detail/item_detail_opener_impl.h"
#include "library/content_list_selection.h"
#include "library/group_item.h"
#include "ui/common_button.h"

namespace {

class LibrarySelectionTest : public LibraryViewTest {
  protected:
    void selecting(bool on = true) {
        scope->read(store::selectionModeProvider).set(on);
        test::settle();
    }
    const store::SelectedContentIds& ids() {
        return scope->read(store::selectedContentIdsProvider).value();
    }
    static void press(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        test::settle();
    }
    void pressDialogCancel() {
        ASSERT_TRUE(test::waitUntil([&] { return dialog() && dialog()->isVisible(); }));
        test::settle();
        auto* b = dialog()->findChild<QAbstractButton*>(QStringLiteral("dialogCancelButton"));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // The series row with the most recordings, none of them protected or being recorded.
    int plainSeries(ContentListRows* rows) {
        int best = -1;
        for (int i = 0; i < rows->rows()->rowCount(); ++i) {
            const auto& r = rows->rows()->rowAt(i);
            const bool plain = std::none_of(r.items.begin(), r.items.end(), [](const auto& m) {
                const auto* o = store::contentOrigin(m);
                return !o || o->krprotection() || o->krrecordingstate();
            });
            if (plain && (best < 0 || r.items.size() > rows->rows()->rowAt(best).items.size()))
                best = i;
        }
        return best;
    }
    static bool plain(const QVariantMap& m) {
        const auto* o = store::contentOrigin(m);
        return o && !o->krprotection() && !o->krrecordingstate() && contentCardLook(m).playable;
    }
    static int rowOfPlain(const QList<QVariantMap>& list, int skip = 0) {
        for (int i = 0; i < list.size(); ++i)
            if (plain(list[i]) && skip-- == 0) return i;
        return -1;
    }
    // Ticks a row's check box as a person does.
    void tick(ContentListRows* list, int row) {
        list->scrollTo(list->rows()->index(row));
        test::settle();
        clickRow(list, row, QPoint(20, list->rowRect(row).height() / 2));
    }
    // Answers every question of a bulk delete with its OK button, waiting out the pause after
    // a stop or an unprotect, until the deletes' toast shows.
    bool answerDeleteQuestions(const QString& toast) {
        for (int turn = 0; turn < 8; ++turn) {
            const bool next = test::waitUntil(
                [&] { return toastTexts().contains(toast) || (dialog() && dialog()->isVisible()); },
                20s);
            if (!next) break;
            if (toastTexts().contains(toast)) return true;
            if (dialogTexts().join('|').contains("しばらくお待ちください")) {
                (void)test::waitUntil(
                    [&] { return !dialogTexts().join('|').contains("しばらくお待ちください"); },
                    20s);
                continue;
            }
            pressDialogOk();
        }
        return waitToast(toast);
    }
    // Opens the group page of a series row from its card.
    GroupDetailView* openSeries(ContentListView* view, int row) {
        clickRow(view->list(), row);
        return qobject_cast<GroupDetailView*>(nav->currentPage());
    }
};

}  // namespace

TEST_F(LibrarySelectionTest, ASeriesSelectedCountsAsOneAndIsProtectedWhole) {
    loadRecordings();
    auto* view = open();
    selecting();
    auto* bar = view->selectionBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // Nothing selected: "保護する", both buttons off.
    EXPECT_EQ(bar->params().protectLabel, "保護する");
    EXPECT_FALSE(bar->protectButton()->options().isValid);
    EXPECT_FALSE(bar->deleteButton()->options().isValid);
    EXPECT_EQ(bar->figuresText(), "シリーズ0件  約0MB");

    auto* rows = view->list();
    const int row = plainSeries(rows);
    ASSERT_GE(row, 0);
    const auto items = rows->rows()->rowAt(row).items;
    ASSERT_GE(items.size(), 2);
    clickRow(rows, row);
    EXPECT_EQ(bar->figuresText(),
              "シリーズ1件  " + _formatSizeFromMiB(estimateSelectedContentsSize(items)));
    EXPECT_EQ(bar->params().protectLabel, "保護する");
    EXPECT_TRUE(bar->protectButton()->options().isValid);
    // The two buttons share the bar's width, each filling its half, 12 px apart.
    const QRect protect = bar->protectButton()->geometry(),
                remove = bar->deleteButton()->geometry();
    EXPECT_EQ(protect.width(), remove.width());
    EXPECT_GT(protect.width(), (bar->width() - 12 - 16) / 2 - 2);
    EXPECT_EQ(bar->deleteButton()->mapTo(bar, QPoint()).x() -
                  bar->protectButton()->mapTo(bar, QPoint(protect.width(), 0)).x(),
              12);
    test::saveShot(win.get(), "library_selection_bar_desktop");

    const int calls = int(tuner->callsTo("FuncCdsUpdateObjectVideoItem").size());
    press(bar->protectButton());
    ASSERT_TRUE(waitDialogText("すべての番組を保護します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(waitToast(QString::number(items.size()) + "件 保護しました"));
    EXPECT_EQ(tuner->callsTo("FuncCdsUpdateObjectVideoItem").size(), calls + items.size());
    // Done: nothing selected and selection mode off.
    EXPECT_TRUE(
        test::waitUntil([&] { return !scope->read(store::selectionModeProvider).value(); }));
    EXPECT_TRUE(ids().isEmpty());

    // The protected series offers to unprotect; with a plain one more, to protect.
    selecting();
    const QString seriesKey = rows->rows()->rowAt(row).seriesKey;
    clickRow(rows, rows->rows()->rowOfSeries(seriesKey));
    EXPECT_EQ(bar->params().protectLabel, "保護解除する");
    const int other = plainSeries(rows);
    ASSERT_GE(other, 0);
    clickRow(rows, other);
    EXPECT_EQ(bar->params().protectLabel, "保護する");
    EXPECT_EQ(bar->figuresText().left(5), "シリーズ2");

    // Select all ticks every series; unticking leaves nothing.
    press(bar->checkBox());
    EXPECT_TRUE(bar->params().isAllSelected);
    EXPECT_EQ(qsizetype(ids().size()), qsizetype(rows->rows()->rowCount()));
    press(bar->checkBox());
    EXPECT_FALSE(bar->params().isAllSelected);
    EXPECT_TRUE(ids().isEmpty());

    // A recording picked in the title view does not select its series.
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::title); });
    clickRow(rows, 0);
    EXPECT_EQ(bar->figuresText().left(2), "1件");
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::series); });
    EXPECT_EQ(bar->figuresText().left(5), "シリーズ0");
    EXPECT_FALSE(bar->params().isAllSelected);
}

TEST_F(LibrarySelectionTest, ProtectAndDeleteReturnTheFilterToAll) {
    loadRecordings();
    setCondition([](auto c) {
        return c.copyWith(ContentFilter::protected_, {}, {}, ContentViewMode::title);
    });
    auto* view = open();
    selecting();
    auto* bar = view->selectionBar();
    ASSERT_GT(view->list()->rows()->rowCount(), 0) << "the simulated library has protected ones";
    // Every protected one shown and selected: unprotecting them empties "保護".
    press(bar->checkBox());
    EXPECT_EQ(bar->params().protectLabel, "保護解除する");
    press(bar->protectButton());
    ASSERT_TRUE(waitDialogText("すべての番組の保護を解除します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil([&] {
        return scope->read(store::contentFilterConditionProvider).value().filter ==
               ContentFilter::all;
    }));

    // Deleting every recording a chip shows returns to "すべて" too (its running one is
    // stopped through the reservations).
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    test::awaitVoid(reservations::updateRecordScheduleList(address, {scope.get(), reader}));
    setCondition([](auto c) { return c.copyWith(ContentFilter::cloud); });
    const int shown = view->list()->rows()->rowCount();
    ASSERT_GT(shown, 0);
    const int before = tunerRecordings();
    selecting();
    press(bar->checkBox());
    press(bar->deleteButton());
    ASSERT_TRUE(answerDeleteQuestions(QString::number(shown) + "件 削除しました"));
    EXPECT_EQ(tunerRecordings(), before - shown);
    ASSERT_TRUE(test::waitUntil([&] {
        return scope->read(store::contentFilterConditionProvider).value().filter ==
               ContentFilter::all;
    }));
}

TEST_F(LibrarySelectionTest, TheBulkDeleteAsksInOrderAndStopsEveryRunningRecording) {
    loadRecordings();
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    const reservations::ScheduleRef ref{scope.get(), reader};
    test::awaitVoid(reservations::updateRecordScheduleList(address, ref));
    setCondition([](auto c) {
        return c.copyWith(ContentFilter::all, {}, ContentSortMode::newest, ContentViewMode::title);
    });
    auto* view = open();
    auto* rows = view->list();
    // The two running recordings (two services), a protected one and a plain one.
    QList<int> picks;
    for (int i = 0; i < rows->rows()->rowCount(); ++i)
        if (recording(rows->rows()->rowAt(i).content)) picks << i;
    ASSERT_EQ(picks.size(), 2);
    const int prot = rowWhere(rows, [](const QVariantMap& m) {
        const auto* o = store::contentOrigin(m);
        return o && o->krprotection() && !o->krrecordingstate();
    });
    ASSERT_GE(prot, 0);
    picks << prot;
    picks << rowWhere(rows, plain);
    selecting();
    for (int r : picks) tick(rows, r);
    ASSERT_EQ(ids().size(), 4);
    auto* bar = view->selectionBar();
    const int before = tunerRecordings();

    // Cancelled at each question: nothing deleted, the selection stays.
    const QString stopQ = "録画中のため、削除できません\n録画を停止しますか？";
    const QString protectQ = "保護されているため、削除できません\n保護を解除しますか？";
    const QString finalQ = "すべての番組を削除します\nよろしいですか？";
    auto unchanged = [&](const char* where) {
        EXPECT_EQ(tunerRecordings(), before) << where;
        EXPECT_EQ(ids().size(), 4) << where;
        EXPECT_TRUE(scope->read(store::selectionModeProvider).value()) << where;
        // The run has ended once its button is offered again.
        EXPECT_TRUE(test::waitUntil([&] { return bar->deleteButton()->options().isValid; }));
    };
    press(bar->deleteButton());
    ASSERT_TRUE(waitDialogText(stopQ));
    pressDialogCancel();
    unchanged("recording");
    EXPECT_TRUE(tuner->callsTo("FuncXSRDeleteRecordSchedule").isEmpty());

    press(bar->deleteButton());
    ASSERT_TRUE(waitDialogText(stopQ));
    pressDialogOk();
    ASSERT_TRUE(waitDialogText(protectQ));
    // Both running recordings were stopped, each through its own reservation.
    const auto stops = tuner->callsTo("FuncXSRDeleteRecordSchedule");
    ASSERT_EQ(stops.size(), 2);
    EXPECT_TRUE(stops[0].request.contains("9001") || stops[1].request.contains("9001"));
    EXPECT_TRUE(stops[0].request.contains("9002") || stops[1].request.contains("9002"));
    pressDialogCancel();
    unchanged("protected");

    // The list as the tuner has it now (nothing recording); the protection question, the
    // pause after the unprotect, then the last question.
    auto reader2 = std::make_shared<ProviderStateReader>(*scope);
    test::awaitVoid(store::loadContentList(
                        address, reader2,
                        QPointer<store::ContentListNotifier>(&scope->read(contentListProvider))),
                    30s);
    test::settle();
    press(bar->deleteButton());
    ASSERT_TRUE(waitDialogText(protectQ));
    pressDialogOk();
    ASSERT_TRUE(waitDialogText("しばらくお待ちください"));
    ASSERT_TRUE(waitDialogText(finalQ));
    pressDialogCancel();
    unchanged("final");
}

TEST_F(LibrarySelectionTest, ADeleteRefusedMidRunSaysHowManyWentAndStops) {
    loadRecordings();
    setCondition([](auto c) {
        return c.copyWith(ContentFilter::all, {}, ContentSortMode::newest, ContentViewMode::title);
    });
    auto* view = open();
    auto* rows = view->list();
    // Three plain recordings; the second of the run is refused by the tuner.
    QList<int> picks;
    QList<QVariantMap> run;
    for (int i = 0; i < rows->rows()->rowCount() && picks.size() < 3; ++i)
        if (plain(rows->rows()->rowAt(i).content)) {
            picks << i;
            run << rows->rows()->rowAt(i).content;
        }
    ASSERT_EQ(picks.size(), 3);
    const auto* refused = store::contentOrigin(run[1]);
    ASSERT_NE(refused, nullptr);
    tuner->mutateScenario(
        [&](sim::SimScenario& s) { s.add_refusedeleteids(refused->contentid()); });
    selecting();
    for (int r : picks) tick(rows, r);
    const int destroys = int(tuner->callsTo("FuncCdsDestroyObjectVideoItem").size());
    press(view->selectionBar()->deleteButton());
    ASSERT_TRUE(waitDialogText("すべての番組を削除します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(waitToast("1件 削除しました（2件は削除できませんでした）"));
    // Nothing more was sent after the refusal; what is left stays selected.
    EXPECT_EQ(tuner->callsTo("FuncCdsDestroyObjectVideoItem").size(), destroys + 2);
    EXPECT_TRUE(scope->read(store::selectionModeProvider).value());
    EXPECT_EQ(view->selectionFigures().count, 2);
}

// ---- the group page ---------------------------------------------------------------------

TEST_F(LibrarySelectionTest, TheGroupPageSortsPlaysWithItsGroupAndPops) {
    loadRecordings();
    auto* view = open();
    const int row = plainSeries(view->list());
    ASSERT_GE(row, 0);
    const auto items = view->list()->rows()->rowAt(row).items;
    ASSERT_GE(items.size(), 3);
    auto* page = openSeries(view, row);
    ASSERT_NE(page, nullptr);
    auto* list = page->list();
    ASSERT_EQ(list->rows()->rowCount(), items.size());
    EXPECT_TRUE(list->groupRows());
    EXPECT_EQ(page->sortLabel()->text(), "新しい順");
    const qint64 newest = *list->rows()->rowAt(0).contentKey();
    test::saveShot(win.get(), "library_group_page_desktop");
    // A sort change reorders at once.
    setCondition([](auto c) { return c.copyWith({}, {}, ContentSortMode::oldest); });
    EXPECT_EQ(page->sortLabel()->text(), "古い順");
    EXPECT_EQ(*list->rows()->rowAt(list->rows()->rowCount() - 1).contentKey(), newest);
    // A row plays with the group, in the library's order.
    played.clear();
    clickRow(list, 1);
    ASSERT_EQ(played.size(), 1);
    ASSERT_EQ(played[0].urlList.size(), items.size());
    for (int i = 0; i < list->rows()->rowCount(); ++i)
        EXPECT_EQ(played[0].urlList[i].value("key"), list->rows()->rowAt(i).content.value("key"));
    EXPECT_EQ(played[0].keyId, QString::number(*list->rows()->rowAt(1).contentKey()));
    EXPECT_TRUE(played[0].isResumePlay);

    // Selection mode: the library's cards and the bar; a partial delete stays.
    selecting();
    EXPECT_FALSE(list->groupRows());
    ASSERT_TRUE(page->selectionBar()->isVisible());
    clickRow(list, 0);
    EXPECT_EQ(page->selectionBar()->figuresText().left(2), "1件");
    test::saveShot(win.get(), "library_group_page_selection_desktop");
    press(page->selectionBar()->deleteButton());
    ASSERT_TRUE(waitDialogText("すべての番組を削除します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(waitToast("1件 削除しました"));
    ASSERT_TRUE(
        test::waitUntil([&] { return !scope->read(store::selectionModeProvider).value(); }));
    EXPECT_EQ(nav->currentPage(), page);
    ASSERT_TRUE(test::waitUntil([&] { return list->rows()->rowCount() == items.size() - 1; }));
    // One deleting the rest pops the page.
    selecting();
    press(page->selectionBar()->checkBox());
    press(page->selectionBar()->deleteButton());
    ASSERT_TRUE(waitDialogText("すべての番組を削除します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil([&] { return nav->currentPage() == view; }));
}

TEST_F(LibrarySelectionTest, TheLastRowDeletedFromItsMenuPopsWithFalse) {
    loadRecordings();
    setCondition([](auto c) { return c.copyWith(ContentFilter::cloud); });
    auto* view = open();
    int single = -1;
    for (int i = 0; i < view->list()->rows()->rowCount() && single < 0; ++i)
        if (view->list()->rows()->rowAt(i).items.size() == 1 &&
            plain(view->list()->rows()->rowAt(i).items[0]))
            single = i;
    ASSERT_GE(single, 0);
    QVariant result;
    GroupDetailRequest request{view->list()->rows()->keyNameOf(single),
                               view->list()->rows()->rowAt(single).seriesKey,
                               {},
                               std::nullopt};
    auto* page = new GroupDetailView(*scope, request);
    nav->push(page)->whenPopped(nav, [&](const QVariant& r) { result = r; });
    test::settle();
    ASSERT_EQ(page->list()->rows()->rowCount(), 1);
    page->list()->openMenu(0);
    ASSERT_TRUE(page->list()->chooseMenuRow("削除する"));
    ASSERT_TRUE(waitDialogText("番組を削除します、よろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(test::waitUntil([&] { return nav->currentPage() == view; }, 20s))
        << page->list()->rows()->rowCount() << " " << dialogTexts().join('|').toStdString();
    EXPECT_EQ(result.typeId(), QMetaType::Bool);
    EXPECT_FALSE(result.toBool());
}

TEST_F(LibrarySelectionTest, GroupRowsShowTheirStateAndTheirOwnRecordings) {
    loadRecordings();
    // A running recording whose channel the ranking lacks: "0" "viewer".
    auto* view = open();
    const auto& all = scope->read(contentListProvider).value();
    QList<QVariantMap> own;
    for (const QVariantMap& m : all)
        if (recording(m)) own << m;
    ASSERT_FALSE(own.isEmpty());
    const auto look = GroupItemThumbnail::look(own[0], {});
    EXPECT_EQ(look.viewerCount, "0");
    EXPECT_FALSE(look.isNew);
    // Opened with its own recordings in the title view under an excluding chip: they show.
    setCondition([](auto c) {
        return c.copyWith(ContentFilter::protected_, {}, {}, ContentViewMode::title);
    });
    own << all[rowOfPlain(all)];
    GroupDetailRequest request{"アニメ", "genre", [this](const PlayRequest& r) { played << r; },
                               own};
    auto* page = new GroupDetailView(*scope, request);
    nav->push(page);
    test::settle();
    ASSERT_EQ(page->list()->rows()->rowCount(), own.size());
    // Its rows zap through them.
    played.clear();
    const int playable = rowWhere(page->list(), [](const QVariantMap& m) { return recording(m); });
    clickRow(page->list(), playable);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].urlList.size(), own.size());
    // The pictures are decoded once, not at every paint.
    const int decoded = ContentCardThumbnail::decodeCount();
    page->list()->viewport()->repaint();
    page->list()->viewport()->repaint();
    EXPECT_EQ(ContentCardThumbnail::decodeCount(), decoded);
    // A width just under the wide threshold is narrow.
    const int wideFrom = 952 + Style::kLeftMenuWidth;
    EXPECT_FALSE(GroupItem::isWide(wideFrom - 1, false));
    EXPECT_TRUE(GroupItem::isWide(wideFrom, false));
    // Gone from the recordings list, gone from the page.
    const QVariant gone = own.last().value("key");
    scope->read(contentListProvider).update([&](QList<QVariantMap> l) {
        l.removeIf([&](const QVariantMap& m) { return m.value("key") == gone; });
        return l;
    });
    test::settle();
    EXPECT_EQ(page->list()->rows()->rowCount(), own.size() - 1);
    // initialConnection blocks the page, retryConnection does not.
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::initialConnection);
    test::settle();
    EXPECT_TRUE(page->connectionBarrier()->isVisible());
    EXPECT_FALSE(page->appBar()->menuButton()->button()->isEnabled());
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::retryConnection);
    test::settle();
    EXPECT_FALSE(page->connectionBarrier()->isVisible());
    EXPECT_TRUE(page->retryIndicator()->isVisible());
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::complete);
    test::settle();
    (void)view;
}

TEST_F(LibrarySelectionTest, AnUnplayableRowIsExplainedAndTheNarrowAndTvPagesLookRight) {
    loadRecordings();
    auto* view = open(900, 900);
    // An unplayable recording's row says so instead of playing.
    // One recording failed: no length, a failure bit.
    const int failed = rowOfPlain(scope->read(contentListProvider).value());
    ASSERT_GE(failed, 0);
    scope->read(contentListProvider).update([&](QList<QVariantMap> l) {
        l[failed].insert("target_duration", 0);
        l[failed].insert("failRecordState", 1);
        return l;
    });
    test::settle();
    const auto& all = scope->read(contentListProvider).value();
    ASSERT_FALSE(contentCardLook(all[failed]).playable);
    QList<QVariantMap> own{all[failed], all[rowOfPlain(all)]};
    GroupDetailRequest request{"失敗", "failed", [this](const PlayRequest& r) { played << r; },
                               own};
    auto* page = new GroupDetailView(*scope, request);
    nav->push(page);
    test::settle();
    EXPECT_FALSE(GroupItem::isWide(page->list()->viewport()->width(), false));
    test::saveShot(win.get(), "library_group_page_narrow_desktop");
    const int bad =
        rowWhere(page->list(), [](const QVariantMap& m) { return !contentCardLook(m).playable; });
    played.clear();
    clickRow(page->list(), bad);
    EXPECT_TRUE(played.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_TRUE(dialogTexts().contains("OK"));
    pressDialogOk();
    (void)view;
}

TEST_F(LibrarySelectionTest, TvGroupPage) {
    EditionScope tv(EditionScope::tv());
    loadRecordings();
    win = test::makeWindow(1920, 1080);
    nav = new Navigator(win.get());
    nav->resize(1920, 1080);
    nav->show();
    nav->push(new PlaceholderPage(QStringLiteral("ホーム")));
    const auto& groups = scope->read(store::groupedContentListByTitleProvider).value().groups;
    ASSERT_FALSE(groups.empty());
    GroupDetailRequest request{store::content_list_helper::getGroupTitle(groups[0].second),
                               groups[0].first,
                               {},
                               std::nullopt};
    auto* page = new GroupDetailView(*scope, request);
    nav->push(page);
    test::settle();
    EXPECT_TRUE(page->list()->groupRows());
    EXPECT_EQ(page->list()->rows()->rowCount(), groups[0].second.size());
    test::saveShot(win.get(), "library_group_page_tv");
}

// The group page's rows have the recording card's menu rows: a plain recording and one being
// recorded, and a protected one offers to unprotect.
TEST_F(LibrarySelectionTest, TheGroupRowsMenusAreTheCardsRows) {
    loadRecordings();
    const auto& all = scope->read(contentListProvider).value();
    QList<QVariantMap> own;
    for (const QVariantMap& m : all)
        if (recording(m)) own << m;
    ASSERT_FALSE(own.isEmpty());
    own << all[rowOfPlain(all)];
    for (const QVariantMap& m : all)
        if (const auto* o = store::contentOrigin(m);
            o && o->krprotection() && !recording(m) && contentCardLook(m).playable) {
            own << m;
            break;
        }
    (void)open();
    auto* page = new GroupDetailView(*scope, GroupDetailRequest{"行", "genre", {}, own});
    nav->push(page);
    test::settle();
    auto* list = page->list();
    struct Case {
        const char* name;
        std::function<bool(const QVariantMap&)> which;
        QStringList rows;
    };
    const std::vector<Case> cases{
        {"being recorded",
         [](const QVariantMap& m) { return recording(m); },
         {"Good!!", "録画を停止", "はじめから再生", "ハイライト再生", "番組詳細", "保護する",
          "削除する"}},
        {"plain",
         [](const QVariantMap& m) { return plain(m); },
         {"Good!!", "はじめから再生", "ハイライト再生", "番組詳細", "保護する", "削除する"}},
        {"protected",
         [](const QVariantMap& m) {
             const auto* o = store::contentOrigin(m);
             return o && o->krprotection() && !recording(m);
         },
         {"Good!!", "はじめから再生", "ハイライト再生", "番組詳細", "保護を解除する", "削除する"}},
    };
    for (const Case& c : cases) {
        const int row = rowWhere(list, c.which);
        ASSERT_GE(row, 0) << c.name;
        list->openMenu(row);
        test::settle();
        EXPECT_EQ(list->menuLabels(), c.rows) << c.name;
        if (std::string(c.name) == "plain")
            test::saveShot(win.get(), "library_group_row_menu_desktop");
        list->closeMenu();
        test::settle();
    }
}

// The detail page opened from the group's last row closes itself with false when that
// recording leaves the list; the emptied group page stays.
TEST_F(LibrarySelectionTest, TheDetailPageOfTheLastRecordingClosesWhenItGoes) {
    scope->overrideWith<reservations::ItemDetailOpener>(
        reservations::itemDetailOpenerProvider, [](ProviderScope& s) {
            return std::make_unique<detail::DetailPageOpener>(s, detail::DetailPageEnv{});
        });
    loadRecordings();
    const auto& all = scope->read(contentListProvider).value();
    const QVariantMap only = all[rowOfPlain(all)];
    (void)open();
    auto* page = new GroupDetailView(
        *scope, GroupDetailRequest{"行", "genre", {}, QList<QVariantMap>{only}});
    nav->push(page);
    test::settle();
    ASSERT_EQ(page->list()->rows()->rowCount(), 1);
    page->list()->openMenu(0);
    ASSERT_TRUE(page->list()->chooseMenuRow("番組詳細"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return qobject_cast<detail::ItemDetailView*>(nav->currentPage()) != nullptr; }));
    // The tuner deleted it (another app, the tuner's own menu): the list loses it.
    scope->read(contentListProvider).removeItem(only.value("key"));
    ASSERT_TRUE(test::waitUntil([&] { return nav->currentPage() == page; }));
    test::settle();
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(page->list()->rows()->rowCount(), 0);
}

// A protect the tuner refuses for one of the group's rows goes on with the others, says it
// failed, and keeps selection mode and the selection.
TEST_F(LibrarySelectionTest, AProtectRefusedPartWayOnTheGroupPage) {
    loadRecordings();
    auto* view = open();
    const int row = plainSeries(view->list());
    ASSERT_GE(row, 0);
    auto* page = openSeries(view, row);
    ASSERT_NE(page, nullptr);
    const int count = page->list()->rows()->rowCount();
    ASSERT_GE(count, 3);
    selecting();
    page->selectionBar()->params().onSelectAllChanged(true);
    test::settle();
    // The second row is gone from the tuner: its protect is refused.
    const qint64 gone = *page->list()->rows()->rowAt(1).contentKey();
    tuner->mutateScenario([&](sim::SimScenario& s) {
        auto* list = s.mutable_recordings();
        for (int i = 0; i < list->size(); ++i)
            if (list->Get(i).contentid() == gone) {
                list->DeleteSubrange(i, 1);
                break;
            }
    });
    press(page->selectionBar()->protectButton());
    ASSERT_TRUE(waitDialogText("すべての番組を保護します\nよろしいですか？"));
    pressDialogOk();
    ASSERT_TRUE(waitToast("番組の保護に失敗しました"));
    EXPECT_EQ(tuner->callsTo("FuncCdsUpdateObjectVideoItem").size(), count);
    int protectedRows = 0;
    for (int i = 0; i < page->list()->rows()->rowCount(); ++i)
        protectedRows +=
            store::ContentWrapper(page->list()->rows()->rowAt(i).content).isProtected();
    EXPECT_EQ(protectedRows, count - 1);
    EXPECT_TRUE(scope->read(store::selectionModeProvider).value());
    EXPECT_EQ(page->figures().contents.size(), count);
}
