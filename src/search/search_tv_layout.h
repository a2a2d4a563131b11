#pragma once

// The search screen's layout on the TV edition, driven by a remote: the search box (OK opens
// the TV text entry), two category buttons with their counts, one result list at a time (the
// guide list of the live and guide rows, or the recorded list) and the filter column of the
// chosen category. The focus moves between them only by the arrow keys, as a remote moves it.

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
    // Chip i (0..3) of the guide (false) or recorded (true) column; 4 is the column's catcher.
    [[nodiscard]] QWidget* filterNode(bool recorded, int i) const;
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
    void _focusRows(bool recorded);
    void _focusLastRowOrCategory();
    QWidget* _categoryButton() const;
    bool _rowKey(QWidget* row, int key);
    [[nodiscard]] SearchResultList* _shownList() const;
    [[nodiscard]] double _r() const;

    ProviderScope& _scope;
    SearchScreenModel& _model;
    std::shared_ptr<const SearchRowContext> _rowsCtx;
    bool _connected;
    QLabel* _noTuner = nullptr;
    QWidget* _searchBox = nullptr;
    QLineEdit* _field = nullptr;
    QWidget* _body = nullptr;
    QPushButton* _epgButton = nullptr;
    QPushButton* _contentButton = nullptr;
    QWidget* _selectorCatcher = nullptr;
    QStackedWidget* _results = nullptr;
    SearchResultList* _guide = nullptr;
    SearchResultList* _recorded = nullptr;
    QStackedWidget* _filters = nullptr;
    std::array<std::array<QPointer<QWidget>, 5>, 2> _nodes{};
    QString _filterSignature;
    QPointer<QWidget> _lastRow;
    const void* _shownGuide = nullptr;
    const void* _shownContents = nullptr;
    quint64 _shownGuideKey = 0;
    QString _shownContentChannel;
    double _builtRatio = 0;
    bool _rebuildQueued = false;
};

}  // namespace korvane::search
