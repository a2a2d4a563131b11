#pragma once

// "録画リスト": every recording grouped by series in a grid of three rows that scrolls
// sideways, under a row of major-genre chips. Group i stands in row i mod 3, so column c
// holds groups 3c, 3c+1 and 3c+2. The grid is a list view that lays out and paints only the
// columns in view: a library of 20,000 recordings has thousands of series. A tap opens the
// series page with that group's own recordings.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "home/ranking_info_card.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::home {

// The chips of a recordings list: "すべて" (240), then each major genre in the order it first
// occurs; 12 to 15 each a chip of its own named "未定義".
[[nodiscard]] QList<GenreChip> recordingGenreChips(const QList<QVariantMap>& list);
// The major genre of a recording: a recording without a genre is "未定義" (15).
[[nodiscard]] int recordingMajorGenre(const QVariantMap& map);

// The groups of the grid, one row per series.
class GroupedItemModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { titleRole = Qt::UserRole + 1, countRole, keyRole };
    explicit GroupedItemModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setGroups(std::shared_ptr<store::SeriesGroups> groups);
    // Puts a changed recording in place in the group that holds it (same key).
    void replaceContent(const QVariantMap& map);
    [[nodiscard]] const store::SeriesGroups& groups() const { return *_groups; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::shared_ptr<store::SeriesGroups> _groups = std::make_shared<store::SeriesGroups>();
    // Titles of the groups painted so far, for the groups now held.
    mutable QHash<int, QString> _titles;
    // A recording's key -> its group and place there; filled at the first replace.
    QHash<QString, std::pair<int, int>> _where;
};

// The group button: a 288 x 68 box with the group's newest title and its count, over two
// thinner bars, like a stack of cards; a white outline while hovered or focused.
class GroupedItemButton final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kColumnWidth = 314;  // 288 + 2 x 5 + 16
    static constexpr int kCellHeight = 86;    // three of them: the grid's 258
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kColumnWidth, kCellHeight};
    }
};

// The three-row grid.
class LazyVertical3xScrollList final : public QListView {
    Q_OBJECT
  public:
    explicit LazyVertical3xScrollList(QWidget* parent = nullptr);
    [[nodiscard]] GroupedItemModel* groupModel() const { return _model; }
    // The group at a row and column of the grid, -1 for an empty cell.
    [[nodiscard]] int groupAt(int row, int column) const;
    [[nodiscard]] int columnCount() const;

    // On the TV edition the focused group glides to a third of the way in (75 ms); elsewhere
    // the list view's own scrolling.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    // A vertical wheel belongs to the feed around the grid; a sideways one (or Shift and the
    // wheel) scrolls the grid.
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

  private:
    GroupedItemModel* _model;
};

class HomeSectionFullContents final : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        ProviderScope* scope = nullptr;
        // The plays of the series page: the feed's open-the-player request.
        PlayCallback onPlay;
    };
    explicit HomeSectionFullContents(Params params, QWidget* parent = nullptr);

    [[nodiscard]] GenreChipRow* chipRow() const { return _chips; }
    [[nodiscard]] LazyVertical3xScrollList* grid() const { return _grid; }
    [[nodiscard]] ui::HorizontalScrollButtons* gridButtons() const { return _gridButtons; }
    [[nodiscard]] QLabel* emptyLabel() const { return _empty; }
    [[nodiscard]] int selectedGenre() const { return _selected; }
    [[nodiscard]] const store::SeriesGroups& groups() const { return _model()->groups(); }
    [[nodiscard]] int derivations() const { return _derivations; }
    void selectGenre(int value);
    // Opens the series page of the group at a position.
    void openGroup(int position);
    void rebuildNow();

  private:
    [[nodiscard]] GroupedItemModel* _model() const { return _grid->groupModel(); }
    void _schedule();
    void _rebuild();
    [[nodiscard]] const QString& _seriesKey(const QString& title);
    // Follows each change of the recordings list: recordings changed in place that keep
    // their key, title, genre and start (a thumbnail, a resume position) are put in place in
    // their groups at the end of the turn; anything else works the groups out again.
    void _follow();

    Params _p;
    int _selected = 240;
    GenreChipRow* _chips = nullptr;
    QWidget* _chipBox = nullptr;
    LazyVertical3xScrollList* _grid = nullptr;
    ui::HorizontalScrollButtons* _gridButtons = nullptr;
    QLabel* _empty = nullptr;
    bool _pending = false;
    int _derivations = 0;
    // Each title's series key, worked out once.
    QHash<QString, QString> _seriesKeys;
    store::ContentListCursor _cursor;
    bool _needFull = true;
    QList<QVariantMap> _replaced;  // to put in place at the end of the turn
    int _lastSelected = -1;
};

}  // namespace korvane::home
