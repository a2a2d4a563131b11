#pragma once

// The card of one recording in the library's title view (and the group page in selection
// mode): its thumbnail with the resume bar, title, date range, channel and genre, storage,
// quality and size, protection and error marks, likes and one status mark. The list paints
// it (ContentCardPainter) and hit-tests its check box and menu button; a tap plays the
// recording from its resume position, toggles its selection, or explains why it cannot be
// played; its menu (a pop-up on the desktop, an action menu on TV) likes, stops, plays from
// the start or the highlight, opens the details, protects and deletes.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "store/recordings/surrounding_list.h"
#include "ui/like_count_badge.h"
#include "ui/popup_menu.h"

#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library {

class ContentCardThumbnail;
class ContentListLikeCount;

// The one status mark a card shows, the first that applies.
enum class ContentStatusMark { none, recording, unplayable, unwatched };

// What a recording card shows, from its content map. Missing or unreadable entries fall back:
// no title, no date line, no genre, no marks, a zero length.
struct ContentCardLook {
    std::optional<qint64> key;
    QString title;
    QString dateRange;  // empty without a start
    QString channelName;
    QString genreText;    // empty without "genre"
    QString channelLine;  // the channel and, when playable, the genre
    QString qualityLine;  // "スタンダード (1.79GB)"
    QString storageIcon;  // "assets/icons/icon_storage_1.svg", ...
    QString targetUri;
    QString thumbnailText;
    bool needThumbnail = false;
    bool playable = false;
    bool isProtected = false;
    bool hasError = false;
    // The origin's own recorded state is an error (the TV menu's details row reads only it).
    bool originError = false;
    bool isRecording = false;
    bool cloud = false;
    // The failure bits shown when it cannot be played: the recorded state, else
    // "failRecordState".
    std::uint32_t failBits = 0;
    double resumeRatio = 0;
    ContentStatusMark status = ContentStatusMark::none;
};

[[nodiscard]] ContentCardLook contentCardLook(const QVariantMap& content);

// The menu's rows in order, for the edition. The desktop menu always has the like row (and
// offers "unlike" only once the likes are fetched and liked); the TV rows have it only once
// fetched.
[[nodiscard]] QList<ui::PopupMenuOption> contentCardMenuOptions(const ContentCardLook& look,
                                                                const ui::LikeBadgeState& likes,
                                                                bool tv);
// The row the TV menu focuses first: the first after the like row.
[[nodiscard]] ui::PopupMenuOption contentCardInitialFocus(const QList<ui::PopupMenuOption>& rows);

// Where the parts of a card lie in its row, for painting and hit tests.
struct ContentCardGeometry {
    QRectF row;
    QRectF checkBox;    // empty outside selection mode
    QRectF status;      // the status mark's slot
    QRectF thumbnail;   // empty when not shown
    QRectF text;        // the text column
    QRectF menuButton;  // empty in selection mode and on TV
    double scale = 1;
    bool tv = false;
    bool narrow = false;
    bool selectionMode = false;
};

// How the card is to be painted now.
struct ContentCardState {
    bool selectionMode = false;
    bool selected = false;
    bool hovered = false;
    bool highlighted = false;  // TV: focused or with its menu open
    bool narrow = false;       // the window is narrower than 380
    double pulse = 1;          // the recording dot's opacity
    ui::LikeBadgeState likes;
};

enum class CardHit { none, card, checkBox, menuButton };

class ContentCardPainter final {
  public:
    ContentCardPainter() = delete;
    // The row height of a card at a scale (1 on the desktop, the size ratio on TV).
    [[nodiscard]] static int rowHeight(const QFont& base, bool tv, double scale);
    [[nodiscard]] static ContentCardGeometry layout(const QRectF& row,
                                                    const ContentCardState& state, bool tv,
                                                    double scale);
    [[nodiscard]] static CardHit hitTest(const ContentCardGeometry& g, QPointF pos);
    static void paint(QPainter& p, const ContentCardGeometry& g, const ContentCardLook& look,
                      const ContentCardState& state, const ContentCardThumbnail* thumbnail,
                      const QFont& base, const ThemeData& theme);
};

// Where a card's recording belongs when it is a row of the group page: the player zaps
// through the group and the detail page opens with it; a delete is told to the page.
struct ContentCardGroup {
    store::SurroundingListContext context = store::kFilteredRecordingListContext;
    // The list to zap through, when the page was given its own recordings.
    std::function<QList<QVariantMap>()> zappingList;
    std::function<void(const QVariantMap&)> onDeleteContents;
};

// The actions of one card, for the recording it shows. `context` is the widget the card is
// painted on: dialogs, toasts and the detail page open over it; `likes` is the card's like
// state, which lives with the list.
class ContentCard final {
  public:
    ContentCard(ProviderScope& scope, QVariantMap content, PlayCallback onLinkPressed,
                QWidget* context, std::shared_ptr<ContentListLikeCount> likes);

    [[nodiscard]] const QVariantMap& content() const { return _content; }
    [[nodiscard]] ContentCardLook look() const { return contentCardLook(_content); }

    // The group page's rows.
    void setGroup(ContentCardGroup group) { _group = std::move(group); }

    // A tap on the card: explains an unplayable recording, toggles the selection in selection
    // mode, else plays from the resume position through the library's list.
    void tap();
    // The check box: toggles the selection (also of a recording that cannot be played).
    void toggleSelection();
    // Runs a menu row.
    void choose(ui::PopupMenuOption option);

    void _toggleLike(bool engaged);
    void _playFromStart();
    void _playHighLight();
    void _stopRecording();
    void _showProgramDetails();
    void _play(bool highlight, bool resume);

  private:
    ProviderScope& _scope;
    QVariantMap _content;
    PlayCallback _onLinkPressed;
    QPointer<QWidget> _context;
    std::shared_ptr<ContentListLikeCount> _likes;
    ContentCardGroup _group;
};

}  // namespace korvane::library
