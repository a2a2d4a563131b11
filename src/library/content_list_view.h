#pragma once

// The recordings screen "録画リスト": the tuner's recordings as the library's condition shows
// them, one series card per series (series view) or one recording card per recording (title
// view), under the header with the view menu and the filter chips. It loads nothing itself:
// it follows the recordings list and the shared condition and selection, and asks the tuner
// for its one-touch recording when it opens. A lost connection closes it back to its
// navigator's first route.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace korvane::reservations {
class RemainingCapacitiesIndicator;
}

namespace korvane::library {

class ContentListAppBar;
class ContentListMenuButton;
class ContentListRows;
class FilterControls;
class SelectionControlBar;
struct SelectionFigures;

// The smallest integer "key" of a series' recordings (none without one); the list is not
// reordered.
[[nodiscard]] std::optional<qint64> _groupKey(const QList<QVariantMap>& items);

// Protects (or unprotects) every recording of `contents` after one question over
// `context`'s window, one toast at the end; true when every one was changed.
Future<bool> _protectMultipleContents(QWidget* context, ProviderScope& scope,
                                      const QList<QVariantMap>& contents, bool protect);

class ContentListView final : public QWidget {
    Q_OBJECT
  public:
    ContentListView(ProviderScope& scope, QString tunerUrl, PlayCallback onLinkPressed,
                    QWidget* parent = nullptr);
    ~ContentListView() override;

    // Closes the view menu when it is open (the TV shell's one open menu).
    void menuMayClose();

    [[nodiscard]] ContentListRows* list() const { return _list; }
    [[nodiscard]] ContentListAppBar* appBar() const { return _appBar; }
    [[nodiscard]] ContentListMenuButton* menuButton() const { return _menuButton; }
    [[nodiscard]] FilterControls* filterControls() const { return _chips; }
    [[nodiscard]] bool isMenuOpen() const { return _isMenuOpen; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] QString viewLabel() const;
    [[nodiscard]] QString sortLabel() const;
    [[nodiscard]] int errorCount() const { return _errorCount; }
    [[nodiscard]] bool menuEnabled() const;
    // The transparent layer that takes the body's taps while the menu is open.
    [[nodiscard]] QWidget* tapLayer() const { return _tapLayer; }
    // The selection bar (desktop, in selection mode) and what it shows.
    [[nodiscard]] SelectionControlBar* selectionBar() const { return _bar; }
    [[nodiscard]] const SelectionFigures& selectionFigures() const { return *_figures; }
    // The bulk actions of the selection bar; each completes with its result.
    Future<bool> protectMultipleContents(const QList<QVariantMap>& contents, bool protect);
    Future<bool> _deleteMultipleContents(const QList<QVariantMap>& contents);
    // Times the screen was rebuilt from its providers (once per loop turn at most).
    [[nodiscard]] int rebuilds() const { return _rebuilds; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _build();
    void _scheduleRebuild();
    void _rebuild();
    void _placeTv();
    void _menuOpened();
    void _menuClosed();
    void _refreshSelection();
    void _protectPressed();
    void _deletePressed();

    ProviderScope& _scope;
    QString _tunerUrl;
    PlayCallback _onLinkPressed;
    bool _isMenuOpen = false;
    bool _rebuildQueued = false;
    int _errorCount = 0;
    int _rebuilds = 0;
    ContentListAppBar* _appBar = nullptr;
    ContentListMenuButton* _menuButton = nullptr;
    FilterControls* _chips = nullptr;
    ContentListRows* _list = nullptr;
    QWidget* _body = nullptr;
    QWidget* _contents = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _summary = nullptr;
    QLabel* _viewLabel = nullptr;
    QLabel* _sortLabel = nullptr;
    QWidget* _tapLayer = nullptr;
    SelectionControlBar* _bar = nullptr;
    std::unique_ptr<SelectionFigures> _figures;
    bool _busy = false;  // a bulk action is running
    // TV
    QLabel* _tvTitle = nullptr;
    QWidget* _tvBox = nullptr;
    QLabel* _tvLabels = nullptr;
    reservations::RemainingCapacitiesIndicator* _tvIndicator = nullptr;
    QMetaObject::Connection _connection;
    bool _alive = true;
};

}  // namespace korvane::library
