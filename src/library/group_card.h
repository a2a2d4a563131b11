#pragma once

// The card of one series in the library's series view: the series title, the span of its
// recordings' dates, their count, and marks for recording now, not yet watched, protected
// and failed. A tap opens the series' page (or toggles the series' selection); its menu
// protects, unprotects or deletes the whole series (on TV it also opens the page).

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "library/content_card.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPainter;

namespace korvane::library {

enum class GroupCardMenuOption { deleteSeries, protectSeries, unProtectSeries, openSeries };
// "シリーズを削除", "シリーズを保護", "シリーズの保護を解除", "シリーズのタイトルを見る".
[[nodiscard]] QString optionLabel(GroupCardMenuOption option);
// "assets/icons/menu_series_trash.svg", ...
[[nodiscard]] QString groupCardMenuIconPath(GroupCardMenuOption option);

struct GroupCardLook {
    QString groupKey;
    QString keyName;
    // One recording: its date; more: the first and last start dates joined by " - ",
    // whatever the order of the items.
    QString dateSpan;
    QString countText;         // "12 件"
    bool isProtected = false;  // some recording is protected
    bool isRecording = false;  // some recording is being recorded
    bool isNew = false;        // some recording is not yet watched
    bool hasError = false;     // some recording failed
    // TV: the storage icon all recordings share; empty when they differ.
    QString storageIcon;
};

// Reads the items without reordering them (the list is the library's, shared).
[[nodiscard]] GroupCardLook groupCardLook(const QString& groupKey, const QString& keyName,
                                          const QList<QVariantMap>& items);
[[nodiscard]] QList<GroupCardMenuOption> groupCardMenuOptions(const GroupCardLook& look, bool tv);

struct GroupCardGeometry {
    QRectF row;
    QRectF checkBox;
    QRectF status;
    QRectF text;
    QRectF menuButton;
    double scale = 1;
    bool tv = false;
    bool selectionMode = false;
};

class GroupCardPainter final {
  public:
    GroupCardPainter() = delete;
    [[nodiscard]] static int rowHeight(const QFont& base, bool tv, double scale);
    [[nodiscard]] static GroupCardGeometry layout(const QRectF& row, bool selectionMode, bool tv,
                                                  double scale);
    [[nodiscard]] static CardHit hitTest(const GroupCardGeometry& g, QPointF pos);
    static void paint(QPainter& p, const GroupCardGeometry& g, const GroupCardLook& look,
                      const ContentCardState& state, const QFont& base, const ThemeData& theme);
};

// The actions of one series card. `context` is the widget it is painted on.
class GroupCard final {
  public:
    GroupCard(ProviderScope& scope, QList<QVariantMap> items, QString keyName, QString groupKey,
              PlayCallback onLinkPressed, QWidget* context);

    [[nodiscard]] GroupCardLook look() const { return groupCardLook(_groupKey, _keyName, _items); }

    // In selection mode toggles the series; else opens its page, and when that page closes
    // with true closes the library's page as well.
    void tap();
    void toggleSelection();
    void choose(GroupCardMenuOption option);
    // Opens the series' page; `followResult` closes the library after a true result.
    void _openSeries(bool followResult);
    void _deleteGroupContents();
    void _protectGroupContents(bool protect);

  private:
    ProviderScope& _scope;
    QList<QVariantMap> _items;
    QString _keyName;
    QString _groupKey;
    PlayCallback _onLinkPressed;
    QPointer<QWidget> _context;
};

}  // namespace korvane::library
