#pragma once

// What the search result rows share: the context a list hands its rows (the tuner, the
// screen's callbacks, the list's one pulse of the recording dot), and the row base that
// carries the two menus of a row: the desktop's three-dot pop-up and the TV's action menu
// anchored on the row (one open menu app-wide). A row works out its state when it is made
// and again when what it watches changes, and paints itself.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "search/search_row_texts.h"
#include "store/recordings/content.h"
#include "ui/interactive_button.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace korvane::ui {
class ActionMenuItem;
class MenuController;
class PopupMenuButton;
}  // namespace korvane::ui

namespace korvane::search {

// The recording dot's pulse: one timer per list, running only while a recording row of that
// list is shown.
class RecordingDotPulse final : public QObject {
    Q_OBJECT
  public:
    explicit RecordingDotPulse(QObject* parent = nullptr);
    // The list's pulse (made on first use as a child of `list`).
    [[nodiscard]] static RecordingDotPulse* of(QWidget* list);
    // The dot's opacity now (1 while nothing pulses).
    [[nodiscard]] double value() const { return _value; }
    void attach(QWidget* row);
    void detach(QWidget* row);
    [[nodiscard]] bool running() const { return _timer.isActive(); }

  private:
    QTimer _timer;
    QSet<QWidget*> _rows;
    qint64 _start = 0;
    double _value = 1;
};

// The icons of a list's rows, drawn once per size for the whole list.
class RowPictureCache final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] static RowPictureCache* of(QWidget* list);
    [[nodiscard]] QPixmap pixmap(const QString& assetPath, QSize size);

  private:
    QHash<QString, QPixmap> _pixmaps;
};

struct SearchRowContext {
    ProviderScope* scope = nullptr;
    QString tunerUrl;
    bool tv = false;
    // The live viewer ranking of the last search (none asked: empty).
    std::function<QList<RankingInfo>()> liveRankings;
    // The recordings of the recorded list, in row order (the play list is made from them).
    std::function<std::vector<store::Content>()> recordedRows;
    PlayCallback onPlay;
    std::function<void(const OpenPlayerRequest&)> openPlayer;
    std::function<QDateTime()> now;
};

class SearchRowTile : public ui::InteractiveButton {
    Q_OBJECT
  public:
    SearchRowTile(std::shared_ptr<const SearchRowContext> ctx, QWidget* parent);
    ~SearchRowTile() override;

    // The entries of the menu this edition opens, as of now.
    [[nodiscard]] virtual RowMenu popupMenu() const = 0;
    [[nodiscard]] virtual RowMenu actionMenu() const = 0;
    [[nodiscard]] RowMenu currentMenu() const { return _ctx->tv ? actionMenu() : popupMenu(); }
    virtual void runOption(ui::PopupMenuOption option) = 0;

    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menuButton; }
    [[nodiscard]] ui::MenuController* tvMenu() const { return _tvMenu; }
    [[nodiscard]] QList<ui::ActionMenuItem*> actionMenuRows() const;
    [[nodiscard]] bool isTvMenuOpen() const;
    // Opens the TV action menu, or closes it when it is open.
    void toggleTvMenu();
    [[nodiscard]] const SearchRowContext& context() const { return *_ctx; }

  protected:
    [[nodiscard]] ProviderScope& scope() const { return *_ctx->scope; }
    [[nodiscard]] bool tv() const { return _ctx->tv; }
    [[nodiscard]] double ratio() const;
    [[nodiscard]] QDateTime now() const;
    // A desktop tap.
    virtual void tapped() = 0;
    void resizeEvent(QResizeEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    // The row's frame: a hover colour on the desktop, the white border on the TV while
    // focused or while its menu is open.
    void paintFrame(QPainter& p) const;
    // Width left of the menu button.
    [[nodiscard]] int contentRight() const;
    // Pulses the recording dot of this row while `on`.
    void setPulsing(bool on);
    [[nodiscard]] double pulse() const;
    // Draws an SVG asset into `box`.
    void drawAsset(QPainter& p, const QString& assetPath, const QRectF& box) const;

  private:
    std::shared_ptr<const SearchRowContext> _ctx;
    ui::PopupMenuButton* _menuButton = nullptr;
    ui::MenuController* _tvMenu = nullptr;
    QList<QPointer<ui::ActionMenuItem>> _tvRows;
    QPointer<RecordingDotPulse> _pulse;
    QPointer<RowPictureCache> _pictures;
};

}  // namespace korvane::search
