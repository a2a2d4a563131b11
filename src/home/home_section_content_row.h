#pragma once

// What the feed's two recording rows share: the title, a row of recording cards kept by
// position and built as they come into view, inside the feed's scroll buttons, and the play
// requests turned into the feed's content selection with the row's own list to zap through.
// The list follows the recordings list, worked out at most once per turn of the event loop;
// a row with nothing to show takes no space at all.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "home/large_content_card.h"
#include "store/recordings/content_library.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::home {

class HomeSectionContentRow : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        ProviderScope* scope = nullptr;
        QString tunerUrl;
        // The feed's content selection (`onSelectContent`).
        std::function<void(const PlayRequest&)> onSelectContent;
        int maxCount = 30;
    };
    HomeSectionContentRow(Params params, LargeContentCardVariant variant, QString title,
                          QWidget* parent = nullptr);

    // The row's recordings, in display order.
    [[nodiscard]] const QList<QVariantMap>& list() const { return _list; }
    // The cards built so far (those that came into view), by position.
    [[nodiscard]] const QList<LargeContentCard*>& cards() const { return _cards; }
    [[nodiscard]] bool isEmptySection() const { return _list.isEmpty(); }
    [[nodiscard]] QScrollArea* row() const { return _row; }
    [[nodiscard]] ui::HorizontalScrollButtons* rowButtons() const { return _buttons; }
    // The distance from one card to the next.
    [[nodiscard]] int stride() const;
    // Times the list was worked out (tests read it).
    [[nodiscard]] int derivations() const { return _derivations; }
    // Works out the list now instead of at the end of this turn of the loop.
    void rebuildNow();

  protected:
    // The section's rule over the whole recordings list.
    [[nodiscard]] virtual QList<QVariantMap> filteredList(const QList<QVariantMap>& all) const = 0;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _schedule();
    void _rebuild();
    void _buildInView();
    bool _fitScale();
    void _layoutStrip();
    [[nodiscard]] int _focusRoom() const;
    void _select(int index, bool isResumePlay, bool isLongPress);
    // Follows each change of the recordings list as it comes: a change of a few recordings
    // is put into the row from those recordings alone (`_patch`; false when it cannot), and
    // anything else works the list out again at the end of the turn.
    void _follow();
    [[nodiscard]] bool _patch(const store::ContentListNotifier& list);

    Params _p;
    LargeContentCardVariant _variant;
    QList<QVariantMap> _list;
    // The row as the changes so far make it, shown at the end of the turn, and where each of
    // its recordings stands in the recordings list.
    QList<QVariantMap> _next;
    QList<qsizetype> _nextPositions;
    store::ContentListCursor _cursor;
    bool _needFull = true;
    QList<LargeContentCard*> _cards;
    QWidget* _body = nullptr;
    QLabel* _title = nullptr;
    QScrollArea* _row = nullptr;
    QWidget* _strip = nullptr;
    ui::HorizontalScrollButtons* _buttons = nullptr;
    double _ratio = 0;
    bool _fitted = false;
    bool _pending = false;
    bool _wasEmpty = true;
    int _derivations = 0;
};

}  // namespace korvane::home
