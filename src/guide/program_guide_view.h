#pragma once

// The grid programme guide: one wave's channels side by side, time running down over eight
// days from the current hour. The hour column, the channel bar and the grid share one
// horizontal and one vertical offset (real numbers); the grid paints only the cells in view,
// and only the focused cell is a widget, found again by its stable key after every publish.

#include "app/focus/focus_node.h"
#include "core/state/provider_scope.h"
#include "guide/epg_group_provider.h"
#include "guide/guide_layout.h"
#include "guide/guide_openers.h"

#include <QAbstractButton>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::ui {
class MenuController;
}

namespace korvane::guide {

class ProgramGuideView;
class ProgramCard;

// The ids of the reservations that overlap another, taken from the reservation-event sets.
inline const StateProvider<QSet<qint64>> guideOverlapIdsProvider{"guideOverlapIdsProvider", {}};

// The painted grid: columns of cells under the shared offsets.
class ProgramTable final : public QWidget {
    Q_OBJECT
  public:
    explicit ProgramTable(ProgramGuideView* view, QWidget* parent = nullptr);
    // How many cells the last paint drew (for the benchmark's baseline).
    [[nodiscard]] int lastPaintedCells() const { return _paintedCells; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    ProgramGuideView* _view;
    int _paintedCells = 0;
};

// The hour labels, under the vertical offset.
class HourColumn final : public QWidget {
    Q_OBJECT
  public:
    explicit HourColumn(ProgramGuideView* view, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    ProgramGuideView* _view;
};

// The row of channel headers, under the horizontal offset. It lays its row out again only
// when the channels' identities change.
class ChannelNamesBar final : public QWidget {
    Q_OBJECT
  public:
    using LogoFunction =
        std::function<QPixmap(ChannelType, qint64 networkId, qint64 tsId, qint64 serviceId)>;
    ChannelNamesBar(ProgramGuideView* view, LogoFunction logo, QWidget* parent = nullptr);
    // Takes the channels of a new state; true when the row was built anew.
    bool setChannels(ChannelType wave, const QList<store::Channel>& channels);
    [[nodiscard]] static bool isSameChannels(const QList<store::Channel>& a,
                                             const QList<store::Channel>& b);
    [[nodiscard]] int builds() const { return _builds; }
    [[nodiscard]] const QList<store::Channel>& channels() const { return _channels; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    struct Cell {
        QString name;
        QString number;
        QPixmap logo;
    };
    ProgramGuideView* _view;
    LogoFunction _logo;
    QList<store::Channel> _channels;
    QList<Cell> _row;
    bool _hasRow = false;
    int _builds = 0;
};

struct ProgramGuideViewOptions {
    std::function<QDateTime()> clock;  // system clock when empty
    int refreshIntervalMs = 30000;     // the on-air refresh
    int waitIntervalMs = 500;          // the wait for a time to be loaded
    std::optional<double> sizeRatio;   // the edition's when none
    // The overlap marks follow the reservation-event sets (tests set the ids themselves).
    bool overlapsFromEventSets = true;
};

class ProgramGuideView final : public QWidget {
    Q_OBJECT
  public:
    using Options = ProgramGuideViewOptions;

    ProgramGuideView(ProviderScope& scope, std::shared_ptr<GuideOpeners> openers,
                     FocusNode* waveButtonFocusNode = nullptr,
                     FocusNode* dateButtonFocusNode = nullptr, Options options = {},
                     QWidget* parent = nullptr);
    ~ProgramGuideView() override;

    [[nodiscard]] ProviderScope& scope() const { return _scope; }
    [[nodiscard]] double r() const;
    [[nodiscard]] ChannelType wave() const { return _wave; }
    [[nodiscard]] EPGGroupNotifier& loader(ChannelType wave) const;
    [[nodiscard]] const EPGLoadState& state() const;
    [[nodiscard]] QDateTime baseTime() const { return _baseTime; }
    [[nodiscard]] QDateTime now() const { return _nowValue; }
    [[nodiscard]] QDateTime visibleDate() const { return _visibleDate; }
    [[nodiscard]] double verticalOffset() const { return _vOffset; }
    [[nodiscard]] double horizontalOffset() const { return _hOffset; }
    [[nodiscard]] double maxVerticalOffset() const;
    [[nodiscard]] double maxHorizontalOffset() const;
    // The base time plus round((o + H/2 + 100) / 300 r × 60) minutes, H the window height.
    [[nodiscard]] QDateTime visibleTime() const;

    void setVerticalOffset(double offset);
    void setHorizontalOffset(double offset);
    // Scrolls every column and the hour column to the time (shown in the middle).
    void scrollToTime(const QDateTime& t);
    void scrollToNow() { scrollToTime(_clockNow()); }
    // Scrolls to the time when it is loaded; otherwise says "まだロード中です".
    void jumpToTime(const QDateTime& t);
    // That day at the visible time's hour and minute.
    void jumpToDate(const QDateTime& day);
    void switchWave(ChannelType wave);
    // The 30 s step: now, the channel lists and the on-air programmes.
    void refreshNow();
    void applyPresentInfos();

    // The two texts of a date: "M/D" and "(曜)".
    [[nodiscard]] static std::pair<QString, QString> formatDate(const QDateTime& t);

    // Focus, by the cells' stable keys.
    [[nodiscard]] QString focusedKey() const { return _focusedKey; }
    [[nodiscard]] QWidget* focusedCell() const { return _cell; }
    [[nodiscard]] ProgramCard* focusedCard() const;
    // Focuses the cell of the key; false when it has none or cannot take focus.
    bool focusKey(const QString& key);
    // One arrow key from the focused cell.
    bool handleDirectional(int key);

    [[nodiscard]] QAbstractButton* waveButton() const { return _waveButton; }
    [[nodiscard]] QAbstractButton* dateButton() const { return _dateButton; }
    [[nodiscard]] ui::MenuController* waveMenu() const { return _waveMenu; }
    [[nodiscard]] ui::MenuController* dateMenu() const { return _dateMenu; }
    [[nodiscard]] ProgramTable* table() const { return _table; }
    [[nodiscard]] HourColumn* hourColumn() const { return _hours; }
    [[nodiscard]] ChannelNamesBar* channelBar() const { return _bar; }
    [[nodiscard]] QWidget* messageLabel() const;
    [[nodiscard]] QWidget* progressIndicator() const;
    [[nodiscard]] bool isWaiting() const { return _waitTimer.isActive(); }
    [[nodiscard]] const QSet<qint64>& overlapIds() const { return _overlapIds; }

    // For the grid and its parts.
    [[nodiscard]] const QList<GuideColumnLayout>& layouts() const { return _layouts; }
    [[nodiscard]] int totalHours() const;
    [[nodiscard]] QRectF cellRect(int column, int cell) const;  // in the table's coordinates
    [[nodiscard]] CardLook lookOf(int column, const EPGProgramItem& item) const;
    [[nodiscard]] std::optional<QVariantMap> channelMapOf(const store::Channel& channel) const;
    QPixmap logo(ChannelType wave, qint64 networkId, qint64 tsId, qint64 serviceId);
    void paintCell(QPainter& p, int column, int cell, const QRectF& rect);

  signals:
    void verticalOffsetChanged(double offset);
    void horizontalOffsetChanged(double offset);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] QDateTime _clockNow() const;
    void _buildLeftPanel(FocusNode* waveNode, FocusNode* dateNode);
    void _layoutChildren();
    void _onState();
    void _rebuildLayouts();
    void _rebuildIndex();
    void _placeCell();
    void _firstFocus();
    void _updateVisibleDate(const QDateTime& t);
    void _waitAndScrollTo(const QDateTime& t, ChannelType wave);
    void _afterFirstFrame();
    void _readChannelLists();
    [[nodiscard]] bool _canFocusItem(int column, int item) const;
    [[nodiscard]] int _itemAt(int column, const QDateTime& t) const;
    bool _moveColumn(int column, int step);
    bool _moveWithin(int column, const QDateTime& anchor, int step);
    void _ensureTimeRangeVisible(const QDateTime& start, const QDateTime& end);
    void _scrollToColumn(int column);
    [[nodiscard]] QWidget* _makeCell(int column, int item, const QString& key);
    void _updateCardInputs();

    ProviderScope& _scope;
    std::shared_ptr<GuideOpeners> _openers;
    Options _options;
    ChannelType _wave = ChannelType::tr;
    QDateTime _baseTime;
    double _vOffset = 0;
    double _hOffset = 0;
    QDateTime _nowValue;
    QDateTime _visibleDate;
    QHash<int, QList<QVariantMap>> _channelLists;
    // Each wave's on-air programmes, made from the channel list they came from.
    struct PresentInfos {
        QList<QVariantMap> from;
        QList<store::VideoEPGInfoEntity> infos;
    };
    QHash<int, PresentInfos> _presentInfos;
    QHash<QString, QString> _logoCache;
    QSet<qint64> _overlapIds;
    QList<GuideColumnLayout> _layouts;
    QHash<QString, std::pair<int, int>> _index;  // focus key -> (column, item)
    QString _focusedKey;
    std::pair<int, QDateTime> _anchor{-1, {}};
    QPointer<QWidget> _cell;
    bool _firstFocusDone = false;
    quint64 _layoutRevision = ~quint64(0);
    ChannelType _layoutWave = ChannelType::tr;
    QTimer _refreshTimer;
    QTimer _waitTimer;
    QCache<QString, QPixmap> _cellCache;

    QWidget* _leftPanel = nullptr;
    QAbstractButton* _waveButton = nullptr;
    QAbstractButton* _dateButton = nullptr;
    ui::MenuController* _waveMenu = nullptr;
    ui::MenuController* _dateMenu = nullptr;
    QList<QWidget*> _waveChecks;
    QList<QWidget*> _dateLabels;
    QWidget* _corner = nullptr;
    HourColumn* _hours = nullptr;
    ChannelNamesBar* _bar = nullptr;
    ProgramTable* _table = nullptr;
    QWidget* _message = nullptr;
    QWidget* _spinner = nullptr;
    std::unique_ptr<FocusNode> _ownWaveNode;
    std::unique_ptr<FocusNode> _ownDateNode;
    QList<QMetaObject::Connection> _loaderConnections;
};

}  // namespace korvane::guide
