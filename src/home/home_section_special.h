#pragma once

// The home feed's special list: the vendor's curated programmes of today and tomorrow (in
// Japan) that have not ended, on a decorated band with the list's logo and text, a row of
// keyword chips and a carousel of one programme per page that opens its details.

#include "home/live_item_card.h"
#include "store/guide/special_list.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvane::ui {
class CachedSvg;
class InteractiveButton;
}  // namespace korvane::ui

namespace korvane::home {

class SimpleCarousel;

// The programmes of today or tomorrow (calendar dates in Japan time) that have not ended,
// matched ones first by their guide start, then the others by their own start.
[[nodiscard]] QList<store::SpecialProgram> buildSpecialFilteredList(
    const QList<store::SpecialProgram>& programs, const QDateTime& now);
// "すべて", then the kept programmes' keywords in the order they first appear.
[[nodiscard]] QStringList buildSpecialKeywordList(const QList<store::SpecialProgram>& filtered);
// The programmes of chip `index` (0: all; outside the list: none).
[[nodiscard]] QList<store::SpecialProgram> specialShownPrograms(
    const QList<store::SpecialProgram>& filtered, const QStringList& keywords, int index);

class HomeSectionSpecial final : public QWidget {
    Q_OBJECT
  public:
    // `onDown` moves the focus to the section below the carousel.
    HomeSectionSpecial(LiveCardContext context, std::function<void()> onDown,
                       QWidget* parent = nullptr);

    void rebuild();
    void onKeywordSelected(int index);
    [[nodiscard]] bool collapsed() const { return _collapsed; }
    [[nodiscard]] bool showsLoading() const;
    [[nodiscard]] int selectedKeyword() const { return _selected; }
    [[nodiscard]] const QStringList& keywords() const { return _keywords; }
    [[nodiscard]] const QList<store::SpecialProgram>& shownPrograms() const { return _shown; }
    [[nodiscard]] QList<ui::InteractiveButton*> chips() const { return _chips; }
    [[nodiscard]] SimpleCarousel* carousel() const { return _carousel; }
    [[nodiscard]] ui::CachedSvg* logo() const { return _logo; }
    [[nodiscard]] QLabel* description() const { return _description; }
    [[nodiscard]] int builds() const { return _builds; }
    // Opens the shown programme `index` (only one with a guide match opens).
    void openProgram(int index);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _buildHeader(const store::SpecialList& list);
    void _buildChips();
    void _open(const store::SpecialProgram& program, QWidget* context);

    LiveCardContext _ctx;
    std::function<void()> _onDown;
    int _selected = 0;
    bool _collapsed = true;
    QStringList _keywords;
    QList<store::SpecialProgram> _shown;
    QWidget* _band = nullptr;
    QWidget* _header = nullptr;
    ui::CachedSvg* _logo = nullptr;
    QLabel* _description = nullptr;
    QWidget* _chipRow = nullptr;
    QWidget* _chipBox = nullptr;
    QWidget* _loading = nullptr;
    QList<ui::InteractiveButton*> _chips;
    SimpleCarousel* _carousel = nullptr;
    QPixmap _background;
    int _builds = 0;
};

}  // namespace korvane::home
