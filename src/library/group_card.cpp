/*
 * Condenses the recordings of a series into one card, then lays out, paints and hit-tests that
 * card and carries out its actions. groupCardLook gathers the texts and flags once, so painting
 * never goes through the recordings. GroupCardPainter::layout turns a row rectangle into a
 * geometry that both paint and hitTest read, which keeps clicks in line with what is drawn.
 * GroupCard handles taps and menu choices: in selection mode a tap toggles the series, otherwise
 * it opens it. Opening and protecting finish later, so their callbacks hold the widget weakly and
 * check it before use.
 */
#include "library/group_card.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "library/card_paint.h"
#include "library/content_list_format.h"
#include "library/content_list_view.h"
#include "library/group_detail_opener.h"
#include "reservations/content_action_dialogs.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "ui/ui_env.h"

#include <QPainter>

#include <cmath>

namespace korvane::library {

using ui::argb;

namespace {

const QColor kGrey = argb(0xFFA2A4AA);

QString storageIconOf(const QVariantMap& m) {
    const store::ContentWrapper w(m);
    try {
        // A running upload takes precedence over the recorded storage. If the wrapper throws, the
        // recording is treated as not uploading and gets its ordinary storage icon.
        if (w.isCloudUploadInProgress())
            return QStringLiteral("assets/icons/icon_cloud_upload_inprogress.svg");
    } catch (const std::exception&) {
    }
    return store::recordedStorageIcon(&m);
}

// The sum of what paint stacks off TV: the title, a gap of 4, the date line, a gap of 4 and marks
// 16 high. A change to either has to be made in both, or the text is no longer centred in its row.
double desktopColumnHeight(const QFont& base) {
    return card::lineHeight(card::font(base, 14, 500)) + 4 +
           card::lineHeight(card::font(base, 12, 500)) + 4 + 16;
}

// The TV counterpart has two lines. The second is as tall as the larger of its text and the 28 * s
// icons beside it.
double tvColumnHeight(const QFont& base, double s) {
    return card::lineHeight(card::font(base, 30 * s, 600)) + 8 * s +
           std::max(card::lineHeight(card::font(base, 22 * s, 600)), 28 * s);
}

}  // namespace

QString optionLabel(GroupCardMenuOption option) {
    switch (option) {
        case GroupCardMenuOption::deleteSeries:
            return QStringLiteral("シリーズを削除");
        case GroupCardMenuOption::protectSeries:
            return QStringLiteral("シリーズを保護");
        case GroupCardMenuOption::unProtectSeries:
            return QStringLiteral("シリーズの保護を解除");
        case GroupCardMenuOption::openSeries:
            return QStringLiteral("シリーズのタイトルを見る");
    }
    return {};
}

QString groupCardMenuIconPath(GroupCardMenuOption option) {
    switch (option) {
        case GroupCardMenuOption::deleteSeries:
            return QStringLiteral("assets/icons/menu_series_trash.svg");
        case GroupCardMenuOption::protectSeries:
            return QStringLiteral("assets/icons/menu_series_lock.svg");
        case GroupCardMenuOption::unProtectSeries:
            return QStringLiteral("assets/icons/menu_series_unlock.svg");
        case GroupCardMenuOption::openSeries:
            return QStringLiteral("assets/icons/actionmenu_series.svg");
    }
    return {};
}

GroupCardLook groupCardLook(const QString& groupKey, const QString& keyName,
                            const QList<QVariantMap>& items) {
    GroupCardLook l;
    l.groupKey = groupKey;
    l.keyName = keyName;
    l.countText = QString::number(items.size()) + QStringLiteral(" 件");
    std::optional<QDateTime> first, last;
    int dated = 0;
    QString storage;
    bool storageSame = !items.isEmpty();
    for (const QVariantMap& m : items) {
        if (const auto* o = store::contentOrigin(m)) {
            // The flags mean "at least one recording": a single protected, recording or unplayed
            // one sets the flag for the whole card.
            l.isProtected = l.isProtected || o->krprotection();
            l.isRecording = l.isRecording || o->krrecordingstate();
            l.isNew =
                l.isNew || o->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
            if (o->krrecordedstate() != 0) l.hasError = true;
        }
        // Once an error is known the wrapper is not built again for the remaining recordings. An
        // exception from it leaves the flag unset and the loop goes on.
        if (!l.hasError) {
            try {
                l.hasError = store::ContentWrapper(m).hasError();
            } catch (const std::exception&) {
            }
        }
        // The span by the earliest and latest start: no copy of the list is sorted.
        if (const auto start = localTimeOf(m, QStringLiteral("start_time"))) {
            // Recordings without a start time are left out of the span but still counted in
            // countText.
            ++dated;
            if (!first || *start < *first) first = start;
            if (!last || *start > *last) last = start;
        }
        const QString icon = storageIconOf(m);
        // The first icon found is the reference. A later one that differs rules out a storage icon
        // for the whole card, since storageSame is never set back to true.
        if (storage.isEmpty())
            storage = icon;
        else if (icon != storage)
            storageSame = false;
    }
    // One dated recording gives a single date; two or more give "first - last", even when both
    // start at the same time. With none, first and last hold no value and must not be read.
    if (dated == 1)
        l.dateSpan = _formatDateRange(*first, std::nullopt, true, true);
    else if (dated > 1)
        l.dateSpan = _formatDateRange(*first, std::nullopt, true, true) + QStringLiteral(" - ") +
                     _formatDateRange(*last, std::nullopt, true, true);
    if (storageSame) l.storageIcon = storage;
    return l;
}

QList<GroupCardMenuOption> groupCardMenuOptions(const GroupCardLook& look, bool tv) {
    using O = GroupCardMenuOption;
    QList<O> rows;
    if (tv) rows << O::openSeries;
    // Follows the any-of flag: with one protected recording among ten, the menu offers to remove
    // the protection of the series and not to add it.
    rows << (look.isProtected ? O::unProtectSeries : O::protectSeries) << O::deleteSeries;
    return rows;
}

// The added amounts mirror layout: off TV 32 is the 16 above and below the text, on TV 88 * s is
// the 44 * s padding twice and 16 * s the tile's 8 * s margin twice. Rounding up keeps the text
// from losing a fraction of a pixel.
int GroupCardPainter::rowHeight(const QFont& base, bool tv, double s) {
    if (!tv) return int(std::ceil(desktopColumnHeight(base) + 32));
    return int(std::ceil(tvColumnHeight(base, s) + 88 * s + 16 * s));
}

GroupCardGeometry GroupCardPainter::layout(const QRectF& row, bool selectionMode, bool tv,
                                           double s) {
    GroupCardGeometry g;
    g.row = row;
    g.scale = s;
    g.tv = tv;
    // TV has no selection layout, so the request is dropped here and later code can rely on
    // g.selectionMode alone.
    g.selectionMode = selectionMode && !tv;
    if (tv) {
        const QRectF tile = row.adjusted(0, 8 * s, 0, -8 * s);
        const double pad = 44 * s;
        g.status = QRectF(tile.left() + 8 * s, tile.top(), 28 * s, tile.height());
        g.text = tile.adjusted(pad, pad, -pad, -pad);
        // The check box and menu button rectangles stay empty on TV, so hitTest can only answer
        // card or none there.
        return g;
    }
    double x = row.left();
    const double cy = row.center().y();
    if (g.selectionMode) {
        g.checkBox = QRectF(x, cy - 20, 40, 40);
        // Moves past the 40 wide check box. In a row starting at 0 the status then lies at 40 to
        // 62 and the text starts at 62; without selection they are at 0 to 22 and 22.
        x += 32 + 8;
    }
    g.status = QRectF(x, cy - 11, 22, 22);
    x += 22;
    // Reserves room for the menu button, or just a margin of 16 when selecting. In a row from 0 to
    // 400 the text ends at 342 and the button covers 350 to 380; in selection mode the text ends
    // at 384.
    const double right = g.selectionMode ? row.right() - 16 : row.right() - 20 - 30 - 8;
    g.text = QRectF(x, row.top() + 16, std::max(0.0, right - x), row.height() - 32);
    if (!g.selectionMode) g.menuButton = QRectF(row.right() - 20 - 30, cy - 15, 30, 30);
    return g;
}

CardHit GroupCardPainter::hitTest(const GroupCardGeometry& g, QPointF pos) {
    if (!g.row.contains(pos)) return CardHit::none;
    // An empty rectangle means the layout has no such control. The controls are tested before the
    // card because they lie inside its row.
    if (!g.checkBox.isEmpty() && g.checkBox.contains(pos)) return CardHit::checkBox;
    // The three dots are small: the whole height of the row around them counts.
    if (!g.menuButton.isEmpty() &&
        QRectF(g.menuButton.left() - 4, g.row.top(), g.menuButton.width() + 8, g.row.height())
            .contains(pos))
        return CardHit::menuButton;
    return CardHit::card;
}

void GroupCardPainter::paint(QPainter& p, const GroupCardGeometry& g, const GroupCardLook& l,
                             const ContentCardState& state, const QFont& base,
                             const ThemeData& theme) {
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
    const double mark = 20 * s;
    const QRectF markBox(g.status.center().x() - mark / 2, g.status.center().y() - mark / 2, mark,
                         mark);
    // Recording hides the new mark, as both share the same place.
    if (l.isRecording)
        card::drawRecordingDot(p, markBox, state.pulse, s);
    else if (l.isNew)
        card::drawIcon(p, QStringLiteral("assets/icons/status_icons=new.svg"),
                       g.tv ? markBox : QRectF(g.status.left(), g.status.top(), 21, 21));

    const QRectF t = g.text;
    if (!g.tv) {
        const QFont titleFont = card::font(base, 14, 500);
        const QFont lineFont = card::font(base, 12, 500);
        // Centres the column in the text box; if the box is too short, the column starts at its
        // top instead of above it.
        double y = t.top() + std::max(0.0, (t.height() - desktopColumnHeight(base)) / 2);
        y += card::drawLine(p, {t.left(), y}, t.width(), l.keyName, titleFont, white) + 4;
        const QFontMetricsF lfm(lineFont);
        const double spanW = std::min(t.width(), lfm.horizontalAdvance(l.dateSpan) + 1);
        const double lh = card::drawLine(p, {t.left(), y}, spanW, l.dateSpan, lineFont, kGrey);
        const double cx = t.left() + spanW + 8;
        card::drawLine(p, {cx, y}, t.right() - cx, l.countText, lineFont, kGrey);
        y += lh + 4;
        card::drawStatusMarks(p, t.left(), y, 16, l.isProtected, l.hasError, false, false, 12, 16,
                              12);
        if (!g.menuButton.isEmpty()) card::drawMoreButton(p, g.menuButton);
        p.restore();
        return;
    }
    const QFont titleFont = card::font(base, 30 * s, 600);
    const QFont lineFont = card::font(base, 22 * s, 600);
    double y = t.top() + std::max(0.0, (t.height() - tvColumnHeight(base, s)) / 2);
    y += card::drawLine(p, {t.left(), y}, t.width(), l.keyName, titleFont, white) + 8 * s;
    const QFontMetricsF lfm(lineFont);
    // Date and count are centred on the height of the icons. At s = 1 with a line height of 26,
    // rowH is 28 and the text starts 1 below y.
    const double rowH = std::max(card::lineHeight(lineFont), 28 * s);
    const double ty = y + (rowH - card::lineHeight(lineFont)) / 2;
    double x = t.left();
    const double spanW = std::min(t.width(), lfm.horizontalAdvance(l.dateSpan) + 1);
    card::drawLine(p, {x, ty}, spanW, l.dateSpan, lineFont, kGrey);
    x += spanW + 8;
    // When the date takes the full width, x lies 8 beyond the right edge; the floor turns that -8
    // into a width of 0.
    const double countW =
        std::min(std::max(0.0, t.right() - x), lfm.horizontalAdvance(l.countText) + 1);
    card::drawLine(p, {x, ty}, countW, l.countText, lineFont, kGrey);
    x += countW + 80 * s;
    if (!l.storageIcon.isEmpty()) {
        card::drawIcon(p, l.storageIcon, QRectF(x, y + (rowH - 28 * s) / 2, 28 * s, 28 * s));
        // x moves on only when the icon is drawn, so without one the status marks close up to the
        // left.
        x += 28 * s + 16 * s;
    }
    card::drawStatusMarks(p, x, y, rowH, l.isProtected, l.hasError, false, false, 21 * s, 28 * s,
                          16 * s);
    p.restore();
}

// ---- actions ----------------------------------------------------------------------------

GroupCard::GroupCard(ProviderScope& scope, QList<QVariantMap> items, QString keyName,
                     QString groupKey, PlayCallback onLinkPressed, QWidget* context)
    : _scope(scope),
      _items(std::move(items)),
      _keyName(std::move(keyName)),
      _groupKey(std::move(groupKey)),
      _onLinkPressed(std::move(onLinkPressed)),
      _context(context) {}

void GroupCard::toggleSelection() {
    // The selection stores one id for the series, not one for each recording in it.
    _scope.read(store::selectedContentIdsProvider).toggle(store::SelectionId::ofSeries(_groupKey));
}

void GroupCard::tap() {
    if (_scope.read(store::selectionModeProvider).value()) {
        toggleSelection();
        return;
    }
    _openSeries(true);
}

// With followResult, a true result from the detail screen also pops the navigator around this
// card's widget, handing on true. The menu's open action passes false, so the list stays open
// whatever the result.
void GroupCard::_openSeries(bool followResult) {
    if (!_context) return;
    // The callback captures this pointer and not the card, which may no longer exist when the
    // detail screen closes. A QPointer turns null when its widget is destroyed.
    QPointer<QWidget> context = _context;
    GroupDetailRequest request{_keyName, _groupKey, _onLinkPressed, std::nullopt};
    _scope.read(groupDetailOpenerProvider)
        .openGroupDetail(_context, _scope, request)
        .then([context, followResult](bool closeToo) {
            if (!followResult || !closeToo || !context) return;
            if (Navigator* nav = Navigator::of(context)) nav->pop(QVariant(true));
        });
}

void GroupCard::_deleteGroupContents() {
    if (!_context) return;
    (void)reservations::deleteMultipleContentsWithDialogs(_context, _scope, _items);
}

// Serves both directions, and uses the same bulk operation as the list's own actions.
void GroupCard::_protectGroupContents(bool protect) {
    if (!_context) return;
    QPointer<QWidget> context = _context;
    _protectMultipleContents(_context, _scope, _items, protect).then([context](bool done) {
        // The widget is repainted only after full success, and only if it still exists.
        if (done && context) context->update();
    });
}

void GroupCard::choose(GroupCardMenuOption option) {
    switch (option) {
        case GroupCardMenuOption::deleteSeries:
            _deleteGroupContents();
            break;
        case GroupCardMenuOption::protectSeries:
            _protectGroupContents(true);
            break;
        case GroupCardMenuOption::unProtectSeries:
            _protectGroupContents(false);
            break;
        case GroupCardMenuOption::openSeries:
            _openSeries(false);
            break;
    }
}

}  // namespace korvane::library
