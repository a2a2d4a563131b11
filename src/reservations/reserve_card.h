#pragma once

// One row of the reservation list: the reservation's state marks, title, broadcast time,
// channel, genre, reservation and cloud marks, repeat rule, quality, expected size and likes,
// and the menu of what its state allows (like, stop, edit, delete, details). The desktop
// edition opens a pop-up menu where the card was pressed; the TV edition makes the card a
// focusable button that anchors an action menu.

#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "reservations/reservations_providers.h"
#include "store/recordings/content_helper.h"
#include "ui/popup_menu.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::reservations {

// "1回", "月-金", "月-土", "毎日", any other mask "毎週".
[[nodiscard]] QString repeatText(std::uint32_t repeat);

// What a card shows, from the reservation and what was looked up for it.
struct ReserveCardLook {
    bool editable = false;
    bool done = false;
    bool recording = false;
    bool failed = false;
    QString title;
    QString timeRange;
    QString channelNumber;
    QString channelName;
    QString genre;
    QString repeat;
    QString quality;
    QString size;
    // "assets/icons/reserve_error_icons.svg", "recording" (the painted pulsing dot) or empty.
    QString status;
    // "assets/icons/icon_yoyaku_overlap.svg", "assets/icons/icon_yoyaku.svg" or empty.
    QString reserveMark;
    bool cloud = false;
    bool showLikes = false;
    QString likes = QStringLiteral("-");
    bool liked = false;
    // The likes key (built from the title shown).
    QString likesKey;
};

struct ReserveCardInputs {
    std::optional<QString> epgTitle;
    std::optional<qint64> genreCode;
    std::optional<QVariantMap> channel;
    bool overlapping = false;
    std::optional<QVariantMap> likesEntry;
};

[[nodiscard]] ReserveCardLook reserveCardLook(const X_ScheduledRecordingItem& item,
                                              const ReserveCardInputs& inputs);
// The menu's entries in order, for a look and an edition.
[[nodiscard]] QList<ui::PopupMenuOption> reserveMenuOptions(const ReserveCardLook& look, bool tv);
// The TV menu's first focused entry.
[[nodiscard]] ui::PopupMenuOption reserveMenuInitialFocus(
    const QList<ui::PopupMenuOption>& options);

// The height of a card with `title` at `width`, in the edition of `context`.
[[nodiscard]] int reserveCardHeight(const QWidget* context, const QString& title, int width);

class ReserveCard final : public QWidget {
    Q_OBJECT
  public:
    ReserveCard(ProviderScope& scope, QString tunerUrl, X_ScheduledRecordingItem item,
                std::shared_ptr<store::ContentHelper> contentHelper, QWidget* parent = nullptr);
    ~ReserveCard() override;

    // The list hands a changed reservation to the card of its id; the card keeps its state.
    void setItem(const X_ScheduledRecordingItem& item);
    [[nodiscard]] const X_ScheduledRecordingItem& item() const { return _item; }
    [[nodiscard]] ReserveCardLook look() const;
    [[nodiscard]] const std::optional<QString>& epgTitle() const { return _epgTitle; }
    [[nodiscard]] bool titleLookedUp() const { return _lookedUp; }
    // The first card also draws a rule above it (TV).
    void setFirst(bool first);
    // The height the card takes at a width.
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] QList<ui::PopupMenuOption> menuOptions() const;
    [[nodiscard]] bool isMenuOpen() const { return _menuOpen; }
    // Opens the menu: at the last press on the desktop (none without one), anchored to the
    // card on TV.
    void openMenu();
    void closeMenu();
    // Runs a menu entry as if chosen.
    void choose(ui::PopupMenuOption option);
    [[nodiscard]] std::optional<QPoint> tapPosition() const { return _tapPosition; }

    // Up and Down on TV: the list moves the focus to the neighbouring card.
    void setVerticalHandler(std::function<bool(int key)> handler) {
        _vertical = std::move(handler);
    }
    // Focus gained or lost on TV: the list scrolls the card into view.
    void setFocusHandler(std::function<void(ReserveCard*)> handler) {
        _onFocus = std::move(handler);
    }

  signals:
    // The title lookup changed the card's height.
    void heightChanged();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void _lookUpTitle();
    void _readOverlap();
    void _fetchLikes();
    void _updatePulse();
    void _openDesktopMenu();
    void _openTvMenu();
    void _like(bool like);
    void _stop();
    void _edit();
    void _delete();
    void _details();
    [[nodiscard]] ScheduleRef _ref() const;

    ProviderScope& _scope;
    QString _tunerUrl;
    X_ScheduledRecordingItem _item;
    std::shared_ptr<store::ContentHelper> _helper;
    std::optional<QString> _epgTitle;
    std::optional<qint64> _genreCode;
    bool _lookedUp = false;
    bool _overlapping = false;
    std::optional<QPoint> _tapPosition;
    bool _liked = false;
    bool _hovered = false;
    bool _first = false;
    bool _menuOpen = false;
    double _pulse = 1;
    QTimer _pulseTimer;
    qint64 _pulseStart = 0;
    ui::MenuController* _menu = nullptr;
    QWidget* _anchor = nullptr;
    std::function<bool(int)> _vertical;
    std::function<void(ReserveCard*)> _onFocus;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvane::reservations
