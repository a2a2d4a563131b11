#pragma once

// What the two ranking sections of the home feed share: the ranked-programme card (rank
// badge, points, title, like count, air time, genre line, hover and focus look, the like
// toggle and the look-up of the programme's counterpart on the tuner) and the genre chips
// each section builds from its list.

#include "core/future.h"
#include "core/providers.h"
#include "home/like_count_widget.h"
#include "home/live_item_card.h"
#include "ui/interactive_button.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::ui {
class PopupMenuButton;
class MenuController;
enum class PopupMenuOption;
}  // namespace korvane::ui

namespace korvane::vendor {
class ProgramLikes;
struct RankingInfo;
}  // namespace korvane::vendor

namespace korvane::home {

// The chip value that keeps every genre.
inline constexpr int kAllGenres = 240;

// The badge of the card at `index` (0-based) of the shown list: "assets/icons/rank<N>.svg"
// up to 10, "rank10.svg" beyond.
[[nodiscard]] QString rankBadgePath(int index);
// The label of a major genre on the ranking cards and chips: the genre's name, "未定義" for
// 12 and above, "-" for what is no genre at all.
[[nodiscard]] QString rankingGenreLabel(qint64 majorGenre);
// The major genre the vendor gave a ranking entry.
[[nodiscard]] qint64 rankingGenreCode(const RankingInfo& entry);
// The like state of a ranking entry that has no counterpart on the tuner.
[[nodiscard]] std::unique_ptr<vendor::ProgramLikes> rankingEntryLikes(const RankingInfo& entry);

struct GenreChip {
    int value = kAllGenres;
    QString label;
    friend bool operator==(const GenreChip&, const GenreChip&) = default;
};
// "すべて" then one chip per genre in the order the genres first occur.
[[nodiscard]] QList<GenreChip> genreChipsOf(const QList<RankingInfo>& list);

// The entries of the chip's genre, in list order (all of them for kAllGenres).
[[nodiscard]] QList<RankingInfo> filteredByGenre(const QList<RankingInfo>& list, int value);

// A row of rounded genre chips; a press selects its value.
class GenreChipRow final : public QWidget {
    Q_OBJECT
  public:
    // The ranking rows' chips (29 high, 12 px, 8 apart) or the genre grid's (35 high, 14 px,
    // bold when selected, TV 12 px semi-bold, 12 apart; on the TV a focused chip glides into
    // view).
    enum class Look { ranking, grid };
    static constexpr int kGridHeight = 35;
    explicit GenreChipRow(std::function<void(int)> onSelected, Look look = Look::ranking,
                          QWidget* parent = nullptr);
    // Rebuilds the chips when they or the selection changed.
    void setChips(const QList<GenreChip>& chips, int selected);
    [[nodiscard]] const QList<GenreChip>& chips() const { return _chips; }
    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] QList<ui::InteractiveButton*> buttons() const { return _buttons; }

  private:
    std::function<void(int)> _onSelected;
    Look _look;
    QList<GenreChip> _chips;
    int _selected = kAllGenres;
    bool _built = false;
    QList<ui::InteractiveButton*> _buttons;
};

// The ranked-programme card. A section keeps a card per position and hands it the entry of
// that position; the card looks up its counterpart anew for each entry.
class RankingInfoCardBase : public ui::InteractiveButton {
    Q_OBJECT
  public:
    RankingInfoCardBase(LiveCardContext context, RankingInfo entry, int index,
                        QWidget* parent = nullptr);
    ~RankingInfoCardBase() override;

    // The section gave this position another entry (or moved it): what was found for the
    // previous entry is forgotten at once, and a late answer for it is dropped.
    void setEntry(RankingInfo entry, int index);
    // Starts the first look-up; the section calls it once the card is in place.
    void start();

    [[nodiscard]] const RankingInfo& item() const { return _entry; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] QString badgePath() const { return rankBadgePath(_index); }
    [[nodiscard]] const std::optional<QVariantMap>& relatedContent() const { return _related; }
    [[nodiscard]] bool tunerless() const { return _tunerless; }
    // Whether the look-up of the current entry has answered.
    [[nodiscard]] bool lookedUp() const { return _lookedUp; }
    [[nodiscard]] bool hasLikes() const { return _programLikes != nullptr; }
    [[nodiscard]] LikeState likeState() const;
    [[nodiscard]] QString likesKey() const;
    [[nodiscard]] QString pointsText() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QString genreLine() const;
    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menu; }
    [[nodiscard]] ui::MenuController* actionMenu() const { return _tvMenu; }

    // The rows of the desktop pop-up and of the TV action menu (the same rows).
    [[nodiscard]] virtual QList<ui::PopupMenuOption> menuOptions() const = 0;
    void runOption(ui::PopupMenuOption option);
    void toggleLike();
    virtual void showProgramDetails() = 0;

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    // Finds the counterpart of the current entry (none: ranking data only).
    virtual Future<std::optional<QVariantMap>> updateRelatedContents() = 0;
    // Called with the answer of the current entry's look-up, before the likes are made.
    virtual void relatedContentsFound() {}
    [[nodiscard]] virtual std::unique_ptr<vendor::ProgramLikes> makeProgramLikes() const = 0;
    [[nodiscard]] virtual QString itemGenreString() const = 0;
    // Small marks drawn before the air time (asset paths).
    [[nodiscard]] virtual QStringList contentsInfoLabel() const { return {}; }
    // The air time shown; none: the entry's own epochs.
    [[nodiscard]] virtual std::optional<std::pair<QDateTime, QDateTime>> relatedTimes() const {
        return std::nullopt;
    }
    virtual void runOtherOption(ui::PopupMenuOption) {}
    [[nodiscard]] bool isLiked() const { return likeState().liked; }
    [[nodiscard]] double ratio() const;
    [[nodiscard]] bool tv() const;

    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    void resizeEvent(QResizeEvent* e) override;

    LiveCardContext _ctx;

  private:
    void _lookUp();
    void _onPressed();

    RankingInfo _entry;
    int _index = 0;
    bool _tunerless = false;
    double _ratio = 1.0;
    bool _lookedUp = false;
    // Counts the entries this card was given; an answer for an older one is dropped.
    quint64 _generation = 0;
    std::optional<QVariantMap> _related;
    std::unique_ptr<vendor::ProgramLikes> _programLikes;
    ui::PopupMenuButton* _menu = nullptr;
    ui::MenuController* _tvMenu = nullptr;
};

}  // namespace korvane::home
