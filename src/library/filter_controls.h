#pragma once

// The library's filter chips: "すべて", then the chips the recordings give cause for
// ("未視聴", "クラウド", "保護" and one per genre), in the filters' order. Choosing a chip
// sets the library's filter; while the error-only view is on the bar is dimmed and ignores
// input.

#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"
#include "ui/interactive_button.h"

#include <QList>
#include <QVariantMap>

#include <QScrollArea>
#include <QWidget>
#include <optional>

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::library {

// "すべて", "未視聴", ..., "福祉".
[[nodiscard]] QString chipLabel(store::ContentFilter filter);

// The chips of a recordings list: none for an empty list; else "all", "unwatched" when some
// recording is not yet watched, "cloud" when some lies in the cloud, "protected" when some is
// protected, and the genre of each recording with an origin whose code carries a genre of
// its own (12 to 15 give none), sorted in the filters' order.
[[nodiscard]] QList<store::ContentFilter> updateContentFilters(const QList<QVariantMap>& contents);

class FilterChip final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    FilterChip(store::ContentFilter filter, double scale, QWidget* parent = nullptr);
    [[nodiscard]] store::ContentFilter filter() const { return _filter; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    store::ContentFilter _filter;
    double _s;
    bool _selected = false;
};

class FilterControls final : public QWidget {
    Q_OBJECT
  public:
    explicit FilterControls(ProviderScope& scope, QWidget* parent = nullptr);

    [[nodiscard]] const QList<store::ContentFilter>& contentFilters() const { return _filters; }
    [[nodiscard]] QList<FilterChip*> chips() const { return _chips; }
    [[nodiscard]] FilterChip* chip(store::ContentFilter filter) const;
    // The chip shown selected; none when the filter's chip is not shown.
    [[nodiscard]] std::optional<store::ContentFilter> selectedChip() const;
    // Dimmed and deaf: the error-only view.
    [[nodiscard]] bool isDimmed() const { return _dimmed; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _rebuild();
    void _select();
    void _place();

    ProviderScope& _scope;
    QList<store::ContentFilter> _filters;
    QList<FilterChip*> _chips;
    QScrollArea* _area;
    QWidget* _row;
    ui::HorizontalScrollButtons* _scroller;
    bool _dimmed = false;
    double _scale = 1.0;
};

}  // namespace korvane::library
