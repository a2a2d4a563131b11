#pragma once

// The two related rows under the detail page's description: "放送予定の番組" (upcoming
// broadcasts of the series) and "録画シリーズ" (its recordings). Each row scrolls sideways
// inside the kit's arrow buttons, paging by whole cards, and makes card widgets only for
// the cards in view and one either side: a one-letter or empty series key can match every
// stored event that has not ended, and thousands of cards would each cost widgets, icons and
// likes requests.

#include "detail/related_cards.h"
#include "detail/related_items.h"

#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::detail {

// A sideways row of fixed-size cards, `margin` from its start and `gap` apart (none after the
// last); only the cards near the view exist as widgets.
class LazyCardRow final : public QScrollArea {
    Q_OBJECT
  public:
    using Make = std::function<QWidget*(int index, QWidget* parent)>;
    using Update = std::function<void(QWidget* card, int index)>;
    LazyCardRow(QSize card, int rowHeight, int gap = 16, int margin = 16,
                QWidget* parent = nullptr);

    // A new count: cards still in range are given their (maybe new) entry, the rest go.
    void setCount(int count, Make make, Update update);
    [[nodiscard]] int count() const { return _count; }
    // The cards that exist now, by index.
    [[nodiscard]] QList<QWidget*> builtCards() const;
    [[nodiscard]] QWidget* cardAt(int index) const;
    [[nodiscard]] int builtCount() const { return static_cast<int>(_cards.size()); }
    // Scrolls so that card `index` is in view (making it when needed).
    QWidget* showCard(int index);

  protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _place();
    void _pruneCards();
    [[nodiscard]] std::pair<int, int> _range() const;
    QSize _card;
    int _gap;
    int _margin;
    int _count = 0;
    Make _make;
    Update _update;
    QWidget* _content;
    QMap<int, QPointer<QWidget>> _cards;
    QTimer _prune;
};

class RelatedRowsView final : public QWidget {
    Q_OBJECT
  public:
    struct Env {
        RelatedCardContext card;  // its context is set to the view itself
        // Moves the focus to the description's "もっと見る"/"閉じる" button; false when the page
        // has no long description (the key then goes on as usual).
        std::function<bool()> focusDescriptionToggle;
        // The tuner's base URL for the programme cards ("" without one).
        std::function<QString()> tunerUrl;
    };
    RelatedRowsView(RelatedItems* items, Env env, QWidget* parent = nullptr);
    ~RelatedRowsView() override;

    [[nodiscard]] LazyCardRow* epgRow() const { return _epgRow; }
    [[nodiscard]] LazyCardRow* contentRow() const { return _contentRow; }
    [[nodiscard]] bool epgRowShown() const;
    [[nodiscard]] bool contentRowShown() const;
    [[nodiscard]] QList<RelatedEpgCard*> epgCards() const;
    [[nodiscard]] QList<RelatedContentCard*> contentCards() const;
    // Redraws the cards that exist (the page's redraw).
    void refreshCards();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _update();
    QPointer<RelatedItems> _items;
    Env _env;
    QWidget* _epgBox = nullptr;
    QWidget* _contentBox = nullptr;
    LazyCardRow* _epgRow = nullptr;
    LazyCardRow* _contentRow = nullptr;
};

}  // namespace korvane::detail
