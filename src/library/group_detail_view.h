#pragma once

// The page of one group of the library: the recordings of one series (or every recording,
// the group "ALL", in the title view), or a group's own recordings when it is opened with
// them. It has no condition of its own: it follows the library's sort, error-only switch and
// selection, under the library's header (without its view-mode section). Its rows play with
// the group as the list to zap through; in selection mode they are the library's recording
// cards over the selection bar. A bulk delete that empties the group, or the last recording
// deleted from a row (or from the detail page opened from one), closes it; a lost connection
// closes everything above its navigator's first route.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "library/content_list_selection.h"
#include "library/group_detail_opener.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class QLabel;

namespace korvane::library {

class ContentListAppBar;
class ContentListRows;
class SelectionControlBar;

class GroupDetailView final : public QWidget {
    Q_OBJECT
  public:
    GroupDetailView(ProviderScope& scope, GroupDetailRequest request, QWidget* parent = nullptr);
    ~GroupDetailView() override;

    // Orders rows in place by a sort mode ("Goodが多い順" reads the likes).
    static void sortContents(QList<QVariantMap>& rows, store::ContentSortMode mode,
                             const store::LikesLookup& likes);

    // The rows shown, in order, and the group as it stands now (before the error-only view).
    [[nodiscard]] const QList<QVariantMap>& rows() const { return _rows; }
    [[nodiscard]] QList<QVariantMap> groupContents() const;
    [[nodiscard]] const SelectionFigures& figures() const { return _figures; }

    // Bulk actions of the selection bar; each completes with its result.
    Future<bool> protectMultipleContents(const QList<QVariantMap>& contents, bool protect);
    Future<bool> _deleteMultipleContents(const QList<QVariantMap>& contents);
    // A row's delete (or the detail page's): pops with false once the group is empty.
    void _onDeleteContents(QWidget* rowContext);

    [[nodiscard]] ContentListAppBar* appBar() const { return _appBar; }
    [[nodiscard]] ContentListRows* list() const { return _list; }
    [[nodiscard]] SelectionControlBar* selectionBar() const { return _bar; }
    [[nodiscard]] QLabel* sortLabel() const { return _sortLabel; }
    [[nodiscard]] QWidget* tapLayer() const { return _tapLayer; }
    [[nodiscard]] QWidget* connectionBarrier() const { return _barrier; }
    [[nodiscard]] QWidget* retryIndicator() const { return _retry; }
    [[nodiscard]] int errorCount() const { return _errorCount; }
    [[nodiscard]] bool isMenuOpen() const { return _isMenuOpen; }
    void menuMayClose();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _build();
    void _scheduleRebuild();
    void _rebuild();
    void _placeTv();
    void _placeOverlays();
    void _onSelectAllChanged(bool value);
    void _protectPressed();
    void _deletePressed();

    ProviderScope& _scope;
    GroupDetailRequest _request;
    // A group's own recordings: their keys in the given order, less those the list lost.
    mutable QList<QVariant> _ownKeys;
    QList<QVariantMap> _rows;
    SelectionFigures _figures;
    int _errorCount = 0;
    bool _isMenuOpen = false;
    bool _rebuildQueued = false;
    bool _busy = false;  // a bulk action is running
    ContentListAppBar* _appBar = nullptr;
    ContentListRows* _list = nullptr;
    SelectionControlBar* _bar = nullptr;
    QLabel* _sortLabel = nullptr;
    QWidget* _body = nullptr;
    QWidget* _tapLayer = nullptr;
    QWidget* _barrier = nullptr;
    QWidget* _retry = nullptr;
    QLabel* _tvTitle = nullptr;
    QLabel* _tvGroupTitle = nullptr;
    QMetaObject::Connection _connection;
};

}  // namespace korvane::library
