#pragma once

// The library's list: a model of rows keyed by series key (series view) or content key
// (title view), a delegate that paints each row as a series card or a recording card, and
// the list view that hit-tests the cards' check boxes and menu buttons, opens their menus
// and keeps the TV edition's focus itself. A change of one recording (its thumbnail
// arriving) updates that one row; likes and thumbnails are asked only for rows painted.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "library/content_card_thumbnail.h"
#include "library/content_list_like_count.h"
#include "store/recordings/content_list_helper.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace korvane::ui {
class MenuController;
}

namespace korvane::library {

class GroupCard;
class ContentCard;
class GroupItem;

// The group page's list: its rows are group item rows (outside selection mode) that zap
// through the group and tell the page of a delete.
struct GroupPageRows {
    QString groupKey;
    // The list to zap through when the page was given its own recordings; none: the group.
    std::function<QList<QVariantMap>()> zappingList;
    std::function<void(const QVariantMap&)> onDeleteContents;
};

// One row: a series (its key and recordings) or one recording.
struct LibraryRow {
    QString seriesKey;
    QList<QVariantMap> items;
    QVariantMap content;
    // The recording's key; none when it has no integer key. Read when first asked: a title
    // view of thousands of rows opens without reading every key.
    [[nodiscard]] std::optional<qint64> contentKey() const;
    // The series' title and whether it is being recorded, worked out when first needed.
    mutable std::optional<QString> keyName;
    mutable std::optional<bool> recording;

  private:
    mutable std::optional<std::optional<qint64>> _contentKey;
};

class ContentListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    // The rows of the series view (one per group) or of the title view (one per recording
    // of the single group). The same rows in the same order only announce the rows whose
    // recordings changed; anything else resets the model.
    void setSeries(const store::SeriesGroups& groups);
    void setContents(const QList<QVariantMap>& contents);

    [[nodiscard]] bool seriesView() const { return _series; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const LibraryRow& rowAt(int row) const;
    [[nodiscard]] int rowOfSeries(const QString& key) const;
    [[nodiscard]] int rowOfContent(qint64 key) const;
    // The series' title (the newest recording's), worked out once per row.
    [[nodiscard]] QString keyNameOf(int row) const;

    // How often the rows were replaced, and how many single-row changes were announced.
    [[nodiscard]] int resets() const { return _resets; }
    [[nodiscard]] int rowChanges() const { return _rowChanges; }
    // How many runs of neighbouring rows were removed without a reset.
    [[nodiscard]] int removals() const { return _removals; }

  private:
    void _apply(bool series, QList<LibraryRow> rows);
    // Removes the rows missing from `rows` when `rows` are the current ones in their order
    // with some taken out; false (nothing removed) otherwise.
    bool _removeMissing(bool series, const QList<LibraryRow>& rows);
    [[nodiscard]] static bool sameRow(bool series, const LibraryRow& a, const LibraryRow& b);

    bool _series = true;
    QList<LibraryRow> _rows;  // the series view's
    // The title view's recordings, and their rows as far as they were read.
    QList<QVariantMap> _contents;
    mutable std::vector<std::unique_ptr<LibraryRow>> _made;
    int _resets = 0;
    int _rowChanges = 0;
    int _removals = 0;
};

class ContentListRows;

class ContentListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit ContentListDelegate(ContentListRows* view);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

  private:
    ContentListRows* _view;
};

class ContentListRows final : public QListView {
    Q_OBJECT
  public:
    ContentListRows(ProviderScope& scope, PlayCallback onLinkPressed, QWidget* parent = nullptr);
    ~ContentListRows() override;

    [[nodiscard]] ContentListModel* rows() const { return _model; }
    [[nodiscard]] ProviderScope& scope() const { return _scope; }
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] QRect rowRect(int row) const;

    // The card actions of a row, as of now.
    [[nodiscard]] std::unique_ptr<ContentCard> contentCardAt(int row);
    [[nodiscard]] std::unique_ptr<GroupCard> groupCardAt(int row);
    [[nodiscard]] std::unique_ptr<GroupItem> groupItemAt(int row);

    // Makes this the group page's list.
    void setGroupPage(GroupPageRows page);
    [[nodiscard]] bool isGroupPage() const { return _groupPage.has_value(); }
    // The rows are group item rows now (the group page outside selection mode).
    [[nodiscard]] bool groupRows() const;
    // The geometry of a group item row (tests).
    [[nodiscard]] QRectF groupItemMenuButton(int row) const;
    // A row's like state (made when first needed, kept while the list lives).
    [[nodiscard]] std::shared_ptr<ContentListLikeCount> likesOf(const QVariantMap& content);
    [[nodiscard]] ContentCardThumbnail& thumbnailOf(const QVariantMap& content);
    // Asks the tuner for a recording's thumbnail, once per recording.
    void askThumbnail(qint64 key);

    // A row tapped as a person taps it (its card, not the check box or the menu button).
    void tapRow(int row);
    // The menu of a row: opened at its menu button (desktop) or anchored on it (TV).
    void openMenu(int row);
    void closeMenu();
    [[nodiscard]] bool isMenuOpen() const { return _menuRow >= 0; }
    [[nodiscard]] int menuRow() const { return _menuRow; }
    // The rows the open menu offers, as labels (tests).
    [[nodiscard]] QStringList menuLabels() const { return _menuLabels; }
    // Chooses the open menu's row with `label`; false when there is none.
    bool chooseMenuRow(const QString& label);

    // The thumbnails decoded and the likes and thumbnails asked for, by content key.
    [[nodiscard]] const QSet<qint64>& thumbnailsAsked() const { return _thumbnailsAsked; }
    [[nodiscard]] bool pulseRunning() const {
        return _pulse.state() == QAbstractAnimation::Running;
    }
    [[nodiscard]] double pulse() const { return _pulseValue; }

    // Painting state the delegate reads.
    [[nodiscard]] int hoveredRow() const { return _hoverRow; }
    [[nodiscard]] bool narrow() const;
    [[nodiscard]] double scale() const;
    void notePaintedRecording() const { _paintedRecording = true; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  signals:
    // A menu of a row opened or closed (the TV shell's one open menu).
    void menuOpenChanged(bool open);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    void _openDesktopMenu(int row);
    void _openTvMenu(int row);
    void _menuClosed();
    void _click(int row, QPointF pos);
    void _updatePulse();
    void _setHover(int row);
    void _relayout();

    ProviderScope& _scope;
    PlayCallback _onLinkPressed;
    ContentListModel* _model;
    ContentListDelegate* _delegate;
    QHash<qint64, std::shared_ptr<ContentListLikeCount>> _likes;
    QHash<qint64, ContentCardThumbnail> _thumbnails;
    QSet<qint64> _thumbnailsAsked;
    int _hoverRow = -1;
    int _pressRow = -1;
    QPointF _pressPos;
    int _menuRow = -1;
    QStringList _menuLabels;
    std::function<void(const QString&)> _chooseLabel;
    ui::MenuController* _menu;
    QWidget* _anchor;
    QVariantAnimation _pulse;
    QVariantAnimation _scroller;
    double _pulseValue = 1;
    int _laidOutHeight = -1;
    std::optional<GroupPageRows> _groupPage;
    mutable bool _paintedRecording = false;
};

}  // namespace korvane::library
