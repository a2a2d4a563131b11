#pragma once

// The card of one recording in the home feed's two recording rows: the compact card of the
// being-watched row and the large card of the recent row. It shows the thumbnail with the
// new, recording and viewer marks, the resume bar, the title, the broadcast time (the large
// card adds the channel and genre), the storage, quality, protection and error icons and the
// like badge. A press plays from the resume position (TV: opens the action menu), a long
// press plays the highlights; its menu likes, stops this recording, plays from the start or
// the highlights, protects, deletes and opens the details.

#include "core/providers.h"
#include "home/live_item_card.h"
#include "store/recordings/surrounding_list.h"
#include "ui/interactive_button.h"
#include "ui/like_count_badge.h"

#include <QList>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {
class Base64Image;
}

namespace korvane::ui {
class ActionMenuItem;
class PopupMenuButton;
class MenuController;
enum class PopupMenuOption;
}  // namespace korvane::ui

namespace korvane::library {
class ContentListLikeCount;
}

namespace korvane::home {

enum class LargeContentCardVariant { compact, large };

// What a card shows of its recording, worked out from the content map alone.
struct LargeContentCardLook {
    std::optional<qint64> key;
    QString title;        // the large card: "(未設定)" without one
    QString timeText;     // empty without a start
    QString channelLine;  // the large card's "<channel>  |  <genre>"
    int wave = 0;         // the live ranking's wave: 0 terrestrial, 1 BS, 2 CS
    quint32 serviceId = 0;
    double progress = 0;
    bool unplayed = false;
    bool recording = false;
    bool playable = false;
    bool isProtected = false;
    bool cloudUploading = false;
    bool originError = false;  // the origin's recorded state
    bool hasError = false;     // the recorded state or "failRecordState"
    std::uint32_t failBits = 0;
    bool cloud = false;
    QString storageIcon;
    QString qualityIcon;
    QString thumbnail;  // the base64 picture when valid, else empty
    bool needThumbnail = false;
};
[[nodiscard]] LargeContentCardLook largeContentCardLook(const QVariantMap& item,
                                                        LargeContentCardVariant variant);

// The menu rows, in order, for the edition; the like row only once the likes are fetched, the
// play rows only for a recording that can be played.
[[nodiscard]] QList<ui::PopupMenuOption> largeContentCardMenu(const LargeContentCardLook& look,
                                                              const ui::LikeBadgeState& likes,
                                                              bool tv);

class LargeContentCard final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    struct Params {
        ProviderScope* scope = nullptr;
        LargeContentCardVariant variant = LargeContentCardVariant::large;
        QString tunerUrl;
        // Plays from the resume position; `isLongPress`: the highlights.
        std::function<void(bool isLongPress)> onCardTap;
        // Plays with the flags given.
        std::function<void(bool isResumePlay, bool isLongPress)> onPlayContents;
        // The row's list: the zapping list of the detail page's plays.
        std::function<QList<QVariantMap>()> rowList;
    };
    LargeContentCard(Params params, QVariantMap item, int index, QWidget* parent = nullptr);
    ~LargeContentCard() override;

    // The row's recording at this card's position; a new like state only for another key.
    void setItem(QVariantMap item, int index);

    [[nodiscard]] const QVariantMap& item() const { return _item; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] LargeContentCardVariant variant() const { return _p.variant; }
    [[nodiscard]] const LargeContentCardLook& look() const { return _look; }
    [[nodiscard]] ui::LikeBadgeState likeState() const;
    // The like state object (it changes only with the key).
    [[nodiscard]] const library::ContentListLikeCount* likes() const { return _likes.get(); }
    // The live ranking's entry of the recording's channel, while it records.
    [[nodiscard]] std::optional<RankingInfo> liveEntry() const;
    // The viewer box's count ("0" without a live entry); empty when no box is shown.
    [[nodiscard]] QString viewerText() const;
    // The new mark: unplayed and not being recorded.
    [[nodiscard]] bool showsNewMark() const { return _look.unplayed && !_look.recording; }
    [[nodiscard]] QList<ui::PopupMenuOption> menuOptions() const;
    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menu; }
    [[nodiscard]] ui::MenuController* actionMenu() const { return _tvMenu; }
    [[nodiscard]] Base64Image* thumbnailImage() const { return _thumb; }
    [[nodiscard]] static QSize cardSize(LargeContentCardVariant variant, bool tv, double ratio);
    // How far above and below its box the grown card reaches with its focus outline.
    [[nodiscard]] static int focusReach(LargeContentCardVariant variant, bool tv, double ratio);

    // Puts the card's box at `topLeft` of its row; the card grows about its centre from there
    // while it is focused.
    void placeAt(QPoint topLeft);
    // The card's box in its row, as placed (the widget is larger while it is grown).
    [[nodiscard]] QRect boxGeometry() const { return QRect(_home, sizeHint()); }
    // 1.05 while focused from the keyboard or the remote, 1 otherwise, animated in between.
    [[nodiscard]] double scale() const { return _scale.currentValue().toDouble(); }
    // Whether the card is (or is growing to be) shown larger.
    [[nodiscard]] bool isGrown() const { return _grown; }
    [[nodiscard]] QAbstractAnimation* scaleAnimation() { return &_scale; }

    void runOption(ui::PopupMenuOption option);
    // A long press, as the press-and-hold timer ends it.
    void longPress();

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    void _onPressed();
    void _paintMarks(QPainter& p);
    void _applyScale();
    void _layoutChildren();
    [[nodiscard]] QRectF _thumbRect() const;
    void _openTvMenu();
    void _refresh();
    void _tap(bool isLongPress);
    [[nodiscard]] QString _logTag() const;
    [[nodiscard]] store::SurroundingListContext _context() const;

    Params _p;
    QVariantMap _item;
    int _index = 0;
    double _ratio = 1.0;
    LargeContentCardLook _look;
    std::shared_ptr<library::ContentListLikeCount> _likes;
    std::optional<qint64> _likesKey;
    Base64Image* _thumb = nullptr;
    QWidget* _marks = nullptr;
    QString _shownThumbnail;
    bool _thumbSet = false;
    ui::PopupMenuButton* _menu = nullptr;
    ui::MenuController* _tvMenu = nullptr;
    QList<QPointer<ui::ActionMenuItem>> _tvRows;
    QTimer _hold;
    bool _longPressed = false;
    QVariantAnimation _scale;
    bool _grown = false;
    bool _focusByPointer = false;
    QPoint _home;
    // Face coordinates (the box as placed, unscaled) to the widget's.
    QTransform _face;
};

}  // namespace korvane::home
