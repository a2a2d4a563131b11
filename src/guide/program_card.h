#pragma once

// The widgets of the guide's focused cell: the programme card with its action menu and focus
// overlay, and the placeholder cell. The grid paints every other cell itself; only the cell
// that has focus (and its overlay and open menu) is a widget.

#include "core/state/provider_scope.h"
#include "guide/guide_layout.h"
#include "guide/guide_openers.h"
#include "ui/popup_menu.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::guide {

// The key of the card whose action menu is open (empty: none): every other card dims.
inline const StateProvider<QString> showActionProgramProvider{"showActionProgramProvider", {}};

// Arrow keys of a focused cell go to the grid, which moves the focus itself.
using DirectionalHandler = std::function<bool(int key)>;

// What the grid gives a programme card.
struct ProgramCardInputs {
    store::VideoEPGInfoEntity program;
    QString channelNumber;
    QString focusKey;
    QDateTime now;
    bool reserved = false;
    bool overlapping = false;
    QDateTime windowStart;
    // (end cache or none, global vertical centre): called when the card gains focus.
    std::function<void(std::optional<QDateTime>, double)> onFocus;
    std::optional<dovur::v1::X_ScheduledRecordingItem> reservation;
    std::optional<QVariantMap> channelMap;
    double r = 1;
    double width = kColumnWidth;
};

// The entries of a card's action menu, in order, for its state.
[[nodiscard]] QList<ui::PopupMenuItemData<ui::PopupMenuOption>> programMenuEntries(
    const CardLook& look);
// The record-now map of a programme on its column's channel.
[[nodiscard]] QVariantMap toProgramDataForRecord(const store::VideoEPGInfoEntity& program,
                                                 const QVariantMap& channel);
// The live playlist address of a "target_uri" that is plain http on the connected tuner, its
// tunnel or the local proxy; empty (and logged by scheme) for anything else.
[[nodiscard]] QString livePlaylistAddress(const QString& targetUri, const QString& tunerAddress);

class ExpandedProgramCardOverlay;

class ProgramCard final : public QWidget {
    Q_OBJECT
  public:
    ProgramCard(ProviderScope& scope, std::shared_ptr<GuideOpeners> openers,
                ProgramCardInputs inputs, QWidget* parent = nullptr);
    ~ProgramCard() override;

    // A change of the inputs keeps the card's state (focus, open menu).
    void setInputs(ProgramCardInputs inputs);
    [[nodiscard]] const ProgramCardInputs& inputs() const { return _in; }
    [[nodiscard]] CardLook look() const;
    void setDirectionalHandler(DirectionalHandler handler) { _directional = std::move(handler); }

    [[nodiscard]] bool isMenuOpen() const { return _menuOpen; }
    [[nodiscard]] ui::MenuController* menuController() const { return _menu; }
    [[nodiscard]] QList<ui::PopupMenuOption> menuOptions() const;
    [[nodiscard]] ExpandedProgramCardOverlay* overlay() const { return _overlay; }
    void openMenu();
    void menuClose();
    // Runs a menu entry as if chosen.
    void choose(ui::PopupMenuOption option);
    [[nodiscard]] bool canTakeFocus() const { return !look().ended; }

  signals:
    // After a reservation dialog that changed something.
    void reservationChanged();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

  private:
    void _showExpandOverlay();
    void _removeExpandOverlay();
    void _placeOverlay();
    void _buildMenu();
    void _showLive();
    void _stopRecording();
    void _startRecording();
    void _showReserveDialog();
    void _showDetails();
    [[nodiscard]] QString _tunerUrl() const;

    ProviderScope& _scope;
    std::shared_ptr<GuideOpeners> _openers;
    ProgramCardInputs _in;
    DirectionalHandler _directional;
    ui::MenuController* _menu = nullptr;
    QWidget* _anchor = nullptr;
    bool _menuOpen = false;
    QPointer<ExpandedProgramCardOverlay> _overlay;
};

// The enlarged copy of a short focused card, above the guide.
class ExpandedProgramCardOverlay final : public QWidget {
    Q_OBJECT
  public:
    ExpandedProgramCardOverlay(CardLook look, double r, QWidget* parent);
    [[nodiscard]] double scale() const { return _scale; }
    [[nodiscard]] const CardLook& look() const { return _look; }
    void finishAnimation();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    CardLook _look;
    double _r;
    double _scale = 0;
    QVariantAnimation* _grow;
};

// The focused empty cell.
class PlaceholderCell final : public QWidget {
    Q_OBJECT
  public:
    PlaceholderCell(QString focusKey, double r, QWidget* parent = nullptr);
    [[nodiscard]] const QString& focusKey() const { return _key; }
    void setDirectionalHandler(DirectionalHandler handler) { _directional = std::move(handler); }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    QString _key;
    double _r;
    DirectionalHandler _directional;
};

// Marks a cell widget as one that takes the arrow keys itself.
void markUsesArrowKeys(QWidget* cell, bool firstColumn);

}  // namespace korvane::guide
