#pragma once

// The search screen's layout on the TV edition, driven by a remote: the search box (OK opens
// the TV text entry), two category buttons with their counts, one result list at a time (the
// guide list of the live and guide rows, or the recorded list) and the filter column of the
// chosen category. The focus moves between them only by the arrow keys, as a remote moves it.

#include "app/focus/focus_node.h"
#include "core/state/provider_scope.h"
#include "search/search_row_tile.h"
#include "search/search_screen_model.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korvane::search {

class SearchResultList;

class SearchTvLayout final : public QWidget {
    Q_OBJECT
  public:
    SearchTvLayout(ProviderScope& scope, SearchScreenModel& model,
                   std::shared_ptr<const SearchRowContext> rows, bool isConnected,
                   QWidget* parent = nullptr);
    ~SearchTvLayout() override;

    // Follows the model (once per turn of the loop).
    void refresh();

    // ---- parts, for tests ---------------------------------------------------------------
    [[nodiscard]] QWidget* searchBox() const { return _searchBox; }
    [[nodiscard]] QLineEdit* field() const { return _field; }
    [[nodiscard]] QPushButton* epgButton() const { return _epgButton; }
    [[nodiscard]] QPushButton* contentButton() const { return _contentButton; }
    [[nodiscard]] SearchResultList* guideList() const { return _guide; }
    [[nodiscard]] SearchResultList* recordedList() const { return _recorded; }
    // The widget of filter node i (0..3: the chip's button; 4: the column's catcher) of the
    // guide (false) or recorded (true) column.
    [[nodiscard]] QWidget* filterNode(bool recorded, int i) const;
    // The focus nodes, which live as long as the layout.
    [[nodiscard]] FocusNode* searchFieldNode() const { return _searchFieldNode; }
    [[nodiscard]] FocusNode* epgButtonNode() const { return _epgButtonNode; }
    [[nodiscard]] FocusNode* contentButtonNode() const { return _contentButtonNode; }
    [[nodiscard]] FocusNode* filterFocusNode(bool recorded, int i) const;
    // The scope around the whole screen. While the search box has the focus it cannot take the
    // focus and traversal passes it by; it takes no key itself.
    [[nodiscard]] FocusNode* screenScopeNode() const { return _screenScopeNode; }
    // The empty-result view (shown when a search found nothing anywhere), or null.
    [[nodiscard]] QWidget* suggestionView() const { return _suggestion; }
    [[nodiscard]] QLabel* noTunerText() const { return _noTuner; }
    [[nodiscard]] static QString categoryText(const QString& label, std::size_t n);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _build();
    QWidget* _buildFilterColumn(bool recorded);
    void _rebuildFilterColumns();
    void _choose(ResultCategory category);
    void _launchTextInput();
    void _refreshSuggestion();
    void _focusLastRowOrCategory();
    void _syncScreenScope();
    [[nodiscard]] FocusNode* _selectedCategoryNode() const;
    [[nodiscard]] ResultFocusNodes& _rowNodes(bool recorded) const;
    bool _rowKey(bool recorded, int index, int key);
    bool _filterKey(int column, int index, int key);
    bool _categoryKey(bool recorded, int key);
    // Focuses row `index` of a list, building it first when it is out of view.
    bool _focusRow(bool recorded, int index);
    [[nodiscard]] SearchResultList* _shownList() const;
    [[nodiscard]] double _r() const;

    ProviderScope& _scope;
    SearchScreenModel& _model;
    FocusNode* _searchFieldNode;
    FocusNode* _epgButtonNode;
    FocusNode* _contentButtonNode;
    FocusNode* _dummyNode;
    FocusNode* _selectorCatcherNode;
    FocusNode* _screenScopeNode;
    std::array<std::array<FocusNode*, 5>, 2> _filterNodes{};
    std::shared_ptr<const SearchRowContext> _rowsCtx;
    bool _connected;
    QLabel* _noTuner = nullptr;
    QWidget* _searchBox = nullptr;
    QLineEdit* _field = nullptr;
    QWidget* _body = nullptr;
    QPushButton* _epgButton = nullptr;
    QPushButton* _contentButton = nullptr;
    QWidget* _selector = nullptr;
    QWidget* _resultRow = nullptr;
    QWidget* _suggestion = nullptr;
    SuggestionView _shownSuggestion;
    bool _suggestionBuilt = false;
    QStackedWidget* _results = nullptr;
    SearchResultList* _guide = nullptr;
    SearchResultList* _recorded = nullptr;
    QStackedWidget* _filters = nullptr;
    QString _filterSignature;
    const void* _shownGuide = nullptr;
    const void* _shownContents = nullptr;
    quint64 _shownGuideKey = 0;
    QString _shownContentChannel;
    double _builtRatio = 0;
    bool _rebuildQueued = false;
};

}  // namespace korvane::search
