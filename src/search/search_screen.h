#pragma once

// The search screen: a search field with the recent searches under it while it is edited,
// and the results of the last search in tabs (programmes paged by channel, recordings, the
// trend words). Without a connected tuner it shows the trend words only, under the title
// "HOT WORD". It is made anew for every opening, over its own SearchScreenModel, which does
// all the searching; the screen draws the model's state and hands it the user's actions.
//
// The TV edition gets a layout of its own; the desktop layout is this one.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "search/search_screen_model.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace korvane::store {
class LocalSearcher;
struct Channel;
struct Content;
struct VideoEPGInfoEntity;
}  // namespace korvane::store

namespace korvane::ui {
class CommonBackButton;
class CustomTabBar;
class Spinner;
class TabController;
}  // namespace korvane::ui

namespace korvane::search {

class HorizontalChannelList;
class LastUpdatedIndicator;
class ResultCover;
class SearchHistoryList;
class SearchResultList;
class SearchResultPager;
class SearchTvLayout;

// The rows of the result lists; the default gives plain rows (title, date text, channel).
class SearchRowFactory {
  public:
    virtual ~SearchRowFactory() = default;
    [[nodiscard]] virtual QWidget* channelRow(const store::Channel& channel, QWidget* parent);
    [[nodiscard]] virtual QWidget* epgRow(const store::VideoEPGInfoEntity& item, QWidget* parent);
    [[nodiscard]] virtual QWidget* contentRow(const store::Content& content, QWidget* parent);
    // Every row of a list is this high.
    [[nodiscard]] virtual int rowHeight() const { return 64; }
};

class SearchScreen final : public QWidget {
    Q_OBJECT
  public:
    // The tab indices with a tuner.
    static constexpr int kProgrammeTab = 0;
    static constexpr int kRecordedTab = 1;
    static constexpr int kHotWordTab = 2;
    static constexpr int kCancelMs = 200;

    struct Params {
        QString tunerUrl;
        bool isConnected = false;
        PlayCallback onPlay;
        // The shell's one open-the-player request.
        std::function<void(const OpenPlayerRequest&)> openPlayer;
        // Tests: the clock and the trend refresh (none: the system's and the vendor's).
        std::function<QDateTime()> now;
        std::function<Future<void>()> refreshExternalInformation;
        std::shared_ptr<SearchRowFactory> rows;  // none: plain rows
    };

    SearchScreen(ProviderScope& scope, Params params, QWidget* parent = nullptr);
    ~SearchScreen() override;

    [[nodiscard]] SearchScreenModel& model() { return *_model; }
    [[nodiscard]] bool isConnected() const { return _params.isConnected; }

    // ---- the controls' tests ----------------------------------------------------------
    [[nodiscard]] bool showCancel() const;
    [[nodiscard]] bool showBackButton() const { return !showCancel(); }
    [[nodiscard]] bool showClearInField() const;
    [[nodiscard]] int keyboardHeight() const { return 0; }  // no on-screen keyboard here
    [[nodiscard]] bool clearButtonHovered() const { return _clearHovered; }

    // ---- parts, for tests ---------------------------------------------------------------
    [[nodiscard]] QLineEdit* field() const { return _field; }
    [[nodiscard]] QWidget* clearButton() const { return _clear; }
    [[nodiscard]] QPushButton* cancelButton() const { return _cancel; }
    [[nodiscard]] QLabel* title() const { return _title; }
    [[nodiscard]] SearchHistoryList* historyList() const { return _history; }
    [[nodiscard]] ui::CustomTabBar* tabBar() const { return _tabBar; }
    [[nodiscard]] ui::TabController* tabController() const { return _tabs; }
    [[nodiscard]] QStackedWidget* pages() const { return _pages; }
    [[nodiscard]] SearchResultPager* pager() const { return _pager; }
    [[nodiscard]] SearchResultList* recordedList() const { return _recorded; }
    [[nodiscard]] SearchResultList* hotWordList() const { return _hotWords; }
    [[nodiscard]] QWidget* resultArea() const { return _resultArea; }
    // Whether the results can be seen (a run under way covers them).
    [[nodiscard]] bool resultsShown() const;
    [[nodiscard]] QWidget* suggestionArea() const { return _suggestion; }
    [[nodiscard]] QStackedWidget* chipArea() const { return _chipArea; }
    [[nodiscard]] LastUpdatedIndicator* indicator() const { return _indicator; }
    [[nodiscard]] HorizontalChannelList* channelList() const { return _channels; }
    [[nodiscard]] QWidget* channelStrip() const { return _channelStrip; }
    // The chip row of tab 0 or 1 (none without a tuner).
    [[nodiscard]] QWidget* chipRow(int tab) const { return _chipRows[tab]; }
    // The result list of the pager's current page.
    [[nodiscard]] SearchResultList* currentPageList() const;
    // The TV edition's layout (none on the desktop).
    [[nodiscard]] SearchTvLayout* tvLayout() const { return _tvLayout; }

    // ---- tabs -------------------------------------------------------------------------
    [[nodiscard]] QStringList tabLabels() const;
    [[nodiscard]] QStringList tabCounts() const;
    [[nodiscard]] std::vector<bool> tabEnables() const;
    // The widths for a window width (equal shares unless they are too narrow).
    [[nodiscard]] static std::vector<int> tabWidthsFor(int windowWidth, int tabCount);
    // "(12)", "(99+)", or nothing without a keyword.
    [[nodiscard]] static QString countText(std::size_t n, bool hasKeyword);

    // ---- actions ------------------------------------------------------------------------
    void onCancel();
    void clearPressed();
    // A tap on a trend word: its local hits are counted through a searcher of its own (the
    // screen's run is never superseded); none opens the web search, else the choice dialog.
    Future<void> hotWordTapped(const QString& query);
    // A trend word's rows and its count as the tab shows it.
    [[nodiscard]] int hotWordTrendLength() const;
    // Back (Escape, the back button): closes an open chip menu first, else leaves the screen.
    // True when it closed a menu.
    bool handleBack();
    // Brings the first row starting at or after `t` of the programme results into view.
    void scrollToTimeline(const QDateTime& t);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    [[nodiscard]] std::shared_ptr<SearchRowFactory> _defaultRows();
    void _buildNormal();
    void _buildTv();
    QWidget* _buildHeader();
    QWidget* _buildResultArea();
    void _refresh();
    void _scheduleRefresh();
    void _refreshHeader();
    void _refreshTabs();
    void _refreshPages();
    void _refreshHotWords();
    void _refreshSuggestion();
    void _refreshChips(bool remakeNow = false);
    void _setChipRow(int tab, QWidget* row);
    void _refreshChannelStrip();
    [[nodiscard]] QWidget* _chipRowFor(int tab);
    void _later(std::function<void()> f);
    void _onFocusChanged();
    void _afterHistorySearch();
    void _hotWordCounted(const QString& query, bool programmes, bool recordings);
    [[nodiscard]] QWidget* _programmePage(int page, QWidget* parent);
    [[nodiscard]] QDateTime _now() const;

    ProviderScope& _scope;
    Params _params;
    std::shared_ptr<SearchRowFactory> _rows;
    std::unique_ptr<SearchScreenModel> _model;
    std::unique_ptr<store::LocalSearcher> _tapSearcher;

    QLineEdit* _field = nullptr;
    QWidget* _clear = nullptr;
    QLabel* _title = nullptr;
    ui::CommonBackButton* _back = nullptr;
    QWidget* _cancelSlot = nullptr;
    QPushButton* _cancel = nullptr;
    QVariantAnimation* _cancelAnim = nullptr;
    QWidget* _progressRow = nullptr;
    ui::Spinner* _spinner = nullptr;
    SearchHistoryList* _history = nullptr;
    QWidget* _resultArea = nullptr;
    // Over the result area while a run is under way (see ResultCover).
    ResultCover* _resultCover = nullptr;
    QWidget* _tabArea = nullptr;
    QWidget* _suggestion = nullptr;
    ui::TabController* _tabs = nullptr;
    ui::CustomTabBar* _tabBar = nullptr;
    QStackedWidget* _pages = nullptr;
    SearchResultPager* _pager = nullptr;
    SearchResultList* _recorded = nullptr;
    SearchResultList* _hotWords = nullptr;
    QStackedWidget* _chipArea = nullptr;
    QWidget* _chipRows[2] = {nullptr, nullptr};
    QString _chipSignatures[2];
    QWidget* _indicatorSlot = nullptr;
    LastUpdatedIndicator* _indicator = nullptr;
    HorizontalChannelList* _channels = nullptr;
    QWidget* _channelStrip = nullptr;
    SearchTvLayout* _tvLayout = nullptr;

    bool _refreshPending = false;
    bool _chipsPending = false;
    bool _fieldFocused = false;
    bool _clearHovered = false;
    bool _cancelShown = false;
    // What the lists show now, so a change of the model rebuilds only what changed.
    const void* _shownResults = nullptr;
    const void* _shownContents = nullptr;
    std::vector<ChannelKey> _shownPagedKeys;
    QVariantMap _shownTrends;
    QString _shownTrendKeyword;
    SuggestionView _shownSuggestion;
    bool _suggestionBuilt = false;
};

}  // namespace korvane::search
