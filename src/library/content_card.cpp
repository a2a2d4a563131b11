/*
 * Turns a recording's map into what a card shows, lays the card out, paints it and carries out its
 * actions. contentCardLook reads the loosely typed map into plain fields, from which the menu and
 * the painting work. layout fixes the rectangles that hitTest and paint both use, so a geometry
 * must be made anew when the row, scale or state changes. Row height and vertical centring share
 * the column height functions, whose sums must follow the lines paint draws. Dialogs and requests
 * can outlive the card's widget, so their continuations check a weak pointer to it before
 * repainting.
 */
#include "library/content_card.h"

#include "app/themes.h"
#include "core/logger.h"
#include "library/card_paint.h"
#include "library/content_card_thumbnail.h"
#include "library/content_list_format.h"
#include "library/content_list_like_count.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_state.h"
#include "reservations/reservations_providers.h"
#include "store/db/map_value.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/recordings/library_state.h"
#include "store/recordings/surrounding_list.h"
#include "ui/dialogs.h"
#include "ui/ui_env.h"
#include "vendor/zeradeve_zudud.h"

#include <QPainter>

#include <cmath>

namespace korvane::library {

using ui::argb;
using ui::PopupMenuOption;

namespace {

const QColor kGrey = argb(0xFFA2A4AA);

// A reading that throws on a value of another type gives the fallback instead.
template <class F, class T>
T orElse(F&& f, T fallback) {
    try {
        return f();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Adds up what the desktop branch of paint stacks: title, date, channel, the storage row (at least
// its 16 px icon), a 16 px row for the likes, and four gaps of 4. With a title of 20 and lines of
// 17 that is 20 + 34 + 17 + 16 + 16 = 103. A row added to paint must be added here too, or the
// column is no longer centred.
double desktopColumnHeight(const QFont& base) {
    const double title = card::lineHeight(card::font(base, 14, 400));
    const double line = card::lineHeight(card::font(base, 12, 500));
    return title + 2 * line + std::max(line, 16.0) + 16 + 4 * 4;
}

// The TV column has one row less, since the likes share the last one with the storage icon and
// quality. At scale 1, with a title of 44 and lines of 32, it is 44 + 64 + 32 + 36 = 176.
double tvColumnHeight(const QFont& base, double s) {
    const double title = card::lineHeight(card::font(base, 30 * s, 400));
    const double line = card::lineHeight(card::font(base, 22 * s, 600));
    return title + 2 * line + std::max(line, 28 * s) + 3 * 12 * s;
}

}  // namespace

// ---- what a card shows ------------------------------------------------------------------

ContentCardLook contentCardLook(const QVariantMap& map) {
    ContentCardLook l;
    const QVariant key = map.value(QStringLiteral("key"));
    // A key that is not an integer leaves the field empty; such a card cannot be selected and asks
    // for no thumbnail.
    if (store::map_value::isInteger(key)) l.key = key.toLongLong();
    const QVariant title = map.value(QStringLiteral("title"));
    // The type is checked first because QVariant would otherwise convert a number to text and show
    // it as a title.
    if (title.metaType() == QMetaType::fromType<QString>()) l.title = title.toString();
    const store::ContentWrapper w(map);
    const auto* origin = store::contentOrigin(map);
    const auto start = localTimeOf(map, QStringLiteral("start_time"));
    const auto end = localTimeOf(map, QStringLiteral("end_time"));
    // Length in seconds. A missing time, or an end before the start, gives 0, which also leaves
    // the resume bar's ratio unset.
    const qint64 length = start && end ? std::max<qint64>(0, start->secsTo(*end)) : 0;
    l.playable = orElse([&] { return w.isPlayableContent(); }, false);
    if (start) l.dateRange = _formatDateRange(*start, end, l.playable);
    const QVariant channel = map.value(QStringLiteral("channel_name"));
    if (channel.metaType() == QMetaType::fromType<QString>()) l.channelName = channel.toString();
    const QVariant genre = map.value(QStringLiteral("genre"));
    if (store::map_value::isInteger(genre))
        l.genreText = store::genreNameOfCode(genre.toLongLong());
    l.channelLine = l.playable && !l.genreText.isEmpty()
                        ? l.channelName + QStringLiteral(" ") + l.genreText
                        : l.channelName;
    // Each half has its own fallback, so a bad size does not hide a readable quality; if both
    // readings throw, the line is "スタンダード (0MB)".
    l.qualityLine =
        orElse([&] { return store::recordedQualityString(&map); }, QStringLiteral("スタンダード")) +
        QStringLiteral(" (") +
        orElse([&] { return store::estimateAndFormatSizeFromVideoItemProp(&map, length); },
               QStringLiteral("0MB")) +
        QStringLiteral(")");
    l.isProtected = origin && origin->krprotection();
    const qint64 recorded = origin ? origin->krrecordedstate() : 0;
    const qint64 failed =
        orElse([&] { return store::map_value::integer(map, QStringLiteral("failRecordState"), 0); },
               qint64(0));
    // The origin's state wins over the map's own failure value. With 0 and 4, hasError is true,
    // originError false and failBits 4; with 2 and 4, both flags are true and failBits is 2.
    l.originError = recorded != 0;
    l.hasError = recorded != 0 || failed != 0;
    l.failBits = static_cast<std::uint32_t>(recorded != 0 ? recorded : failed);
    l.isRecording = origin && origin->krrecordingstate();
    const bool unwatched =
        origin && origin->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
    // The guard keeps the division away from zero. A resume position of 900 in a length of 3600
    // gives 0.25, and a position beyond the end is held at 1.
    if (length > 0) {
        const qint64 resume = orElse(
            [&] { return store::map_value::integer(map, QStringLiteral("resume_position"), 0); },
            qint64(0));
        l.resumeRatio = std::clamp(double(resume) / double(length), 0.0, 1.0);
    }
    const store::Storage storage = w.storage();
    l.cloud = storage == store::Storage::cloudStorage;
    // A running upload takes the place of the storage icon, as there is room for one only.
    l.storageIcon = w.isCloudUploadInProgress()
                        ? QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg")
                        : store::recordedStorageIcon(&map);
    l.targetUri = map.value(QStringLiteral("target_uri")).toString();
    l.thumbnailText = orElse([&] { return w.thumbnail(); }, QString());
    // The download check runs only when the map has no thumbnail of its own, and the key is
    // required as well.
    l.needThumbnail = l.thumbnailText.isEmpty() &&
                      orElse([&] { return w.needThumbnailDownload(); }, false) && l.key;
    // One mark at most is shown, in this order of precedence: a recording in progress that is not
    // playable yet gets the dot, and an unplayable recording is not also marked as unwatched.
    l.status = l.isRecording ? ContentStatusMark::recording
               : !l.playable ? ContentStatusMark::unplayable
               : unwatched   ? ContentStatusMark::unwatched
                             : ContentStatusMark::none;
    return l;
}

// Builds the rows in display order, with protection and deletion last on both layouts. The desktop
// menu offers a like row at once, while the TV menu waits until the likes are fetched. For the
// error variant of the details row the desktop looks at hasError and the TV at originError, so a
// failure noted only in the map changes the desktop row alone.
QList<PopupMenuOption> contentCardMenuOptions(const ContentCardLook& l,
                                              const ui::LikeBadgeState& likes, bool tv) {
    using O = PopupMenuOption;
    const bool liked = ui::LikeCountBadge::showsLiked(likes);
    QList<O> rows;
    if (!tv) {
        rows << (liked ? O::unlike : O::like);
        if (l.isRecording) rows << O::stopRecording;
        if (l.playable) rows << O::playFromStart << O::highlightPlay;
        rows << (l.hasError ? O::showProgramDetailsWithError : O::showProgramDetails);
    } else {
        if (likes.isFetched) rows << (liked ? O::unlike : O::like);
        if (l.playable) rows << O::showContent;
        if (l.isRecording) rows << O::stopRecording;
        if (l.playable) rows << O::playFromStart << O::highlightPlay;
        rows << (l.originError ? O::showProgramDetailsWithError : O::showProgramDetails);
    }
    rows << (l.isProtected ? O::unprotectContents : O::protectContents) << O::deleteContents;
    return rows;
}

// Skips the like row, so that the focus starts on the first row that does something else: for
// like, showContent, playFromStart it is showContent. An empty list still needs an answer and gets
// deleteContents.
PopupMenuOption contentCardInitialFocus(const QList<PopupMenuOption>& rows) {
    for (PopupMenuOption o : rows)
        if (o != PopupMenuOption::like && o != PopupMenuOption::unlike) return o;
    return rows.isEmpty() ? PopupMenuOption::deleteContents : rows.first();
}

// ---- painting ---------------------------------------------------------------------------

int ContentCardPainter::rowHeight(const QFont& base, bool tv, double s) {
    if (!tv) {
        const double content =
            std::max(desktopColumnHeight(base), ContentCardThumbnail::height(96, true));
        // The 32 is the 16 px that layout leaves above and below the text. Rounding up keeps a
        // fraction of a pixel from being cut off.
        return int(std::ceil(content + 32));
    }
    const double content =
        std::max(tvColumnHeight(base, s), ContentCardThumbnail::height(192 * s, true));
    // 88 * s is the tile's padding of 44 on both sides and 16 * s the margin of 8 above and below
    // the tile; both must agree with layout.
    return int(std::ceil(content + 88 * s + 16 * s));
}

// Rectangles that do not apply stay empty, and that is how hitTest and paint know to leave out the
// check box, thumbnail or menu button.
ContentCardGeometry ContentCardPainter::layout(const QRectF& row, const ContentCardState& state,
                                               bool tv, double s) {
    ContentCardGeometry g;
    g.row = row;
    g.scale = s;
    g.tv = tv;
    g.narrow = state.narrow;
    // Selection mode exists on the desktop layout only; on TV the flag is dropped here, so later
    // code can rely on the geometry alone.
    g.selectionMode = state.selectionMode && !tv;
    if (tv) {
        const QRectF tile = row.adjusted(0, 8 * s, 0, -8 * s);
        const double pad = 44 * s;
        g.status = QRectF(tile.left() + 8 * s, tile.top(), 28 * s, tile.height());
        const double tw = 192 * s;
        const double th = ContentCardThumbnail::height(tw, true);
        g.thumbnail = QRectF(tile.left() + pad, tile.center().y() - th / 2, tw, th);
        const double x = g.thumbnail.right() + 24 * s;
        // On a very narrow row the padding can exceed what is left, so the width is held at zero
        // instead of going negative.
        g.text = QRectF(x, tile.top() + pad, std::max(0.0, tile.right() - pad - x),
                        tile.height() - 2 * pad);
        return g;
    }
    double x = row.left();
    const double cy = row.center().y();
    if (g.selectionMode) {
        g.checkBox = QRectF(x, cy - 20, 40, 40);
        x += 32 + 8;
    }
    g.status = QRectF(x, cy - 10, 22, 20);
    x += 22;
    // In a narrow window the check box takes the room of the thumbnail, whose rectangle then stays
    // empty.
    const bool showThumbnail = !(g.selectionMode && g.narrow);
    if (showThumbnail) {
        const double th = ContentCardThumbnail::height(96, true);
        g.thumbnail = QRectF(x, cy - th / 2, 96, th);
        x += 96;
    }
    x += 8;
    const double menuAllowance = g.selectionMode ? 0 : 58;
    // For a row 400 wide from x 0, text starts at 126 and is 198 wide, ending at 324, with 18 px
    // before the menu button at 342. In selection mode with a thumbnail it starts at 166, is 224
    // wide and ends at 390. Changing a column above means changing its term here.
    const double textWidth = row.width() - (g.selectionMode ? 32 : 0) - 16 - 22 -
                             (showThumbnail ? 96 : 0) - menuAllowance - 10;
    g.text = QRectF(x, row.top() + 16, std::max(0.0, textWidth), row.height() - 32);
    if (!g.selectionMode) g.menuButton = QRectF(row.right() - 20 - 38, cy - 40, 38, 80);
    return g;
}

// The row is tested first, so a control does not answer outside it. The controls come before the
// card because they lie on top of it, and what neither of them claims belongs to the card.
CardHit ContentCardPainter::hitTest(const ContentCardGeometry& g, QPointF pos) {
    if (!g.row.contains(pos)) return CardHit::none;
    if (!g.checkBox.isEmpty() && g.checkBox.contains(pos)) return CardHit::checkBox;
    if (!g.menuButton.isEmpty() && g.menuButton.contains(pos)) return CardHit::menuButton;
    return CardHit::card;
}

// The geometry has to come from layout for the same state. A null thumbnail is allowed and leaves
// its place blank. The desktop branch returns early, so each branch needs its own restore for the
// save made here.
void ContentCardPainter::paint(QPainter& p, const ContentCardGeometry& g, const ContentCardLook& l,
                               const ContentCardState& state, const ContentCardThumbnail* thumbnail,
                               const QFont& base, const ThemeData& theme) {
    const double s = g.scale;
    const QColor white = MyAppTheme::colorBTWhite(theme);
    p.save();
    if (g.tv) {
        card::drawTvTile(p, g.row.adjusted(0, 8 * s, 0, -8 * s), 20 * s, state.highlighted, s);
    } else {
        if (state.hovered && ui::isDesktop()) p.fillRect(g.row, argb(0xFF2D2E2F));
        p.fillRect(QRectF(g.row.left(), g.row.bottom() - 1, g.row.width(), 1), argb(0xFF2D2E2F));
        if (g.selectionMode) card::drawCheckBox(p, g.checkBox, state.selected, theme, 1);
    }
    // The slot differs in shape between the layouts (22x20 on the desktop, as tall as the tile on
    // TV), so a square of 20 * s is centred in it for all the marks.
    const double mark = 20 * s;
    const QRectF markBox(g.status.center().x() - mark / 2, g.status.center().y() - mark / 2, mark,
                         mark);
    switch (l.status) {
        case ContentStatusMark::recording:
            card::drawRecordingDot(p, markBox, state.pulse, s);
            break;
        case ContentStatusMark::unplayable:
            card::drawIcon(p, QStringLiteral("assets/icons/icon_unplayable.svg"), markBox);
            break;
        case ContentStatusMark::unwatched:
            card::drawIcon(p, QStringLiteral("assets/icons/status_icons=new.svg"), markBox);
            break;
        case ContentStatusMark::none:
            break;
    }
    if (thumbnail && !g.thumbnail.isEmpty())
        thumbnail->paint(p, g.thumbnail.topLeft(), g.thumbnail.width(), l.resumeRatio, theme);

    const QRectF t = g.text;
    if (!g.tv) {
        const QFont titleFont = card::font(base, 14, 400);
        const QFont lineFont = card::font(base, 12, 500);
        const double lh = card::lineHeight(lineFont);
        // Half of the spare height goes above the column. When the text is taller than its
        // rectangle the maximum pins it to the top instead of starting above it.
        double y = t.top() + std::max(0.0, (t.height() - desktopColumnHeight(base)) / 2);
        // The title is one line: its line breaks read as blanks.
        QString title = l.title;
        title.replace(u'\n', u' ');
        y += card::drawLine(p, {t.left(), y}, t.width(), title, titleFont, white) + 4;
        y += card::drawLine(p, {t.left(), y}, t.width(), l.dateRange, lineFont, kGrey) + 4;
        y += card::drawLine(p, {t.left(), y}, t.width(), l.channelLine, lineFont, kGrey) + 4;
        const double rowH = std::max(lh, 16.0);
        double x = t.left();
        card::drawIcon(p, l.storageIcon, QRectF(x, y + (rowH - 16) / 2, 16, 16));
        x += 16 + 8;
        const bool marks = l.isProtected || l.hasError;
        // Reserves the width drawStatusMarks will use below: with both marks 8 + 12 + 8 + 12 = 40,
        // with one 20. These numbers repeat the sizes and gap passed there and must change with
        // them.
        const double marksW = marks ? 8 + (l.isProtected ? 12 : 0) +
                                          (l.isProtected && l.hasError ? 8 : 0) +
                                          (l.hasError ? 12 : 0)
                                    : 0;
        // In the narrow layout the marks move down to the line of the likes, so the quality text
        // may use the whole width.
        const double qualityRoom = t.right() - x - (g.narrow ? 0 : marksW);
        const QFontMetricsF lfm(lineFont);
        // The marks follow the text directly when it is short; a long text is limited to its room,
        // which puts them at the right edge.
        const double qualityW = std::min(qualityRoom, lfm.horizontalAdvance(l.qualityLine) + 1);
        card::drawLine(p, {x, y + (rowH - lh) / 2}, qualityRoom, l.qualityLine, lineFont, kGrey);
        if (!g.narrow)
            card::drawStatusMarks(p, x + qualityW, y, rowH, l.isProtected, l.hasError, true, false,
                                  12, 16, 8);
        y += rowH + 4;
        x = t.left();
        // The returned x includes the trailing gap only when a mark was drawn, so without marks
        // the likes start at the left edge.
        if (g.narrow)
            x = card::drawStatusMarks(p, x, y, 16, l.isProtected, l.hasError, false, true, 12, 16,
                                      8);
        ContentListLikeCount::paint(p, {x, y}, state.likes, base, theme, t.right() - x);
        if (!g.menuButton.isEmpty()) card::drawMoreButton(p, g.menuButton);
        p.restore();
        return;
    }
    // TV: larger type, the channel and genre on one row, the likes first on the last.
    const QFont titleFont = card::font(base, 30 * s, 400);
    const QFont lineFont = card::font(base, 22 * s, 600);
    const double lh = card::lineHeight(lineFont);
    double y = t.top() + std::max(0.0, (t.height() - tvColumnHeight(base, s)) / 2);
    QString title = l.title;
    title.replace(u'\n', u' ');
    y += card::drawLine(p, {t.left(), y}, t.width(), title, titleFont, white) + 12 * s;
    y += card::drawLine(p, {t.left(), y}, t.width(), l.dateRange, lineFont, kGrey) + 12 * s;
    const QFontMetricsF lfm(lineFont);
    // The extra pixel is slack over the measured advance, so that a name that fits is not elided
    // at its own width.
    const double channelW = std::min(t.width(), lfm.horizontalAdvance(l.channelName) + 1);
    card::drawLine(p, {t.left(), y}, channelW, l.channelName, lineFont, kGrey);
    if (l.playable && !l.genreText.isEmpty()) {
        // If the channel fills the row, nothing is left for the genre: with a width of 300 and a
        // channel of 300 at scale 1, the remainder is -32, and drawLine draws nothing for a width
        // that is not positive.
        const double gx = t.left() + channelW + 32 * s;
        card::drawLine(p, {gx, y}, t.right() - gx, l.genreText, lineFont, kGrey);
    }
    y += lh + 12 * s;
    const double rowH = std::max(lh, 28 * s);
    double x = t.left();
    // The likes may take up to a third of the row, and x moves on by what their painting returns,
    // so the icon and quality text follow them closely.
    x += ContentListLikeCount::paint(p, {x, y + (rowH - 16 * s) / 2}, state.likes, base, theme,
                                     t.width() / 3, s) +
         16 * s;
    card::drawIcon(p, l.storageIcon, QRectF(x, y + (rowH - 28 * s) / 2, 28 * s, 28 * s));
    x += 28 * s + 8;
    const double qualityW =
        std::min(std::max(0.0, t.right() - x), lfm.horizontalAdvance(l.qualityLine) + 1);
    card::drawLine(p, {x, y + (rowH - lh) / 2}, qualityW, l.qualityLine, lineFont, kGrey);
    x += qualityW + 16 * s;
    card::drawStatusMarks(p, x, y, rowH, l.isProtected, l.hasError, false, true, 21 * s, 28 * s,
                          16 * s);
    p.restore();
}

// ---- actions ----------------------------------------------------------------------------

ContentCard::ContentCard(ProviderScope& scope, QVariantMap content, PlayCallback onLinkPressed,
                         QWidget* context, std::shared_ptr<ContentListLikeCount> likes)
    : _scope(scope),
      _content(std::move(content)),
      _onLinkPressed(std::move(onLinkPressed)),
      _context(context),
      _likes(std::move(likes)) {}

// Playability comes before selection mode: a tap on an unplayable card explains the failure and
// does not toggle the selection. With no message for its failure bits, or no widget to show it on,
// the tap does nothing.
void ContentCard::tap() {
    const ContentCardLook l = look();
    if (!l.playable) {
        const QStringList texts = reservations::recordMessageForRS(l.failBits, l.cloud, false);
        if (texts.isEmpty() || !_context) return;
        ui::DialogMessage1TextOptions o;
        o.closeButtonLabel = QStringLiteral("OK");
        (void)ui::dialogMessage1Text(_context, texts.first(), QString(), o);
        return;
    }
    if (_scope.read(store::selectionModeProvider).value()) {
        toggleSelection();
        return;
    }
    _play(false, true);
}

void ContentCard::toggleSelection() {
    const auto key = look().key;
    // The selection is kept by content key, so a card without one cannot take part.
    if (!key) return;
    _scope.read(store::selectedContentIdsProvider).toggle(store::SelectionId::ofContent(*key));
}

// Every way to play goes through here with two flags: a tap passes (false, true) to resume,
// playing from the start (false, false), and highlights (true, false). Without a callback nothing
// is built.
void ContentCard::_play(bool highlight, bool resume) {
    if (!_onLinkPressed) return;
    PlayRequest r;
    r.url = _content.value(QStringLiteral("target_uri")).toString();
    // The group's own list is preferred when it supplies one; otherwise the neighbours are built
    // from its context at the moment of playing.
    r.urlList = _group.zappingList ? _group.zappingList()
                                   : store::buildSurroundingList(_scope, _group.context);
    r.keyId = QString::number(look().key.value_or(0));
    r.isHighlightPlayback = highlight;
    r.isResumePlay = resume;
    _onLinkPressed(r);
}

void ContentCard::_playFromStart() { _play(false, false); }

void ContentCard::_playHighLight() { _play(true, false); }

void ContentCard::_toggleLike(bool engaged) {
    if (!_likes) {
        Logger::e(QStringLiteral("[content_list_view] _programLikes is null, internal error"));
        return;
    }
    // The widget can be destroyed while the request is out, so it is held weakly and repainted
    // only if it still exists.
    QPointer<QWidget> context = _context;
    // The like state stays while the request it started is out, even when its row has gone.
    _likes->programLikes()
        .toggleLike(vendor::ZeradeveZudud::didActivateTallymo(), 5, QPointer<QObject>(context),
                    _scope, engaged)
        .then([keep = _likes, context](vendor::LikeProgramResult) {
            if (context) context->update();
        });
}

// Finds the scheduled item that belongs to this content in the current reservation list, since
// stopping works on that item and not on the map. Content without an origin is left alone.
void ContentCard::_stopRecording() {
    if (!store::contentOrigin(_content)) return;
    const auto item = store::_findScheduledRecordingItem(
        _scope, _content, _scope.read(reservations::filteredReserveListProvider).value());
    // Only the recording of this card's own service: nothing to stop otherwise.
    if (!item || !_context) return;
    QPointer<QWidget> context = _context;
    (void)reservations::stopRecordingWithDialogs(
        _context, _scope, *item, _content.value(QStringLiteral("owner_url")).toString())
        .then([context](bool) {
            if (context) context->update();
        });
}

void ContentCard::_showProgramDetails() {
    if (!_context) return;
    reservations::ItemDetailRequest request;
    request.itemType = reservations::ItemType::recProgram;
    request.item = _content;
    // The group's list context and delete callback travel with the request, as the details are
    // opened outside this card.
    request.surroundingListContext = _group.context;
    request.onDeleteContents = _group.onDeleteContents;
    (void)_scope.read(reservations::itemDetailOpenerProvider).openItemDetail(_context, request);
}

// The look is read once at the start, so the arguments below describe the content as it was when
// the option was chosen. Paired options share a branch: like and unlike both toggle, and the
// protection dialogs get the content's present state instead of the option's name.
void ContentCard::choose(PopupMenuOption option) {
    const ContentCardLook l = look();
    QPointer<QWidget> context = _context;
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            // The flag passed on is whether the recording is still running, not the direction of
            // the toggle.
            _toggleLike(l.isRecording);
            break;
        case PopupMenuOption::showContent:
            _play(false, true);
            break;
        case PopupMenuOption::showProgramDetails:
        case PopupMenuOption::showProgramDetailsWithError:
            _showProgramDetails();
            break;
        case PopupMenuOption::playFromStart:
            _playFromStart();
            break;
        case PopupMenuOption::highlightPlay:
            _playHighLight();
            break;
        case PopupMenuOption::protectContents:
        case PopupMenuOption::unprotectContents:
            if (!_context) return;
            (void)reservations::protectContentsWithDialogs(
                _context, _scope, _content, l.isProtected, [context](const QVariantMap&) {
                    if (context) context->update();
                });
            break;
        case PopupMenuOption::deleteContents:
            if (!_context) return;
            (void)reservations::deleteContentsWithDialogs(_context, _scope, _content)
                .then([content = _content, onDelete = _group.onDeleteContents](bool deleted) {
                    // Runs after the dialogs finish, so it owns copies of the content and callback
                    // and does not touch the card, which may be gone. The list is told only when
                    // the deletion really happened.
                    if (deleted && onDelete) onDelete(content);
                });
            break;
        case PopupMenuOption::stopRecording:
            _stopRecording();
            break;
        // Options that this card's menu does not offer are ignored.
        default:
            break;
    }
}

}  // namespace korvane::library
