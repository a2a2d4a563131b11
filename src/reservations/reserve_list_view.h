#pragma once

// The reservation list screen: every reservation of the connected tuner, earliest start
// first, as one scrolling list of reservation cards under a header with their number and
// the remaining-capacity badge. It can be opened at one reservation, which it jumps to once
// that reservation is in the list; it closes back to its navigator's first route when the
// tuner connection is lost.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "reservations/remaining_capacity.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_card.h"
#include "reservations/reserve_list_openers.h"
#include "store/recordings/content_helper.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace korvane::ui {
class Spinner;
}

namespace korvane::reservations {

// The app's one content helper, once the database is open (none when it is not).
using ContentHelperSource = std::function<Future<std::shared_ptr<store::ContentHelper>>()>;
[[nodiscard]] Future<std::shared_ptr<store::ContentHelper>> databaseContentHelper();

// Opens the reservation dialog to edit `item` over `context` once the cloud question is
// answered (nothing when `context` has gone by then).
Future<void> _showEditReservationDialog(const QString& tunerUrl, const ScheduleRef& ref,
                                        QWidget* context, const X_ScheduledRecordingItem& item,
                                        const QString& title, const QString& channelNumber,
                                        const QString& channelName);
// Opens the detail page of a channel programme with its reservation above `context`;
// completes once that page has closed.
Future<void> _callItemDetailView(ProviderScope& scope, const QVariantMap& item, QWidget* context,
                                 const X_ScheduledRecordingItem& reservation);

// The list of rows, built only for the rows in view (and half a view around them), each
// card kept by its reservation id while that reservation stays in the list.
class ReserveRowList final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    ReserveRowList(ProviderScope& scope, QString tunerUrl, QWidget* parent = nullptr);

    void setItems(const ReservationList& items);
    void setContentHelper(std::shared_ptr<store::ContentHelper> helper);
    [[nodiscard]] const ReservationList& items() const { return _items; }
    // Laid out and shown: a jump can be made.
    [[nodiscard]] bool isAttached() const;
    // Puts row `index` at the top of the view (as far as the list reaches), at once.
    void jumpToIndex(int index);
    // The cards that exist now, in list order.
    [[nodiscard]] QList<ReserveCard*> cards() const;
    [[nodiscard]] ReserveCard* cardFor(std::uint32_t id) const { return _cards.value(id); }
    // Row `index` made (scrolled to when needed) and focused.
    bool focusRow(int index);
    [[nodiscard]] int rowTop(int index) const;
    [[nodiscard]] int indexOf(std::uint32_t id) const;
    [[nodiscard]] int placeholders() const { return int(_spinners.size()); }
    // How many cards were made over the list's life (the benchmark reads it).
    [[nodiscard]] int cardsMade() const { return _made; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    // The list itself is where the TV's Right from the menu lands (the first element in
    // reading order): it hands the focus on to the first card.
    void focusInEvent(QFocusEvent* e) override;

  private:
    void _relayout();
    void _measure();
    void _place();
    void _scrollCardIntoView(ReserveCard* card);

    ProviderScope& _scope;
    QString _tunerUrl;
    ReservationList _items;
    std::shared_ptr<store::ContentHelper> _helper;
    std::vector<int> _heights;
    std::vector<int> _tops;
    QHash<std::uint32_t, ReserveCard*> _cards;
    std::vector<ui::Spinner*> _spinners;
    int _measuredWidth = -1;
    int _made = 0;
    QVariantAnimation* _scroller;
};

// The desktop header: the back button, the title "予約リスト" and the capacity badge.
class FilterControls final : public QWidget {
    Q_OBJECT
  public:
    explicit FilterControls(ProviderScope& scope, QWidget* parent = nullptr);
    [[nodiscard]] RemainingCapacitiesIndicator* indicator() const { return _indicator; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    QWidget* _back;
    QLabel* _title;
    RemainingCapacitiesIndicator* _indicator;
};

class ReserveListView final : public QWidget {
    Q_OBJECT
  public:
    ReserveListView(ProviderScope& scope, QString tunerUrl,
                    std::optional<std::uint32_t> targetReserveId = std::nullopt,
                    ContentHelperSource contentHelper = {}, QWidget* parent = nullptr);
    ~ReserveListView() override;

    // The screen shown again with another target: a new one jumps again.
    void setTargetReserveId(std::optional<std::uint32_t> id);
    [[nodiscard]] std::optional<std::uint32_t> targetReserveId() const { return _target; }
    [[nodiscard]] bool scrollPending() const { return _scrollPending; }
    [[nodiscard]] int jumps() const { return _jumps; }
    [[nodiscard]] ReserveRowList* list() const { return _list; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] RemainingCapacitiesIndicator* indicator() const { return _indicator; }
    [[nodiscard]] bool contentHelperReady() const { return _helper != nullptr; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _build();
    void _refresh();
    void _scheduleTryScroll();
    void _tryScrollToTarget();
    [[nodiscard]] bool _targetInList() const;
    [[nodiscard]] bool _shown() const;

    ProviderScope& _scope;
    QString _tunerUrl;
    std::optional<std::uint32_t> _target;
    ContentHelperSource _source;
    std::shared_ptr<store::ContentHelper> _helper;
    bool _scrollPending = true;
    bool _targetSeen = false;
    bool _alive = true;
    int _jumps = 0;
    ReserveRowList* _list = nullptr;
    QLabel* _count = nullptr;
    QLabel* _tvTitle = nullptr;
    QWidget* _tvBox = nullptr;
    RemainingCapacitiesIndicator* _indicator = nullptr;
    QMetaObject::Connection _connection;
};

// Pushes the list above `above` (at `scrollToId` when given); completes once it has closed.
Future<void> openReserveListPage(QWidget* above, ProviderScope& scope, const QString& tunerUrl,
                                 std::optional<std::uint32_t> scrollToId);

}  // namespace korvane::reservations
