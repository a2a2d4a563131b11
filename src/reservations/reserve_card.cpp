/*
 * Draws one reservation as a card and runs its menu. The stored item, the guide title and genre,
 * the channel, the overlap flag and the likes entry are combined by look() into a ReserveCardLook,
 * which painting, the menu and the actions all read, so they agree on title and state. Guide
 * lookup and likes arrive after construction and trigger a repaint, or a new height when the title
 * changed. Menu choices go through choose(), which closes the menu before it starts an action.
 * Callbacks that may outlive the card hold it by QPointer and check it first.
 */
#include "reservations/reserve_card.h"

#include "app/assets.h"
#include "app/focus/directional_focus.h"
#include "app/my_app.h"
#include "app/themes.h"
#include "connection/connection_providers.h"
#include "core/app_env.h"
#include "core/err_message.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "core/tuner_setting.h"
#include "player/dialog_action_ui.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_list_view.h"
#include "store/channels/channel_helper.h"
#include "store/db/database_service.h"
#include "store/db/map_value.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_resume.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "ui/active_menu.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QTimeZone>
#include "ui/top_overlay_toast.h"
#include "vendor/program_likes.h"

#include <QDateTime>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>

#include <cmath>

namespace korvane::reservations {

using ui::argb;

using ui::PopupMenuOption;

namespace {
const QString kCategory = QStringLiteral("reserve_list");

// Returns a shared renderer, created at the first request for a path and kept in the static cache
// from then on. Callers must not delete it. The cache key is the path as passed, while the file is
// found by the path without its leading "assets/", so "assets/icons/icon_cloud.svg" is loaded as
// "icons/icon_cloud.svg".
QSvgRenderer* svg(const QString& path) {
    static QHash<QString, QSvgRenderer*> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it.value();
    QString rel = path;
    if (rel.startsWith(QStringLiteral("assets/"))) rel = rel.mid(7);
    auto* r = new QSvgRenderer(assetPath(rel));
    cache.insert(path, r);
    return r;
}

// The first channel of the three lists (terrestrial, BS, CS) with the reservation's ids.
std::optional<QVariantMap> findChannel(ProviderScope& scope, const X_ScheduledRecordingItem& item) {
    // The order of the lists decides which channel wins if more than one carries the same three
    // ids. All three ids must match; a partial match is not used.
    for (const auto* p : {&channelListProvider, &channelListProviderBS, &channelListProviderCS}) {
        for (const QVariantMap& m : scope.read(*p).value()) {
            if (store::map_value::integer(m, QStringLiteral("network_id"), -1) ==
                    item.networkid() &&
                store::map_value::integer(m, QStringLiteral("ts_id"), -1) == item.tsid() &&
                store::map_value::integer(m, QStringLiteral("service_id"), -1) == item.serviceid())
                return m;
        }
    }
    return std::nullopt;
}

// Pixel sizes shared by the height calculation and the painting. The defaults are the desktop
// sizes; metrics() replaces them on a TV.
struct Metrics {
    double r = 1;
    bool tv = false;
    int pad = 12;
    // Width of the column left of the text that holds the status icon or the recording dot. The
    // title, the detail lines and the marks start at pad + slot, which is 32 on the desktop.
    int slot = 20;
    int titlePx = 14;
    int linePx = 12;
    int markH = 20;
    // Upper limit for title lines. The real count comes from wrapLines and makes the card's height
    // depend on its title and width.
    int titleLines = 4;
};

// Off a TV the scale stays 1 and the defaults apply. On a TV each size is a base value times the
// widget's ratio, rounded: with a ratio of 0.5, pad is 10, slot 14, titlePx 13 and markH 14. The
// title may then take two lines instead of four.
Metrics metrics(const QWidget* w) {
    Metrics m;
    m.tv = appEnv().isTv;
    m.r = m.tv ? ui::sizeRatio(w) : 1.0;
    if (m.tv) {
        m.pad = int(std::lround(20 * m.r));
        m.slot = int(std::lround(28 * m.r));
        m.titlePx = int(std::lround(26 * m.r));
        m.linePx = int(std::lround(20 * m.r));
        m.markH = int(std::lround(28 * m.r));
        m.titleLines = 2;
    }
    return m;
}

QFont pixelFont(const QFont& base, int px, int weight) {
    QFont f = base;
    // Qt accepts only pixel sizes above zero, and a small TV ratio can round a size down to 0.
    f.setPixelSize(std::max(1, px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Lays out `text` in at most `lines` lines of `width`, the last cut with an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, double width, int lines) {
    QStringList out;
    // With no room to lay out, the text comes back whole as one line, so callers still get a line
    // to measure.
    if (width <= 0) return {text};
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The slice keeps the spaces at a line's end, so the lengths of the slices add up to the
        // text's length when everything fits. The check below relies on that sum.
        out << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (out.size() == lines) {
        int used = 0;
        for (const QString& s : out) used += int(s.size());
        // Text is left over. The last line is joined with all of the rest and then shortened to
        // the width, so the ellipsis shows that something was cut. With a limit of 2 and 30
        // characters of which the lines took 12 and 10, the last 8 are added before eliding.
        if (used < text.size()) {
            const QFontMetricsF fm(font);
            out.last() =
                fm.elidedText(out.last().trimmed() + text.mid(used), Qt::ElideRight, width);
        }
    }
    // Callers count the lines or take them one by one, so there is at least one, even if it is
    // empty.
    if (out.isEmpty()) out << QString();
    return out;
}

}  // namespace

// The value is a set of weekday bits with 0 for no repetition. 62 has bits 1 to 5 set and reads
// Monday to Friday, 126 adds bit 6 for Saturday, and 127 adds bit 0 for every day. Other
// combinations, such as 2 or 10, get the general weekly label.
QString repeatText(std::uint32_t repeat) {
    switch (repeat) {
        case 0:
            return QStringLiteral("1回");
        case 62:
            return QStringLiteral("月-金");
        case 126:
            return QStringLiteral("月-土");
        case 127:
            return QStringLiteral("毎日");
        default:
            return QStringLiteral("毎週");
    }
}

// Turns the item and the gathered inputs into what the card shows, without touching a widget or a
// provider. Inputs that are absent have a fallback: the stored title, a placeholder for the
// channel name, or a field left at its default.
ReserveCardLook reserveCardLook(const X_ScheduledRecordingItem& item, const ReserveCardInputs& in) {
    ReserveCardLook l;
    l.editable = isEditableReservation(item);
    l.done = isDoneReservation(item);
    l.recording = isRecordingNow(item);
    l.failed = item.failrecordstate() != 0;
    // The guide title wins over the stored one. It has to be set before likesKey, which is built
    // from it.
    l.title = in.epgTitle.value_or(QString::fromStdString(item.title()));
    // The stored fields as they are: the tuner's Japan wall clock.
    const QDateTime wall =
        QDateTime::fromSecsSinceEpoch(item.starttime().seconds(), QTimeZone::utc());
    l.timeRange = store::formaStartDateWithDuration(wall, item.duration());
    if (in.channel) {
        // Number and name are read in separate attempts, so a channel whose number can't be formed
        // still shows its name. An exception leaves that text empty and goes no further.
        try {
            const store::ChannelHelper ch(*in.channel);
            l.channelNumber = ch._getChannelNumberWithBranch();
        } catch (const std::exception&) {
            l.channelNumber.clear();
        }
        try {
            l.channelName = store::ChannelHelper(*in.channel).channelName();
        } catch (const std::exception&) {
            l.channelName.clear();
        }
    }
    // Covers three cases at once: no matching channel, a name that could not be read, and a
    // channel whose name is empty.
    if (l.channelName.isEmpty()) l.channelName = QStringLiteral("[放送局不明]");
    if (in.genreCode) l.genre = store::genreNameOfCode(*in.genreCode);
    l.repeat = repeatText(item.repeat());
    l.quality = QualityConverter::toDisplayName(item.quality());
    // An estimate from the quality and the planned duration, hence the word for "about" in front
    // of it.
    l.size = QStringLiteral("(約") + store::estimateAndFormatSize(item.quality(), item.duration()) +
             QStringLiteral(")");
    // Failure takes precedence: a reservation that is recording but has a failure state shows the
    // error icon and no dot. _updatePulse uses the same rule to decide whether the dot needs
    // animating.
    if (l.failed)
        l.status = QStringLiteral("assets/icons/reserve_error_icons.svg");
    else if (l.recording)
        l.status = QStringLiteral("recording");
    // The clock mark belongs to reservations still to come, so one that is recording or done has
    // none. Overlap only selects which of the two icons is used.
    if (!l.recording && !l.done)
        l.reserveMark = in.overlapping ? QStringLiteral("assets/icons/icon_yoyaku_overlap.svg")
                                       : QStringLiteral("assets/icons/icon_yoyaku.svg");
    l.cloud = item.usecloudstorage() != 0;
    l.showLikes = !l.done;
    // The key is filled in even without a likes entry, because look() needs it to find that entry.
    l.likesKey = vendor::reservationLikesProgramme(item, l.title).stateKey();
    if (l.showLikes && in.likesEntry) {
        const QVariant likes = in.likesEntry->value(QStringLiteral("likes"));
        bool ok = false;
        const qint64 n = likes.toLongLong(&ok);
        // A missing or non-numeric count is shown as "-", while a real zero is shown as "0".
        // Without an entry at all this block is skipped and the defaults stay.
        l.likes = likes.isValid() && ok ? QString::number(n) : QStringLiteral("-");
        l.liked = in.likesEntry->value(QStringLiteral("liked")).toBool();
    }
    return l;
}

// Builds the entries in display order. A finished reservation that failed gets, on the desktop,
// delete followed by details with the error; on a TV the second entry is the plain details. The
// details entry is always last, so the list is never empty.
QList<PopupMenuOption> reserveMenuOptions(const ReserveCardLook& l, bool tv) {
    QList<PopupMenuOption> out;
    if (!l.done) out << (l.liked ? PopupMenuOption::unlike : PopupMenuOption::like);
    if (l.recording) out << PopupMenuOption::stopRecording;
    if (l.editable) out << PopupMenuOption::editReservation;
    if (l.done) out << PopupMenuOption::deleteReservation;
    out << (l.failed && !tv ? PopupMenuOption::showProgramDetailsWithError
                            : PopupMenuOption::showProgramDetails);
    return out;
}

// Picks by its own order of preference, not by position in the menu: stopping comes before
// editing, and editing before deleting. The fallback is in the list on a TV, since the variant
// with the error is offered only elsewhere.
PopupMenuOption reserveMenuInitialFocus(const QList<PopupMenuOption>& options) {
    for (PopupMenuOption o : {PopupMenuOption::stopRecording, PopupMenuOption::editReservation,
                              PopupMenuOption::deleteReservation})
        if (options.contains(o)) return o;
    return PopupMenuOption::showProgramDetails;
}

// ---- the card ---------------------------------------------------------------------------

ReserveCard::ReserveCard(ProviderScope& scope, QString tunerUrl, X_ScheduledRecordingItem item,
                         std::shared_ptr<store::ContentHelper> contentHelper, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _tunerUrl(std::move(tunerUrl)),
      _item(std::move(item)),
      _helper(std::move(contentHelper)) {
    setObjectName(QStringLiteral("item-%1").arg(_item.id()));
    setAttribute(Qt::WA_Hover);
    const bool tv = appEnv().isTv;
    setFocusPolicy(tv ? Qt::StrongFocus : Qt::NoFocus);
    if (tv) {
        // A TV card handles the arrow keys itself in keyPressEvent. These properties announce that
        // to the focus code.
        setProperty(focus::kHandlesArrowKeysProperty, true);
        setProperty(focus::kHandlesLeftKeyProperty, true);
    }
    _menu = new ui::MenuController(this);
    // However the menu closes (a choice, a click beside it, Escape), the card can open it again.
    connect(_menu, &ui::MenuController::closed, this, [this] {
        _menuOpen = false;
        ui::unregisterOpenMenu(this);
        update();
    });
    _pulseTimer.setInterval(50);
    connect(&_pulseTimer, &QTimer::timeout, this, [this] {
        const qint64 t = QDateTime::currentMSecsSinceEpoch() - _pulseStart;
        // The opacity follows a cosine with a period of 1200 ms: 1.0 at 0 ms, 0.55 at 300 ms, 0.1
        // at 600 ms and back to 1.0. At one tick every 50 ms that makes 24 steps per cycle.
        _pulse = 0.55 + 0.45 * std::cos(double(t % 1200) / 1200.0 * 2 * M_PI);
        // Asks for a repaint of the left strip alone, where the dot is. On the desktop it is 12 +
        // 20 + 4 = 36 pixels wide.
        update(QRect(0, 0, metrics(this).pad + metrics(this).slot + 4, height()));
    });
    QPointer<ReserveCard> self(this);
    _scope.read(programLikesProvider).listen(this, [self](const auto&) {
        if (self) self->update();
    });
    connect(&_scope.read(reservationEventSetProvider), &NotifierBase::changed, this, [self] {
        if (self) self->_readOverlap();
    });
    // The overlap state is read once by hand, since the signal above reports later changes only.
    // The title lookup is deferred, so the likes request that follows it here still uses the
    // stored title.
    _readOverlap();
    _lookUpTitle();
    _fetchLikes();
}

ReserveCard::~ReserveCard() {
    *_alive = false;
    // Registration is keyed by the card's address, so it must not outlast the card if it is
    // destroyed with its menu open.
    ui::unregisterOpenMenu(this);
}

// Bundles the scope with a reader for actions that may finish later. The predicate turns false
// once the card is gone, because a QPointer clears itself when its object is destroyed.
ScheduleRef ReserveCard::_ref() const {
    QPointer<const ReserveCard> self(this);
    return ScheduleRef{
        &_scope, std::make_shared<ProviderStateReader>(_scope, [self] { return !self.isNull(); })};
}

// Replaces the reservation in place. An item with equal state returns early and causes no layout,
// request or repaint.
void ReserveCard::setItem(const X_ScheduledRecordingItem& item) {
    if (stateEquals(item, _item)) return;
    // Compared before _item is overwritten. These four ids are the guide lookup's key, so a change
    // in, say, quality alone does not search the guide again.
    const bool idsChanged = item.networkid() != _item.networkid() || item.tsid() != _item.tsid() ||
                            item.serviceid() != _item.serviceid() ||
                            item.eventid() != _item.eventid();
    // The steps below read _item, so it has to be stored first.
    _item = item;
    _readOverlap();
    _updatePulse();
    if (idsChanged) {
        _lookedUp = false;
        _lookUpTitle();
    }
    _fetchLikes();
    updateGeometry();
    // Sent for any changed item without comparing heights, so listeners should expect it when the
    // height is the same.
    emit heightChanged();
    update();
}

void ReserveCard::setFirst(bool first) {
    if (_first == first) return;
    _first = first;
    update();
}

void ReserveCard::_lookUpTitle() {
    if (_lookedUp || !_helper) return;
    // Set before the deferred call, so further calls don't queue a second lookup. setItem clears
    // it when the ids change. Without a helper it stays unset and the stored title is used.
    _lookedUp = true;
    QPointer<ReserveCard> self(this);
    // Off the drawing path: the lookup runs once the card has been set up.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_helper) return;
        // Stays empty if the search throws. A failed search is then treated like one without a
        // match: the guide title and genre are cleared and the stored title shows again.
        std::vector<store::VideoEPGInfoEntity> found;
        try {
            found = self->_helper->searchEpgProgram(self->_item.networkid(), self->_item.tsid(),
                                                    self->_item.serviceid(), self->_item.eventid());
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("guide lookup failed: %1").arg(QString::fromUtf8(e.what())),
                      kCategory);
        }
        const auto before = self->_epgTitle;
        if (!found.empty()) {
            self->_epgTitle = found.front().title;
            if (found.front().stream) self->_genreCode = found.front().stream->krGenreCode;
        } else {
            self->_epgTitle.reset();
            self->_genreCode.reset();
        }
        // The likes key holds the title: a new title asks under the new key.
        self->_fetchLikes();
        // The title is the one looked-up value that affects the height, so a new genre needs just
        // the repaint.
        if (before != self->_epgTitle) {
            self->updateGeometry();
            emit self->heightChanged();
        }
        self->update();
    });
}

void ReserveCard::_readOverlap() {
    const auto& sets = _scope.read(reservationEventSetProvider).value();
    // While the sets load, the previous flag stays, so the icon does not flicker between its two
    // forms.
    if (sets.loading) return;
    if (sets.error) {
        Logger::e(QStringLiteral("reservation event sets: %1").arg(*sets.error), kCategory);
        // After an error the overlap is unknown, and the card falls back to the ordinary
        // reservation icon.
        _overlapping = false;
        update();
        return;
    }
    const auto list = findOverlappingListFromReservation(sets.value, _item);
    _overlapping = list && !list->isEmpty();
    update();
}

// Asks for the likes of the current title unless the shared cache already has its key. That check
// makes it fine to call after each change of item or title. Finished reservations show no likes
// and ask for none.
void ReserveCard::_fetchLikes() {
    if (isDoneReservation(_item) || _scope.isDisposed()) return;
    const ReserveCardLook l = look();
    auto& likes = _scope.read(programLikesProvider);
    if (likes.value().contains(l.likesKey)) return;
    const vendor::LikesProgramme p = vendor::reservationLikesProgramme(_item, l.title);
    likes.fetchIfAbsent(_scope.read(vendor::programLikesClientProvider),
                        vendor::broadcastTypeOf(p.wave), p.wave, p.serviceId, p.eventId,
                        p.startTime, p.name);
}

// Computes the look anew on each call, so it reflects the providers' present values. Once the
// scope is disposed it reads none of them and works from the card's own fields.
ReserveCardLook ReserveCard::look() const {
    ReserveCardInputs in;
    in.epgTitle = _epgTitle;
    in.genreCode = _genreCode;
    if (!_scope.isDisposed()) in.channel = findChannel(_scope, _item);
    in.overlapping = _overlapping;
    // Two passes are needed: the likes entry is found by a key that the first pass builds from the
    // chosen title. The second pass runs only when there is an entry and fills in the count and
    // the liked state.
    ReserveCardLook l = reserveCardLook(_item, in);
    if (!_scope.isDisposed() && l.showLikes) {
        const auto& cache = _scope.read(programLikesProvider).value();
        auto it = cache.find(l.likesKey);
        if (it != cache.end()) {
            in.likesEntry = it.value();
            l = reserveCardLook(_item, in);
        }
    }
    return l;
}

QList<PopupMenuOption> ReserveCard::menuOptions() const {
    return reserveMenuOptions(look(), appEnv().isTv);
}

int reserveCardHeight(const QWidget* context, const QString& title, int width) {
    const Metrics m = metrics(context);
    const QFont f = pixelFont(context->font(), m.titlePx, 700);
    // The same text width as in paintEvent. If the two differed, the title could wrap into more
    // lines than the height allows for.
    const double w = width - m.pad * 2 - m.slot;
    const int titleLines = int(wrapLines(title, f, w, m.titleLines).size());
    const int titleH = int(std::ceil(QFontMetricsF(f).lineSpacing() * std::max(1, titleLines)));
    const double lineH = QFontMetricsF(pixelFont(context->font(), m.linePx, 400)).lineSpacing();
    // A TV shows the time and the channel on separate lines, the desktop puts both on one.
    const int lines = m.tv ? 2 : 1;
    const int gap = int(std::lround(6 * m.r));
    return m.pad + titleH + gap + int(std::ceil(lineH * lines)) + gap * lines + m.markH + m.pad;
}

// Chooses the title as reserveCardLook does, guide title first, without the cost of building a
// whole look.
int ReserveCard::heightForWidth(int width) const {
    return reserveCardHeight(this, _epgTitle.value_or(QString::fromStdString(_item.title())),
                             width);
}

QSize ReserveCard::sizeHint() const {
    // Before the first layout there is no width to wrap the title in, so 600 stands in for it.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void ReserveCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = currentTheme(this);
    const Metrics m = metrics(this);
    const ReserveCardLook l = look();
    const QColor white = argb(0xFFFFFFFF);
    const QColor grey = argb(0xFFA2A4AA);
    // An open menu keeps the card highlighted on a TV, even when the keyboard focus has moved from
    // the card into the menu.
    const bool highlighted = m.tv && (hasFocus() || _menuOpen);
    if (highlighted) {
        p.fillRect(rect(), Qt::black);
    } else if (_hovered && appEnv().isDesktop) {
        p.fillRect(rect(), argb(0x14FFFFFF));
    }
    // Rules: each card draws its own bottom one; the first TV card also one above.
    p.fillRect(QRectF(0, height() - 1, width(), m.tv ? 0.5 : 1), argb(0xFF3A3B40));
    if (m.tv && _first) p.fillRect(QRectF(0, 0, width(), 0.5), argb(0xFF3A3B40));

    const double x0 = m.pad + m.slot;
    double y = m.pad;
    // The status slot.
    if (l.status == QStringLiteral("recording")) {
        // The dot is centred in the slot and then moved 2 pixels left. On the desktop it is 10
        // wide and starts at 12 + (20 - 10) / 2 - 2 = 15. Its opacity is the value the pulse timer
        // last stored.
        const double d = 10 * m.r;
        QColor red = argb(0xFFE8473F);
        red.setAlphaF(_pulse);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QRectF(m.pad + (m.slot - d) / 2 - 2, y + 4 * m.r, d, d));
    } else if (!l.status.isEmpty()) {
        const double s = 16 * m.r;
        svg(l.status)->render(&p, QRectF(m.pad, y + 1, s, s));
    }
    const QFont titleFont = pixelFont(font(), m.titlePx, 700);
    const QFontMetricsF tfm(titleFont);
    p.setFont(titleFont);
    p.setPen(white);
    const double textW = width() - x0 - m.pad;
    for (const QString& line : wrapLines(l.title, titleFont, textW, m.titleLines)) {
        p.drawText(QPointF(x0, y + tfm.ascent()), line);
        y += tfm.lineSpacing();
    }
    const double gap = 6 * m.r;
    y += gap;
    const QFont lineFont = pixelFont(font(), m.linePx, 400);
    const QFontMetricsF lfm(lineFont);
    p.setFont(lineFont);
    p.setPen(grey);
    if (m.tv) {
        p.drawText(QPointF(x0, y + lfm.ascent()), l.timeRange);
        y += lfm.lineSpacing() + gap;
        const QString ch = l.channelNumber + QStringLiteral(" ") + l.channelName;
        p.drawText(QPointF(x0, y + lfm.ascent()),
                   lfm.elidedText(ch + QStringLiteral("    ") + l.genre, Qt::ElideRight, textW));
        y += lfm.lineSpacing() + gap;
    } else {
        const QString line = l.timeRange + QStringLiteral("   ") + l.channelNumber +
                             QStringLiteral("  ") + l.channelName + QStringLiteral("    ") +
                             l.genre;
        p.drawText(QPointF(x0, y + lfm.ascent()), lfm.elidedText(line, Qt::ElideRight, textW));
        y += lfm.lineSpacing() + gap;
    }
    // The row of marks.
    double x = x0;
    const double spacing = 12 * m.r;
    const double markY = y;
    auto icon = [&](const QString& path, double w, double h) {
        svg(path)->render(&p, QRectF(x, markY + (m.markH - h) / 2, w, h));
        x += w + spacing;
    };
    auto text = [&](const QString& t, const QColor& c) {
        p.setPen(c);
        p.drawText(QRectF(x, markY, lfm.horizontalAdvance(t) + 1, m.markH), Qt::AlignVCenter, t);
        x += lfm.horizontalAdvance(t) + spacing;
    };
    // Icon and count form one mark, so they are 4 units apart instead of the usual 12. The call to
    // text() moves x on by the full spacing.
    auto likes = [&] {
        const double s = 16 * m.r;
        svg(l.liked ? QStringLiteral("assets/icons/icon_good_selected_16px.svg")
                    : QStringLiteral("assets/icons/icon_good_unselected_16px.svg"))
            ->render(&p, QRectF(x, markY + (m.markH - s) / 2, s, s));
        x += s + 4 * m.r;
        text(l.likes, l.liked ? theme.colorScheme.primary : grey);
    };
    // On a TV the likes follow the reservation icon; on the desktop they end the row.
    if (!l.reserveMark.isEmpty()) icon(l.reserveMark, 14 * m.r, 20 * m.r);
    if (m.tv && l.showLikes) likes();
    if (l.cloud) icon(QStringLiteral("assets/icons/icon_cloud.svg"), 18 * m.r, 12 * m.r);
    text(l.repeat, grey);
    text(l.quality, grey);
    text(l.size, grey);
    if (!m.tv && l.showLikes) likes();
    // Drawn last so that nothing covers it. A pen of width 2r is centred on its path, so insetting
    // the path by r keeps the whole stroke inside the card.
    if (highlighted) {
        p.setPen(QPen(white, 2 * m.r));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(m.r, m.r, -m.r, -m.r));
    }
}

// Starts or stops the animation to match what the card shows: it runs while the card is visible
// and its dot is drawn. A running timer is left alone, since restarting it would make the pulse
// jump. Call it after any change to _item or visibility.
void ReserveCard::_updatePulse() {
    const bool run = isVisible() && isRecordingNow(_item) && _item.failrecordstate() == 0;
    if (run && !_pulseTimer.isActive()) {
        _pulseStart = QDateTime::currentMSecsSinceEpoch();
        _pulseTimer.start();
    } else if (!run) {
        _pulseTimer.stop();
        // Full opacity is also the value at the start of a cycle, so the next start is smooth.
        _pulse = 1;
    }
}

void ReserveCard::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _updatePulse();
}

void ReserveCard::hideEvent(QHideEvent* e) {
    // Qt has already marked the widget as hidden when this event arrives, so the check in
    // _updatePulse sees the new state and stops the timer.
    QWidget::hideEvent(e);
    _updatePulse();
}

void ReserveCard::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    _hovered = true;
    update();
}

void ReserveCard::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    _hovered = false;
    update();
}

void ReserveCard::mousePressEvent(QMouseEvent* e) {
    // Kept for _openDesktopMenu, which places the popup where the button went down, not where it
    // was released.
    if (e->button() == Qt::LeftButton) _tapPosition = e->position().toPoint();
    QWidget::mousePressEvent(e);
}

void ReserveCard::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    // Releasing outside the card cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    if (appEnv().isTv) {
        setFocus(Qt::MouseFocusReason);
        if (_menuOpen)
            closeMenu();
        else
            openMenu();
        return;
    }
    openMenu();
}

void ReserveCard::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (!appEnv().isTv) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select || k == Qt::Key_Space) {
        // Holding the key sends repeats that would open and close the menu in turn. They are
        // accepted below but have no effect.
        if (!e->isAutoRepeat()) {
            if (_menuOpen)
                closeMenu();
            else
                openMenu();
        }
        e->accept();
        return;
    }
    if (k == Qt::Key_Left) {
        // The menu closes before the focus leaves for the left side. The trigger is a counter
        // because each increment is a new value, so pressing Left twice gives two separate
        // changes.
        closeMenu();
        if (!_scope.isDisposed())
            _scope.read(tvHandoffToLeftTriggerProvider).update([](int v) { return v + 1; });
        e->accept();
        return;
    }
    // The list's handler moves between cards and reports whether it did. If it returns false, the
    // key goes on to the default handling at the end.
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && _vertical && _vertical(k)) {
        e->accept();
        return;
    }
    if (k == Qt::Key_Escape && _menuOpen) {
        closeMenu();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ReserveCard::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Called with the card both here and in focusOutEvent, so the receiver has to ask the card
    // whether it gained or lost the focus.
    if (_onFocus) _onFocus(this);
    update();
}

void ReserveCard::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (_onFocus) _onFocus(this);
    update();
}

void ReserveCard::openMenu() {
    if (_menuOpen) return;
    if (appEnv().isTv)
        _openTvMenu();
    else
        _openDesktopMenu();
}

// Does not reset _menuOpen itself. The handlers for the menu's closing do that, so the flag is
// right for every way of closing, and calling this with no open menu does nothing.
void ReserveCard::closeMenu() {
    if (_menuOpen) _menu->close();
}

void ReserveCard::_openDesktopMenu() {
    // Activated without a press: there is no place to open at.
    if (!_tapPosition) return;
    const ThemeData& theme = currentTheme(this);
    if (!_anchor) {
        _anchor = new QWidget(this);
        // The anchor lies on top of the card, so it has to let mouse events through to it. It is
        // created once and moved for each opening.
        _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _anchor->setGeometry(_tapPosition->x(), _tapPosition->y(), 1, 1);
    auto* popup = new ui::MenuPopup(this);
    popup->setObjectName(QStringLiteral("reserveCardMenu"));
    popup->setShape(8, argb(0xFF1B1B1C));
    popup->setMenuWidth(260);
    // Leaves 16 pixels of the available height free: 500 gives 484. A height below 16 gives 0, not
    // a negative limit.
    popup->setHeightLimit([](int h) { return std::max(0, h - 16); });
    QList<QWidget*> items;
    QPointer<ReserveCard> self(this);
    const auto options = menuOptions();
    for (int i = 0; i < options.size(); ++i) {
        const auto o = options[i];
        auto data = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), i + 1 < options.size());
        auto* entry = ui::createPopupMenuItem(data, theme, 260);
        entry->setObjectName(QStringLiteral("menuEntry%1").arg(i));
        // The menu is closed first, and closing may have side effects, so visibility is checked
        // before the choice is carried out.
        connect(entry, &QAbstractButton::clicked, this, [self, o] {
            if (!self) return;
            self->_menu->close();
            if (self->isVisible()) self->choose(o);
        });
        items << entry;
    }
    popup->setItems(items);
    _menu->attach(_anchor, popup);
    ui::registerOpenMenu(this, [self] {
        if (self) self->closeMenu();
    });
    // Set before opening, together with the registration above, so that a close during opening
    // finds both in place and can undo them.
    _menuOpen = true;
    _menu->open();
}

// Builds the menu for the remote control. Unlike the desktop version it needs no press position
// and leaves _menuOpen and the registration to the callbacks passed to actionMenu.
void ReserveCard::_openTvMenu() {
    const ThemeData& theme = currentTheme(this);
    const Metrics m = metrics(this);
    const auto options = menuOptions();
    const PopupMenuOption initial = reserveMenuInitialFocus(options);
    const ReserveCardLook l = look();
    QList<QWidget*> rows;
    QPointer<ReserveCard> self(this);
    for (int i = 0; i < options.size(); ++i) {
        const auto o = options[i];
        auto data = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), false);
        if ((o == PopupMenuOption::like || o == PopupMenuOption::unlike) && l.liked)
            data.color = theme.colorScheme.primary;
        ui::ActionMenuItem::Params params;
        params.screenSize = window()->size();
        params.theme = &theme;
        // Exactly one row starts with the focus, the one chosen by reserveMenuInitialFocus, since
        // options holds no duplicates.
        params.autofocus = o == initial;
        params.width = int(std::lround(160 * m.r));
        params.onPressed = [self, o] {
            if (self) self->choose(o);
        };
        params.builder = [data, &theme, this](bool highlighted) {
            return ui::createActionMenuItem(ui::toItemView(data), theme, highlighted, data.color,
                                            this);
        };
        auto* row = new ui::ActionMenuItem(params);
        row->setObjectName(QStringLiteral("menuEntry%1").arg(i));
        row->setFixedHeight(int(std::lround(42 * m.r)));
        rows.append(row);
    }
    ui::actionMenu(
        rows,
        [this](QWidget*, ui::MenuController*) {
            if (!_anchor) {
                _anchor = new QWidget(this);
                _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            // Covers the whole card, so the menu is placed relative to the card. The size is set
            // on each opening because the card's height can change with its title.
            _anchor->setGeometry(0, 0, width(), height());
            return _anchor;
        },
        this, _menu,
        [self] {
            // Does the same as the handler connected to closed in the constructor. Both may run
            // for one closing, since repeating these steps changes nothing.
            if (!self) return;
            self->_menuOpen = false;
            ui::unregisterOpenMenu(self.data());
            self->update();
        },
        [self] {
            if (!self) return;
            self->_menuOpen = true;
            ui::registerOpenMenu(self.data(), [self] {
                if (self) self->closeMenu();
            });
            self->update();
        });
    _menu->open();
}

// The single entry point for menu choices. TV rows call it directly and rely on it to close the
// menu; desktop entries have closed theirs already, which makes the first step harmless.
void ReserveCard::choose(PopupMenuOption option) {
    closeMenu();
    // Focus returns to the card before the action starts, so a dialog opened by the action takes
    // it from the card and not from a menu row that is going away.
    if (appEnv().isTv) setFocus(Qt::OtherFocusReason);
    switch (option) {
        case PopupMenuOption::like:
            _like(true);
            break;
        case PopupMenuOption::unlike:
            _like(false);
            break;
        case PopupMenuOption::stopRecording:
            _stop();
            break;
        case PopupMenuOption::editReservation:
            _edit();
            break;
        case PopupMenuOption::deleteReservation:
            _delete();
            break;
        case PopupMenuOption::showProgramDetails:
        case PopupMenuOption::showProgramDetailsWithError:
            _details();
            break;
        default:
            break;
    }
}

void ReserveCard::_like(bool like) {
    // Likes depend on the setting for sending usage data. While it is off, the user gets an
    // explanation and neither a like nor an unlike is sent.
    if (!_scope.read(activityLogProvider).value()) {
        ui::DialogMessage1TextOptions o;
        o.closeButtonLabel = QStringLiteral("OK");
        if (appEnv().isTv) o.customHeight = 320;
        (void)ui::dialogMessage1Text(
            this,
            QStringLiteral(
                "「いいね」やポイ活の機能を使うには、「利用データを送信する」をオンにしてくだ"
                "さい。"),
            QString(), o);
        return;
    }
    const ReserveCardLook l = look();
    // Built from the title on display, like likesKey, so the change concerns the same entry that
    // the card reads.
    const vendor::LikesProgramme programme = vendor::reservationLikesProgramme(_item, l.title);
    if (like)
        (void)vendor::likeProgram(QPointer<QObject>(this), _scope, programme, l.recording);
    else
        vendor::unlikeProgram(QPointer<QObject>(this), _scope, programme);
    update();
}

void ReserveCard::_stop() {
    // A copy, because the card may get another item or be destroyed while the stop is under way.
    const X_ScheduledRecordingItem item = _item;
    QPointer<ReserveCard> self(this);
    if (!appEnv().isTv) {
        auto ui = std::make_shared<DialogContentActionUi>(this);
        store::ContentActionEnv env;
        env.keepUi(ui);
        env.scope = &_scope;
        env.reader = _ref().reader;
        env.db = store::DatabaseService::instance().isOpen()
                     ? &store::DatabaseService::instance().database()
                     : nullptr;
        // The empty callback exists for its capture: holding ui there keeps the dialog helper
        // alive as long as the subscription holds the callback.
        store::stopRecording(env, item, _tunerUrl).subscribe([ui](const Future<bool>&) {});
        return;
    }
    const ScheduleRef ref = _ref();
    const QString url = _tunerUrl;
    // A stopped recording's reservation leaves the list, and its card with it: the result is
    // told over the list as long as that is shown.
    QWidget* listHost = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    // The card's grandparent is the preferred host, with the card itself as the fallback when
    // there is none. The QPointer becomes null if the host is destroyed before the tuner answers.
    QPointer<QWidget> host(listHost ? listHost : this);
    // Captures copies and no reference to the card, so it can still finish after the card has
    // gone. A result of 0 is reported as success, anything else as failure.
    auto run = [host, ref, url, id = item.id()] {
        deleteRecord(url, id, ref).then([host](qint64 result) {
            if (!host || !host->isVisible()) return;
            ui::showTopOverlayToast(host, result == 0 ? QStringLiteral("録画停止しました")
                                                      : QStringLiteral("録画停止に失敗しました"));
        });
    };
    if (item.repeat() == 0) {
        run();
        return;
    }
    // Stopping deletes the reservation, and a repeating one takes its rule with it: ask first.
    auto* body = new QLabel(QStringLiteral(
        "録画を停止すると、この予約の繰り返し設定も削除されます。録画を停止しますか？"));
    body->setWordWrap(true);
    // Shared between the button and the code that runs after the dialog. It turns true only
    // through the stop button, so cancelling or closing in another way leaves the recording
    // running.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessageOptions o;
    o.isRowButtons = true;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* d) {
        *confirmed = true;
        if (d) d->close();
    };
    ui::dialogMessageBase(QStringLiteral("キャンセル"), QStringLiteral("停止する"), this, body,
                          true, QStringLiteral("録画停止"), o)
        .then(this, [confirmed, run] {
            if (*confirmed) run();
        });
}

void ReserveCard::_edit() {
    // The dialog receives the title and channel as the card shows them, including the placeholder
    // name when the channel was not found.
    const ReserveCardLook l = look();
    (void)_showEditReservationDialog(_tunerUrl, _ref(), this, _item, l.title, l.channelNumber,
                                     l.channelName);
}

void ReserveCard::_delete() { (void)deleteReservationItem(this, _ref(), _item.id(), _tunerUrl); }

// Searches the guide again because the card keeps just the title and the genre of an earlier
// match, while the detail view needs the whole entry.
void ReserveCard::_details() {
    std::vector<store::VideoEPGInfoEntity> found;
    if (_helper) {
        try {
            found = _helper->searchEpgProgram(_item.networkid(), _item.tsid(), _item.serviceid(),
                                              _item.eventid());
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("guide lookup failed: %1").arg(QString::fromUtf8(e.what())),
                      kCategory);
        }
    }
    auto& opener = _scope.read(itemDetailOpenerProvider);
    // Without a match, or after a failed search, the details are built from the reservation
    // itself. That result is wrapped in a ready future so both cases share the continuation below.
    const Future<QVariantMap> map =
        found.empty() ? makeReadyFuture(opener.itemDetailInfoFromReservationInfo(_item))
                      : opener.convertToLiveProgramInfo(found.front());
    QPointer<ReserveCard> self(this);
    map.then(this, [self](const QVariantMap& m) {
        // The conversion may finish after the user has left the list, and then no detail view
        // should open.
        if (!self || !self->isVisible()) return;
        (void)_callItemDetailView(self->_scope, m, self, self->_item);
    });
}

}  // namespace korvane::reservations
