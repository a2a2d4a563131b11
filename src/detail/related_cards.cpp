/*
 * Draws and runs two fixed-size cards, one for a broadcast programme and one for a recording, and
 * offers their actions through a pop-up button on the desktop or an action menu on the TV edition.
 * refresh() is the centre of both: it reads the providers, starts a like fetch when one is
 * possible, publishes the marks and asks for a repaint, and provider signals and most finished
 * actions lead back to it. Menu rows are built from the card's current state at each opening, and
 * the chosen option comes back through runOption(), which hands it to one private method. Each
 * card owns its likes object while its like button holds a bare pointer to it, so the button has
 * to be deleted first. Results that arrive later check that the card, the context widget or the
 * scope still exists before touching them.
 */
#include "detail/related_cards.h"

#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "detail/item_detail_opener_impl.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_list_view.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/surrounding_list.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/active_menu.h"
#include "ui/card_action_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"
#include "vendor/zeradeve_zudud.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QTimer>

namespace korvane::detail {

using dovur::v1::X_ScheduledRecordingItem;
using ui::PopupMenuOption;

namespace {

// Upper bound on the base64 text of a thumbnail, in characters. Four characters carry three bytes,
// so 4,194,304 characters decode to at most 3,145,728 bytes of image data. Text of exactly this
// length is still accepted.
constexpr qsizetype kMaxThumbnailBase64 = 4 * 1024 * 1024;
// Kept as a constant because the painters also compare against it: this mark has its own width and
// step on the programme card and is left out of the bottom row of the recording card.
const QString kRecMark = QStringLiteral("assets/icons/ic_rec_info.svg");

// Both cards paint with the theme at index 0, whatever theme their widget has; the pop-up's items
// take theirs from ui::themeOf instead.
const ThemeData& cardTheme() { return themeAt(0); }

// Centres the mark on the box at the given size. The box neither scales nor clips it, so a
// 28-pixel mark on a 20-pixel box reaches 4 pixels past each side. A picture that can't be
// rendered leaves the place empty.
void drawMark(QPainter& p, const QString& path, const QRectF& box, QSizeF size) {
    const QPixmap pm = ui::svgPixmap(ui::assetFile(path), size.toSize());
    if (pm.isNull()) return;
    p.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
                 pm);
}

// Title text: `px`, at most two lines, the second ending in an ellipsis.
void drawTitle(QPainter& p, const QString& title, const QRectF& box, int px, const QFont& base,
               Qt::Alignment valign) {
    // Pixel sizes rather than point sizes keep the text in step with the fixed pixel boxes of the
    // cards.
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(MyAppTheme::colorBTWhite(cardTheme()));
    const QFontMetrics fm(f);
    const int w = static_cast<int>(box.width());
    // Break into two lines by width, the rest elided.
    QString first, rest = title;
    // Counts how many leading characters fit the width, measuring the whole prefix each time so
    // that kerning is included. The break falls between characters, not words. If not even the
    // first one fits, cut stays 0 and the first line is empty.
    int cut = 0;
    while (cut < title.size() && fm.horizontalAdvance(title.left(cut + 1)) <= w) ++cut;
    first = title.left(cut);
    rest = title.mid(cut);
    QStringList lines{first};
    // All the text left over goes into the second line, which is elided to the width. A title that
    // fits on one line adds no second line, so the centring below uses the real number of lines.
    if (!rest.isEmpty()) lines << fm.elidedText(rest, Qt::ElideRight, w);
    const double h = fm.lineSpacing() * lines.size();
    double y = box.top();
    // With a box from y 4 to 104 and two lines of 20 pixels, h is 40 and the text starts at 54 -
    // 20 = 34. Other alignments start at the top of the box.
    if (valign & Qt::AlignVCenter) y = box.center().y() - h / 2;
    for (const QString& l : lines) {
        p.drawText(QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter, l);
        y += fm.lineSpacing();
    }
}

void drawSmall(QPainter& p, const QString& text, const QRectF& box, const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(MyAppTheme::colorTextGrey(cardTheme()));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text, Qt::ElideRight, static_cast<int>(box.width())));
}

// A 4-pixel pen is centred on its path, so the rectangle is pulled in by 2 pixels on each side. On
// a 256 x 144 card the stroke then covers the outer 4 pixels exactly instead of being half cut off
// by the widget's edge. The miter join keeps the corners square.
void drawFocusBorder(QPainter& p, const QRect& r) {
    QPen pen(MyAppTheme::colorBTWhite(cardTheme()), 4);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
}

// The one pop-up button both cards use: 36 x 36, entries built at each opening.
ui::PopupMenuButton* makeMenuButton(QWidget* card, std::function<QList<RelatedMenuEntry>()> entries,
                                    std::function<void(PopupMenuOption)> run) {
    // The entry builder may run long after this function has returned, so it holds the card
    // through a guarded pointer and yields an empty list once the card is gone.
    QPointer<QWidget> self(card);
    auto* b = ui::cmnPopupMenuButton<PopupMenuOption>(
        card,
        [self, entries]() {
            QList<ui::PopupMenuEntry*> out;
            if (!self) return out;
            const QList<RelatedMenuEntry> rows = entries();
            for (int i = 0; i < rows.size(); ++i) {
                const PopupMenuOption o = rows[i].option;
                // The last argument is true for every row but the final one. The rows come from
                // the card's state at this moment, so i and rows.size() refer to the same
                // snapshot.
                auto d = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), i + 1 < rows.size());
                d.submenu = o == PopupMenuOption::showProgramDetails ||
                            o == PopupMenuOption::playFromStart ||
                            o == PopupMenuOption::highlightPlay;
                d.enabled = rows[i].enabled;
                out << ui::createPopupMenuItem(d, ui::themeOf(self));
            }
            return out;
        },
        std::move(run));
    b->setParent(card);
    b->setObjectName(QStringLiteral("relatedMenuButton"));
    b->setToolTip(QString());
    b->setFixedSize(36, 36);
    return b;
}

// The TV menu's rows of the card's entries: a chevron on those that lead on.
QList<ui::CardMenuRow> cardMenuRows(const QList<RelatedMenuEntry>& entries) {
    // Turns the card's entries into TV rows one for one and in order. The second field is true for
    // every row but the last, and the enabled and autofocus flags pass through unchanged.
    QList<ui::CardMenuRow> rows;
    for (int i = 0; i < entries.size(); ++i) {
        const RelatedMenuEntry& e = entries[i];
        // More options count as leading on here than in the pop-up: the three reservation options
        // get a chevron too, because they open something further.
        const bool chevron = e.option == PopupMenuOption::showProgramDetails ||
                             e.option == PopupMenuOption::playFromStart ||
                             e.option == PopupMenuOption::highlightPlay ||
                             e.option == PopupMenuOption::editReservation ||
                             e.option == PopupMenuOption::deleteReservation ||
                             e.option == PopupMenuOption::createReservation;
        rows << ui::CardMenuRow{e.option, i + 1 < entries.size(), chevron, e.enabled, e.autofocus};
    }
    return rows;
}

// The TV edition's press on a card: closes its open action menu, or opens it afresh with the
// card's entries (the previous rows go).
template <class Card>
void toggleActionMenu(Card* card, ui::MenuController* menu,
                      QList<QPointer<ui::ActionMenuItem>>& rows, bool liked) {
    // The TV menu is attached in the card's constructor on the TV edition alone; elsewhere the
    // pointer stays null and a press does nothing here.
    if (menu == nullptr) return;
    if (menu->isOpen()) {
        menu->close();
        return;
    }
    // Rows of the previous opening are deleted through the event loop rather than at once, since
    // one of them may still be handling the press that led here. They are guarded pointers, as a
    // row can already have gone with its menu.
    for (const auto& old : rows)
        if (old) old->deleteLater();
    QPointer<Card> self(card);
    // The liked flag is a snapshot taken at opening; a like that changes while the menu is open is
    // not passed on by this call. The callback checks the card again because a choice comes later.
    rows = ui::openCardActionMenu(card, menu, cardMenuRows(card->actionMenuEntries()), liked,
                                  [self](PopupMenuOption o) {
                                      if (self) self->runOption(o);
                                  });
}

// Drops the rows that have been destroyed since the menu was opened, so callers get pointers that
// are valid at the time of the call.
QList<ui::ActionMenuItem*> liveRows(const QList<QPointer<ui::ActionMenuItem>>& rows) {
    QList<ui::ActionMenuItem*> out;
    for (const auto& r : rows)
        if (r) out << r.data();
    return out;
}

// The channel row of the stored channels with those ids: number with branch and name.
std::pair<QString, QString> storedChannelOf(qint64 network, qint64 ts, qint64 service) {
    // Reads all the stored channels and takes the first whose three ids all match. A database
    // error is logged and treated like no match: both strings come back empty, and the reservation
    // dialog then opens with an empty number and name.
    try {
        for (const store::Channel& c :
             store::ChannelCollection(store::DatabaseService::instance().database()).all()) {
            if (c.network_id == network && c.ts_id == ts && c.service_id == service)
                return {c.channelNumberWithBranch(), c.channel_name};
        }
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("channel lookup failed: %1").arg(QString::fromUtf8(e.what())),
                  kLogCategory);
    }
    return {};
}

}  // namespace

// ---- RelatedEpgCard -----------------------------------------------------------------------

RelatedEpgCard::RelatedEpgCard(RelatedCardContext context, store::VideoEPGInfoEntity programme,
                               QString tunerUrl, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _c(std::move(context)),
      _programme(std::move(programme)),
      _tunerUrl(std::move(tunerUrl)) {
    // Builds a 256 x 144 card with one of two menus, never both: the TV edition opens its menu by
    // pressing the card, the desktop by the corner button. Everything shown later comes from
    // _setUp() and refresh(), so the constructor ends with both.
    setObjectName(QStringLiteral("RelatedEpgCard"));
    setFixedSize(256, 144);
    QPointer<RelatedEpgCard> self(this);
    const auto run = [self](PopupMenuOption o) {
        if (self) self->runOption(o);
    };
    if (ui::isTv()) {
        _tvMenu = ui::attachCardActionMenu(this);
        connect(this, &QAbstractButton::clicked, this, [self] {
            if (self) self->_toggleTvMenu();
        });
    } else {
        _menu = makeMenuButton(
            this, [self] { return self ? self->popupEntries() : QList<RelatedMenuEntry>{}; }, run);
        // 256 - 36 puts the button in the top right corner. The painted title stops at x 208, so
        // the two don't overlap.
        _menu->move(width() - 36, 0);
    }
    // Changes to the reservations or to the likes elsewhere in the app reach the card through
    // these two signals. The lambda belongs to the card as receiver, so Qt drops the connections
    // when it is destroyed.
    connect(&_c.scope->read(reservations::reservationEventSetProvider), &NotifierBase::changed,
            this, [self] {
                if (self) self->refresh();
            });
    connect(&_c.scope->read(programLikesProvider), &NotifierBase::changed, this, [self] {
        if (self) self->refresh();
    });
    // The first refresh runs before the likes exist, since _setUp() creates them at a later turn.
    // The card therefore shows its text and marks at once and gets its like button afterwards.
    _setUp();
    refresh();
}

// Takes the card out of the register of open menus, so that no entry for a destroyed card stays
// behind.
RelatedEpgCard::~RelatedEpgCard() { ui::unregisterOpenMenu(this); }

// The guarded context becomes null once its widget is destroyed. Actions that need a parent for
// their dialogs return quietly in that case.
QWidget* RelatedEpgCard::_ctx() const { return _c.context ? _c.context.data() : nullptr; }

QDateTime RelatedEpgCard::_now() const {
    // The env's clock, when there is one, decides what counts as on air; otherwise the system time
    // in UTC is used.
    return _c.env.now ? _c.env.now() : QDateTime::currentDateTimeUtc();
}

// Starts the likes over for the current programme. Each call raises the generation, and the
// deferred steps compare it with the one they captured, so that an answer for an earlier programme
// can't be attached to the new one. For example, if setProgramme() moves the card from generation
// 1 to 2 while the first conversion is running, that result sees 1 != 2 and is dropped.
void RelatedEpgCard::_setUp() {
    // The programme's map (and with it the likes) arrives at the next turn, as a
    // conversion of the stored event.
    const int generation = ++_generation;
    _programmeMap.reset();
    // The button goes before the likes object: it keeps a bare pointer to it and would otherwise
    // be left pointing at freed memory. Clearing the pointer also tells paintEvent() to start its
    // marks at x 0.
    delete _likeButton;
    _likeButton = nullptr;
    _likes.reset();
    QPointer<RelatedEpgCard> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        // Checked when the timer fires, before the scope is read: in the meantime the card may
        // have been given another programme or the scope may have been disposed.
        if (!self || self->_generation != generation || self->_c.scope->isDisposed()) return;
        self->_c.scope->read(reservations::itemDetailOpenerProvider)
            .convertToLiveProgramInfo(self->_programme)
            .then(self.data(), [self, generation](const QVariantMap& map) {
                // Checked a second time because the conversion is asynchronous too, and the
                // programme may have changed since it was started.
                if (!self || self->_generation != generation) return;
                self->_programmeMap = map;
                self->_likes = std::make_unique<vendor::ProgramLikesLiveChannel>(map);
                self->_likeButton = new CardLikeButton(self->_likes.get(), self);
                // 144 - 16 - 8 = 120, the same top edge as the marks, which paintEvent() starts to
                // the right of the button.
                self->_likeButton->move(0, 144 - 16 - 8);
                // A child added to a widget that is already visible stays hidden until it is shown
                // explicitly.
                self->_likeButton->show();
                // Now that the likes exist, this refresh can start fetching them and moves the
                // marks over to make room for the button.
                self->refresh();
            });
    });
}

// Replaces the programme in place, so the card keeps its widget, focus and menu. The tuner address
// is taken over in either case, and refresh() runs even for the same programme because its times
// or title may differ.
void RelatedEpgCard::setProgramme(store::VideoEPGInfoEntity programme, QString tunerUrl) {
    // The comparison has to come before the move below, which overwrites the old programme.
    // Network and transport stream must match as well as the programme itself, and a missing
    // stream on either side counts as different, which costs a new likes object but can't leave
    // the wrong one.
    const bool same = programme.isSameProgram(_programme) && programme.stream &&
                      _programme.stream &&
                      programme.stream->krNetworkId == _programme.stream->krNetworkId &&
                      programme.stream->krTsId == _programme.stream->krTsId;
    _programme = std::move(programme);
    _tunerUrl = std::move(tunerUrl);
    if (!same) _setUp();
    refresh();
}

// False both before the likes object exists and while its first answer is outstanding; the menus
// leave out the like entry until it turns true.
bool RelatedEpgCard::likesLoaded() const { return _likes && _likes->fetched; }

// Recomputes all the flags that marks() and popupEntries() read. It can run many times over, as
// each provider signal and most finished actions end here, and it does nothing once the scope has
// been disposed.
void RelatedEpgCard::refresh() {
    if (_c.scope->isDisposed()) return;
    // The result isn't awaited: the change signal of programLikesProvider calls refresh() again.
    // canFetch() decides each time whether another request goes out, which keeps that loop from
    // fetching on every pass.
    if (_likes && _likes->canFetch()) (void)_likes->fetchProgramLikes(*_c.scope);
    const auto& base = _programme.epgBase;
    // A programme without a start or an end can't be placed in time and counts as not on air, so
    // its menu offers reservations rather than recording.
    _onAir = base && base->scheduledStartTime && base->scheduledEndTime &&
             store::isLveContents(*base, _now());
    // Three cases: an error is logged, a set still loading is ignored, and a loaded set is
    // evaluated. In the first two the reservation flags keep their previous values, so the mark
    // doesn't flicker off during a reload.
    const auto& sets = _c.scope->read(reservations::reservationEventSetProvider).value();
    if (sets.error) {
        Logger::e(*sets.error, kLogCategory);
    } else if (!sets.loading) {
        _reservation = reservations::findReservationItem(sets.value, _programme);
        _reserved = _reservation.has_value();
        // Both are reset before the check because a reservation that has gone would otherwise
        // leave them set. They can be true only together with _reserved, and popupEntries() relies
        // on that.
        _overlapped = false;
        _editable = false;
        if (_reservation) {
            const auto overlaps = reservations::findOverlappingList(sets.value, _programme);
            _overlapped = overlaps && !overlaps->isEmpty();
            _editable = reservations::isEditableReservation(*_reservation);
        }
    }
    // The recording state comes from the one item being recorded, not from the reservations.
    // canRecord matters when this programme isn't the one recorded: it chooses between the start
    // entry and its disabled form.
    const store::InRecording rec =
        store::isInRecording(_c.scope->read(oneRecordItemProvider).value(), _programme);
    _recording = rec.isRecording;
    _canRecord = rec.canRecord;
    // Publishes the marks as a dynamic property that can be read from outside the class; painting
    // calls marks() directly.
    setProperty("marks", marks());
    update();
}

// Both ends are required; with either missing the text is empty and paintEvent() leaves out the
// time line. The times are converted to Japanese wall clock, whatever zone the desktop is set to.
QString RelatedEpgCard::timeText() const {
    const auto& base = _programme.epgBase;
    if (!base || !base->scheduledStartTime || !base->scheduledEndTime) return {};
    return store::formatProgramRange(KorvaneConverter::toJapanWallClock(*base->scheduledStartTime),
                                     KorvaneConverter::toJapanWallClock(*base->scheduledEndTime));
}

// At most two marks, in painting order. Recording takes the place of the live mark, since a
// programme being recorded needs no second sign that it is on. A programme on air with an
// overlapping reservation gives the live mark followed by the overlap mark.
QStringList RelatedEpgCard::marks() const {
    QStringList out;
    if (_recording)
        out << kRecMark;
    else if (_onAir)
        out << QStringLiteral("assets/icons/icon_live.svg");
    if (_reserved)
        out << (_overlapped ? QStringLiteral("assets/icons/icon_yoyaku_overlap.svg")
                            : QStringLiteral("assets/icons/icon_yoyaku.svg"));
    return out;
}

// Builds the rows from the flags of the last refresh. An on-air programme gets exactly one
// recording entry and no reservation entries. Otherwise it gets one of edit, delete or create,
// plus the overlap entry when it applies. A reserved, overlapped programme that can't be edited
// gives delete, check overlap and details, after the like entry if the likes have loaded.
QList<RelatedMenuEntry> RelatedEpgCard::popupEntries() const {
    QList<RelatedMenuEntry> out;
    if (likesLoaded())
        out << RelatedMenuEntry{_likes->liked ? PopupMenuOption::unlike : PopupMenuOption::like};
    if (_onAir) {
        if (_recording)
            out << RelatedMenuEntry{PopupMenuOption::stopRecording};
        else if (_canRecord)
            out << RelatedMenuEntry{PopupMenuOption::startRecording};
        else
            out << RelatedMenuEntry{PopupMenuOption::startRecordingDisable, false};
    } else {
        // An editable reservation offers editing in place of deletion; the delete entry appears
        // for those that can't be edited.
        if (_editable)
            out << RelatedMenuEntry{PopupMenuOption::editReservation};
        else if (_reserved)
            out << RelatedMenuEntry{PopupMenuOption::deleteReservation};
        if (!_reserved) out << RelatedMenuEntry{PopupMenuOption::createReservation};
        if (_overlapped) out << RelatedMenuEntry{PopupMenuOption::checkOverlapped};
    }
    out << RelatedMenuEntry{PopupMenuOption::showProgramDetails};
    return out;
}

// Marks the recording or reservation entry as the one to take focus. popupEntries() yields exactly
// one of these six options in each state, so one row gets the flag; the like, overlap and details
// rows don't.
QList<RelatedMenuEntry> RelatedEpgCard::actionMenuEntries() const {
    QList<RelatedMenuEntry> out = popupEntries();
    for (RelatedMenuEntry& e : out) {
        switch (e.option) {
            case PopupMenuOption::stopRecording:
            case PopupMenuOption::startRecording:
            case PopupMenuOption::startRecordingDisable:
            case PopupMenuOption::editReservation:
            case PopupMenuOption::deleteReservation:
            case PopupMenuOption::createReservation:
                e.autofocus = true;
                break;
            default:
                break;
        }
    }
    return out;
}

QList<ui::ActionMenuItem*> RelatedEpgCard::actionMenuRows() const { return liveRows(_tvRows); }

void RelatedEpgCard::_toggleTvMenu() {
    toggleActionMenu(this, _tvMenu, _tvRows, _likes && _likes->liked);
}

void RelatedEpgCard::focusInEvent(QFocusEvent* e) {
    ui::InteractiveButton::focusInEvent(e);
    // The base class handles the focus first. On the TV edition the card is then brought into
    // view, because focus can move to a card that lies outside the visible part of the page.
    if (ui::isTv()) ui::scrollIntoView(this, 0.35, std::chrono::milliseconds(75));
}

void RelatedEpgCard::interactionChanged(InteractionChange) { update(); }

// The entries are rebuilt here, so an option that has become disabled since the menu opened is
// refused. An option that is missing from the new list still goes through, which is why the
// methods below check their own preconditions.
void RelatedEpgCard::runOption(PopupMenuOption option) {
    for (const RelatedMenuEntry& e : popupEntries())
        if (e.option == option && !e.enabled) return;
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            _toggleLike();
            break;
        case PopupMenuOption::startRecording:
            _startRecording();
            break;
        case PopupMenuOption::stopRecording:
            _stopRecording();
            break;
        case PopupMenuOption::createReservation:
            _showCreateReservationDialog();
            break;
        case PopupMenuOption::editReservation:
            _showEditReservationDialog();
            break;
        case PopupMenuOption::deleteReservation:
            _deleteReservation();
            break;
        case PopupMenuOption::checkOverlapped:
            _checkOverlapped();
            break;
        case PopupMenuOption::showProgramDetails:
            _showProgramDetails();
            break;
        default:
            break;
    }
}

void RelatedEpgCard::_toggleLike() {
    // Null until the conversion started by _setUp() has delivered the programme's map.
    if (!_likes) return;
    QPointer<RelatedEpgCard> self(this);
    const auto onToggle = _c.onToggleLike;
    vendor::ProgramLikes* likes = _likes.get();
    // The answer itself isn't looked at: success or failure, the card reads the resulting state
    // from its likes object and passes that to onToggleLike. The page's callback is copied
    // beforehand so that the lambda holds its own.
    likes
        ->toggleLike(vendor::ZeradeveZudud::didActivateTallymo(), 5, QPointer<QObject>(_ctx()),
                     *_c.scope, _recording)
        .subscribe([self, onToggle](const Future<vendor::LikeProgramResult>&) {
            // The likes object belongs to the card: gone with it, nothing more to tell.
            if (!self || !self->_likes) return;
            self->refresh();
            if (onToggle) onToggle(self->_likes->liked);
        });
}

// Looks the programme's channel up in the three wave lists as they are now. Without a match or a
// context widget nothing starts and no dialog opens. The tuner address is read from the connected
// devices at this moment, not from _tunerUrl.
void RelatedEpgCard::_startRecording() {
    const store::ChannelLists lists{_c.scope->read(getChannelListProvider(WaveSource::TR)).value(),
                                    _c.scope->read(getChannelListProvider(WaveSource::BS)).value(),
                                    _c.scope->read(getChannelListProvider(WaveSource::CS)).value()};
    const auto channel = store::searchChannelFromEpgItem(lists, _programme);
    if (!channel) return;
    QWidget* ctx = _ctx();
    if (!ctx) return;
    // Needs both a liked programme and an activated state; a card whose likes haven't arrived
    // passes false.
    const bool points = _likes && _likes->liked && vendor::ZeradeveZudud::didActivateTallymo();
    QPointer<RelatedEpgCard> self(this);
    reservations::recordNowWithDialogs(
        ctx, *_c.scope, *channel, getTunerUrl(_c.scope->read(connectedDevicesProvider).value()),
        points)
        .subscribe([self](const Future<bool>&) {
            if (self) self->refresh();
        });
}

// Stops the item that oneRecordItemProvider holds at this moment. The card doesn't compare it with
// its programme again; the menu offers this entry only after refresh() has matched the two. An
// item without an id of at least 1 is not sent.
void RelatedEpgCard::_stopRecording() {
    const auto item = _c.scope->read(oneRecordItemProvider).value();
    QWidget* ctx = _ctx();
    if (!item || item->id() < 1 || !ctx) return;
    QPointer<RelatedEpgCard> self(this);
    reservations::stopRecordingWithDialogs(
        ctx, *_c.scope, *item, getTunerUrl(_c.scope->read(connectedDevicesProvider).value()))
        .subscribe([self](const Future<bool>&) {
            if (self) self->refresh();
        });
}

void RelatedEpgCard::_showCreateReservationDialog() {
    if (!_programme.stream) return;
    const qint64 network = _programme.stream->krNetworkId;
    const qint64 ts = _programme.stream->krTsId;
    const qint64 service = _programme.stream->krServiceId;
    // The stored event as it stands now, not as the row found it.
    std::optional<store::VideoEPGInfoEntity> stored;
    // A failed lookup is logged and then ends like an event that isn't found: no dialog opens. The
    // first of several matches is used.
    try {
        store::ContentHelper helper(store::DatabaseService::instance().database());
        const auto found = helper.searchEpgProgram(network, ts, service, _programme.eventId);
        if (!found.empty()) stored = found.front();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("stored event lookup failed: %1").arg(QString::fromUtf8(e.what())),
                  kLogCategory);
    }
    if (!stored) return;
    const QString title = stored->title.value_or(QString());
    // Defaults for an event without both times: it starts now and lasts 0 seconds. An event from
    // 21:00 to 21:54 gives 3240 seconds instead.
    QDateTime start = _now();
    qint64 duration = 0;
    if (stored->epgBase && stored->epgBase->scheduledStartTime &&
        stored->epgBase->scheduledEndTime) {
        start = *stored->epgBase->scheduledStartTime;
        duration = start.secsTo(*stored->epgBase->scheduledEndTime);
    }
    const int useCloud = AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0);
    const auto quality = reservations::getRecordQualityToSP();
    const auto channel = storedChannelOf(network, ts, service);
    const QString number = channel.first, name = channel.second;
    // Everything the later steps need is copied into locals and captured by value, because the
    // card may be gone or show another programme by the time the cloud state is known. The reader
    // is shared so that it lives as long as the dialog's last step.
    QPointer<QWidget> ctx(_ctx());
    QPointer<RelatedEpgCard> self(this);
    ProviderScope* scope = _c.scope;
    const QString tunerUrl = _tunerUrl;
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    const store::VideoEPGInfoEntity event = *stored;
    vendor::isCloudRegistered(*scope, reader)
        .then(ctx.data(), [ctx, self, scope, reader, tunerUrl, event, title, start, duration,
                           useCloud, quality, number, name](bool cloud) {
            // The context widget carries the dialog and the scope feeds it, so both are checked
            // again after the wait. The card itself isn't needed to open the dialog, only for the
            // refresh at the end.
            if (!ctx || scope->isDisposed()) return;
            auto item =
                std::make_shared<X_ScheduledRecordingItem>(reservations::newEpgReservationItem(
                    reservations::epgReservationTargetOf(event, start, duration), quality,
                    useCloud));
            // Protobuf strings hold UTF-8, which is what toStdString() produces from a QString.
            item->set_title(title.toStdString());
            const reservations::ScheduleRef ref{scope, reader};
            // A stored end before the start would make the duration negative; the dialog is given
            // 0 as its lower limit.
            reservations::showReserveRegisterDialog(ctx, number, name,
                                                    std::max<qint64>(0, duration), cloud, false,
                                                    item, ref, start, title, tunerUrl)
                .then(ctx.data(), [self](std::optional<bool> stored) {
                    // An empty result or false means nothing was stored, so the card refreshes
                    // only on true.
                    if (self && stored.value_or(false)) self->refresh();
                });
        });
}

void RelatedEpgCard::_showEditReservationDialog() {
    if (!_reservation) return;
    // Works on a copy, as a refresh during the wait can replace or clear _reservation. Start,
    // length, title and channel all come from the reservation and not from the programme on the
    // card, so the dialog shows what was actually reserved.
    const X_ScheduledRecordingItem item = *_reservation;
    const QDateTime start = KorvaneConverter::toJstDateTime(item.starttime());
    const auto channel = storedChannelOf(item.networkid(), item.tsid(), item.serviceid());
    const QString number = channel.first, name = channel.second;
    QPointer<QWidget> ctx(_ctx());
    QPointer<RelatedEpgCard> self(this);
    ProviderScope* scope = _c.scope;
    const QString tunerUrl = _tunerUrl;
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    vendor::isCloudRegistered(*scope, reader)
        .then(ctx.data(),
              [ctx, self, scope, reader, tunerUrl, item, start, number, name](bool cloud) {
                  if (!ctx || scope->isDisposed()) return;
                  const reservations::ScheduleRef ref{scope, reader};
                  // The same dialog as for a new reservation, but with the flag after the cloud
                  // state set to true and a prefilled item. The item is a fresh shared copy, so
                  // edits in the dialog don't reach the card's own reservation.
                  reservations::showReserveRegisterDialog(
                      ctx, number, name, item.duration(), cloud, true,
                      std::make_shared<X_ScheduledRecordingItem>(item), ref, start,
                      QString::fromStdString(item.title()), tunerUrl)
                      .then(ctx.data(), [self](std::optional<bool> stored) {
                          if (self && stored.value_or(false)) self->refresh();
                      });
              });
}

void RelatedEpgCard::_deleteReservation() {
    if (!_reservation) {
        Logger::e(QStringLiteral("[ProgramDetail] reservedItem = null, internal error"),
                  kLogCategory);
        return;
    }
    QWidget* ctx = _ctx();
    if (!ctx) return;
    // No refresh is attached here: the card hears about the removal through the change signal of
    // reservationEventSetProvider.
    const reservations::ScheduleRef ref{_c.scope, std::make_shared<ProviderStateReader>(*_c.scope)};
    (void)reservations::deleteReservationItem(ctx, ref, _reservation->id(), _tunerUrl);
}

void RelatedEpgCard::_checkOverlapped() {
    if (!_reservation) return;
    QWidget* ctx = _ctx();
    if (!ctx) return;
    (void)reservations::openReserveListPage(ctx, *_c.scope, _tunerUrl, _reservation->id());
}

// Converts the programme anew rather than using _programmeMap, so the entry also works before that
// map has arrived. The page is opened over the context widget, which is why that pointer and the
// scope are checked after the conversion and the card is not.
void RelatedEpgCard::_showProgramDetails() {
    QPointer<QWidget> ctx(_ctx());
    ProviderScope* scope = _c.scope;
    scope->read(reservations::itemDetailOpenerProvider)
        .convertToLiveProgramInfo(_programme)
        .then(ctx.data(), [ctx, scope](const QVariantMap& map) {
            if (!ctx || scope->isDisposed()) return;
            (void)detail::_callItemDetailView(*scope, ItemType::channelProgram, map, ctx);
        });
}

void RelatedEpgCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // No fill: the card is its texts and marks on the page's own background. A filled face
    // the size of the recording cards' pictures read as a picture that failed to load.
    drawTitle(p, _programme.title.value_or(QString()), QRectF(8, 4, 200, 100), 14, font(),
              Qt::AlignVCenter);
    const QString time = timeText();
    if (!time.isEmpty()) drawSmall(p, time, QRectF(8, 104, 240, 16), font());
    // The like button is 45 pixels wide, so the marks start right after it, or at the left edge
    // while there is none. With the button present, a live and a reserved programme puts its marks
    // in boxes at x 45 and 65.
    double x = _likeButton ? 45 : 0;
    for (const QString& m : marks()) {
        drawMark(p, m, QRectF(x, 144 - 16 - 8, 20, 16), QSizeF(m == kRecMark ? 28 : 16, 16));
        // The recording mark is 28 pixels wide against 16 for the others, so it takes a step of 32
        // instead of 20 and keeps 4 pixels between marks.
        x += m == kRecMark ? 32 : 20;
    }
    if (isFocused() || isHovered()) drawFocusBorder(p, rect());
}

// ---- RelatedContentCard -------------------------------------------------------------------

RelatedContentCard::RelatedContentCard(RelatedCardContext context, QVariantMap content,
                                       QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _c(std::move(context)),
      _content(std::move(content)) {
    // Builds a 256 x 234 card: picture on top, progress bar from y 144 to 147, then title, time
    // and marks. Unlike the programme card it needs no deferred conversion, since the content map
    // it is given is enough to create the likes at once.
    setObjectName(QStringLiteral("RelatedContentCard"));
    setFixedSize(256, 234);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QPointer<RelatedContentCard> self(this);
    const auto run = [self](PopupMenuOption o) {
        if (self) self->runOption(o);
    };
    if (ui::isTv()) {
        _tvMenu = ui::attachCardActionMenu(this);
        connect(this, &QAbstractButton::clicked, this, [self] {
            if (self) self->_toggleTvMenu();
        });
    } else {
        _menu = makeMenuButton(
            this, [self] { return self ? self->popupEntries() : QList<RelatedMenuEntry>{}; }, run);
        // 220 + 36 = 256 aligns the button with the right edge, and y 147 is the first row below
        // the progress bar.
        _menu->move(220, 147);
    }
    _likes = std::make_unique<vendor::ProgramLikesRecContents>(_content);
    _likeButton = new CardLikeButton(_likes.get(), this);
    _likeButton->move(0, 234 - 16 - 6);
    // A new ranking changes nothing but the viewer figure, which is worked out while painting, so
    // a repaint is enough. A change in the likes can call for a fetch and needs the full refresh.
    connect(&_c.scope->read(dovPresentProgramsUnifiedRankingProvider), &NotifierBase::changed, this,
            [self] {
                if (self) self->update();
            });
    connect(&_c.scope->read(programLikesProvider), &NotifierBase::changed, this, [self] {
        if (self) self->refresh();
    });
    refresh();
}

RelatedContentCard::~RelatedContentCard() { ui::unregisterOpenMenu(this); }

QWidget* RelatedContentCard::_ctx() const { return _c.context ? _c.context.data() : nullptr; }

// Gives the card a newer map of the same recording or another recording altogether, told apart by
// the "key" value. For the same key the likes and their button are kept with all they have loaded.
void RelatedContentCard::setContent(QVariantMap content) {
    const bool same = content.value(QStringLiteral("key")) == _content.value(QStringLiteral("key"));
    _content = std::move(content);
    if (!same) {
        // As on the programme card, the button has to go before the likes object it points at is
        // replaced on the next line.
        delete _likeButton;
        _likes = std::make_unique<vendor::ProgramLikesRecContents>(_content);
        _likeButton = new CardLikeButton(_likes.get(), this);
        _likeButton->move(0, 234 - 16 - 6);
        // The constructor needs no such call, because children made before the card is first shown
        // appear together with it.
        _likeButton->show();
    } else if (auto* l = dynamic_cast<vendor::ProgramLikesRecContents*>(_likes.get())) {
        // The likes keep their own map, so they are handed the new one. The cast is needed because
        // the member is held as the base type, which the card's other code works with.
        l->item = _content;
    }
    refresh();
}

void RelatedContentCard::refresh() {
    if (_c.scope->isDisposed()) return;
    try {
        const store::ContentWrapper w(_content);
        // The request goes out without waiting for a picture. _loadThumbnail() below works with
        // what the map holds now, and a later call to refresh() or setContent() picks up the rest.
        if (w.needThumbnailDownload())
            (void)_c.scope->read(store::videoItemThumbnailReceiverProvider).receive(w.key());
    } catch (const std::exception&) {
        // A map without a key asks for no thumbnail.
    }
    if (_likes && _likes->canFetch()) (void)_likes->fetchProgramLikes(*_c.scope);
    _loadThumbnail();
    setProperty("marks", marks());
    update();
}

// Decodes the picture embedded in the content map, with the default image standing in for text
// that is absent, too long or not decodable.
void RelatedContentCard::_loadThumbnail() {
    QString text;
    try {
        text = store::ContentWrapper(_content).thumbnail();
    } catch (const std::exception&) {
    }
    if (text.size() > kMaxThumbnailBase64) {
        Logger::e(QStringLiteral("recording thumbnail too large to show"), kLogCategory);
        text.clear();
    }
    // Skips decoding when the text is unchanged, since refresh() runs often. The null check
    // matters on the first call: an empty text equals the initial _thumbnailText, but the default
    // image still has to be loaded. Text that failed to decode isn't tried again as long as the
    // default image loaded.
    if (text == _thumbnailText && !_thumbnail.isNull()) return;
    _thumbnailText = text;
    _thumbnail = QPixmap();
    if (!text.isEmpty()) _thumbnail.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    if (_thumbnail.isNull())
        _thumbnail = QPixmap(ui::assetFile(QStringLiteral("assets/images/thumbnail_default.png")));
}

double RelatedContentCard::progress() const { return resumeProgress(_content); }

bool RelatedContentCard::isNewContents() const {
    // The origin can be null for a map that carries none; this and the two queries after it then
    // answer false.
    const auto* o = store::contentOrigin(_content);
    return o && o->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
}
bool RelatedContentCard::isRecording() const {
    const auto* o = store::contentOrigin(_content);
    return o && o->krrecordingstate();
}
bool RelatedContentCard::isProtected() const {
    const auto* o = store::contentOrigin(_content);
    return o && o->krprotection();
}
bool RelatedContentCard::isCloudRecording() const {
    try {
        return store::ContentWrapper(_content).isCloudRec();
    } catch (const std::exception&) {
        return false;
    }
}
bool RelatedContentCard::hasError() const {
    try {
        const store::ContentWrapper w(_content);
        // Either state being non-zero counts as an error. A map that the wrapper rejects by
        // throwing has no known state and shows no error mark.
        return w._recordedState() != 0 || w._failRecordState() != 0;
    } catch (const std::exception&) {
        return false;
    }
}
// Returns 0 when the value is missing or isn't a number.
qint64 RelatedContentCard::itemServiceId() const {
    bool ok = false;
    const qint64 v = _content.value(QStringLiteral("service_id")).toLongLong(&ok);
    return ok ? v : 0;
}
int RelatedContentCard::itemWaveSource() const {
    const qint64 s = _content.value(QStringLiteral("source")).toLongLong();
    // Waves 2 and 3 are kept and everything else, including a missing value that reads as 0, is
    // taken as wave 1.
    return s == 2 || s == 3 ? static_cast<int>(s) : 1;
}

// Finds the count for this recording's channel in the ranking. Waves 2 and 3 share one list, so
// the wave has to be compared as well as the service id. A recording with source 3 matches rows
// whose waveSource is 2, as 2 + 1 = 3. The first match wins; no list or no match gives no value,
// and rows without programme information are passed over.
std::optional<qint64> RelatedContentCard::viewerCount() const {
    const int wave = itemWaveSource();
    const auto& all = _c.scope->read(dovPresentProgramsUnifiedRankingProvider).value();
    const auto it = all.constFind(wave == 1 ? kRankingTrKey : kRankingBsCsKey);
    if (it == all.constEnd()) return std::nullopt;
    for (const RankingInfo& r : *it) {
        const QVariant e = r.value(QStringLiteral("epgInfo"));
        if (!e.canConvert<dovur::v1::VideoEPGInfo>()) continue;
        const auto info = e.value<dovur::v1::VideoEPGInfo>();
        // The ranking rows count waves from 0 (TR, BS, CS).
        const int rowWave = r.value(QStringLiteral("waveSource")).toInt() + 1;
        if (static_cast<qint64>(info.stream().krserviceid()) == itemServiceId() && rowWave == wave)
            return r.value(QStringLiteral("count")).toLongLong();
    }
    return std::nullopt;
}

// A recording in progress without a ranking row shows "0"; a finished one has no badge.
QString RelatedContentCard::viewerBadge() const {
    if (!isRecording()) return {};
    return QString::number(viewerCount().value_or(0));
}

QString RelatedContentCard::timeText() const {
    const QDateTime s = _content.value(QStringLiteral("start_time")).toDateTime();
    const QDateTime e = _content.value(QStringLiteral("end_time")).toDateTime();
    if (!s.isValid() || !e.isValid()) return {};
    return store::formatProgramRange(KorvaneConverter::toJapanWallClock(s),
                                     KorvaneConverter::toJapanWallClock(e));
}

// The complete set of marks, independent of each other except that a recording in progress isn't
// also marked new. paintEvent() draws the first two over the picture and the rest in the bottom
// row.
QStringList RelatedContentCard::marks() const {
    QStringList out;
    if (isNewContents() && !isRecording()) out << QStringLiteral("assets/icons/ic_new_info.svg");
    if (isRecording()) out << kRecMark;
    if (isCloudRecording()) out << QStringLiteral("assets/icons/icon_cloud.svg");
    if (isProtected()) out << QStringLiteral("assets/icons/icon_lock.svg");
    if (hasError())
        out << (ui::isTv() ? QStringLiteral("assets/icons/ic_tv_rec_error.svg")
                           : QStringLiteral("assets/icons/icon_rec_error.svg"));
    return out;
}

bool RelatedContentCard::likesLoaded() const { return _likes && _likes->fetched; }

// The like entry appears once the likes have loaded; the other five are present in every state.
// The protection entry names the change it would make, so a protected recording offers to lift its
// protection.
QList<RelatedMenuEntry> RelatedContentCard::popupEntries() const {
    QList<RelatedMenuEntry> out;
    if (likesLoaded())
        out << RelatedMenuEntry{_likes->liked ? PopupMenuOption::unlike : PopupMenuOption::like};
    out << RelatedMenuEntry{PopupMenuOption::playFromStart}
        << RelatedMenuEntry{PopupMenuOption::highlightPlay}
        << RelatedMenuEntry{PopupMenuOption::showProgramDetails}
        << RelatedMenuEntry{isProtected() ? PopupMenuOption::unprotectContents
                                          : PopupMenuOption::protectContents}
        << RelatedMenuEntry{PopupMenuOption::deleteContents};
    return out;
}

QList<RelatedMenuEntry> RelatedContentCard::actionMenuEntries() const {
    QList<RelatedMenuEntry> out = popupEntries();
    // The plain play entry goes directly after the like entry, or first when there is none, and is
    // the row that takes focus. With likes loaded the order is like, showContent, playFromStart
    // and so on.
    const int at = likesLoaded() ? 1 : 0;
    out.insert(at, RelatedMenuEntry{PopupMenuOption::showContent, true, true});
    return out;
}

QList<ui::ActionMenuItem*> RelatedContentCard::actionMenuRows() const { return liveRows(_tvRows); }

void RelatedContentCard::_toggleTvMenu() {
    toggleActionMenu(this, _tvMenu, _tvRows, _likes && _likes->liked);
}

// The three play options differ in two flags: showContent resumes, playFromStart starts over, and
// highlightPlay asks for the highlights. There is no check for disabled rows as on the programme
// card, because none of this card's entries is disabled.
void RelatedContentCard::runOption(PopupMenuOption option) {
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            _toggleLike();
            break;
        case PopupMenuOption::showContent:
            _play(false, true);
            break;
        case PopupMenuOption::playFromStart:
            _play(false, false);
            break;
        case PopupMenuOption::highlightPlay:
            _play(true, false);
            break;
        case PopupMenuOption::showProgramDetails:
            _showProgramDetails();
            break;
        case PopupMenuOption::protectContents:
        case PopupMenuOption::unprotectContents:
            _protectContents();
            break;
        case PopupMenuOption::deleteContents:
            _deleteContents();
            break;
        default:
            break;
    }
}

void RelatedContentCard::_toggleLike() {
    if (!_likes) return;
    QPointer<RelatedContentCard> self(this);
    const auto onToggle = _c.onToggleLike;
    // The same course as on the programme card, except that the recording flag is fixed to false,
    // as this card stands for stored content.
    _likes
        ->toggleLike(vendor::ZeradeveZudud::didActivateTallymo(), 5, QPointer<QObject>(_ctx()),
                     *_c.scope, false)
        .subscribe([self, onToggle](const Future<vendor::LikeProgramResult>&) {
            if (!self || !self->_likes) return;
            self->refresh();
            if (onToggle) onToggle(self->_likes->liked);
        });
}

void RelatedContentCard::_play(bool highlight, bool resume) {
    // The list is built at the moment of the press from all recordings, and the player uses it to
    // move to the neighbouring ones.
    const QList<QVariantMap> list =
        store::buildSurroundingList(*_c.scope, store::kAllRecordingsContext);
    (void)contentPlay(_c.env, getTunerUrl(_c.scope->read(connectedDevicesProvider).value()),
                      _content, list, highlight, resume, _ctx());
}

void RelatedContentCard::_protectContents() {
    QWidget* ctx = _ctx();
    if (!ctx) return;
    // The current protection state is passed along, so the dialogs know which way to switch. The
    // callback can come after the card has gone and checks for that.
    QPointer<RelatedContentCard> self(this);
    (void)reservations::protectContentsWithDialogs(ctx, *_c.scope, _content, isProtected(),
                                                   [self](const QVariantMap&) {
                                                       if (self) self->refresh();
                                                   });
}

void RelatedContentCard::_deleteContents() {
    QWidget* ctx = _ctx();
    if (!ctx) return;
    (void)reservations::deleteContentsWithDialogs(ctx, *_c.scope, _content);
}

// The content map already has the form the detail page expects for a recording, so no conversion
// is needed first.
void RelatedContentCard::_showProgramDetails() {
    QWidget* ctx = _ctx();
    if (!ctx) return;
    (void)detail::_callItemDetailView(*_c.scope, ItemType::recProgram, _content, ctx);
}

// A left press on the picture is kept from the base class, which therefore doesn't begin a click.
// Otherwise the TV edition would open the card's action menu on top of starting playback. Other
// presses take the normal course.
void RelatedContentCard::mousePressEvent(QMouseEvent* e) {
    _thumbnailPress = e->button() == Qt::LeftButton && thumbnailRect().contains(e->pos());
    if (_thumbnailPress) {
        e->accept();
        return;
    }
    ui::InteractiveButton::mousePressEvent(e);
}

void RelatedContentCard::mouseReleaseEvent(QMouseEvent* e) {
    if (_thumbnailPress) {
        // The flag is cleared before anything else, so the next press starts afresh. Playback
        // resumes only if the pointer is still on the picture; dragging off it before letting go
        // cancels the press. The base class doesn't see this release, just as it didn't see the
        // press.
        _thumbnailPress = false;
        e->accept();
        if (thumbnailRect().contains(e->pos())) _play(false, true);
        return;
    }
    ui::InteractiveButton::mouseReleaseEvent(e);
}

void RelatedContentCard::mouseMoveEvent(QMouseEvent* e) {
    // The click cursor over the thumbnail on every edition; over the rest only where the
    // card itself acts (the TV edition's menu) or shows its hover border (the desktop).
    setCursor(Qt::PointingHandCursor);
    ui::InteractiveButton::mouseMoveEvent(e);
}

void RelatedContentCard::focusInEvent(QFocusEvent* e) {
    ui::InteractiveButton::focusInEvent(e);
    if (ui::isTv()) ui::scrollIntoView(this, 0.35, std::chrono::milliseconds(75));
}

void RelatedContentCard::interactionChanged(InteractionChange) { update(); }

void RelatedContentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbnailRect();
    p.fillRect(rect(), MyAppTheme::mainBackColor(cardTheme()));
    p.fillRect(thumb, QColor(0x1B, 0x1B, 0x1C));
    if (!_thumbnail.isNull()) {
        // Fits the picture into its box with its proportions kept and centres it, leaving the dark
        // fill visible at the sides. In a 256 x 144 box, a 640 x 480 picture becomes 192 x 144 and
        // starts 32 pixels from the left.
        QSizeF s = _thumbnail.size();
        s.scale(thumb.size(), Qt::KeepAspectRatio);
        const QRectF target(thumb.center().x() - s.width() / 2, thumb.center().y() - s.height() / 2,
                            s.width(), s.height());
        p.drawPixmap(target, _thumbnail, QRectF(_thumbnail.rect()));
    }
    const bool recording = isRecording();
    if (isNewContents() && !recording)
        drawMark(p, QStringLiteral("assets/icons/ic_new_info.svg"),
                 QRectF(6, thumb.bottom() - 28, 40, 22), QSizeF(40, 22));
    if (recording) {
        QFont big = font();
        big.setPixelSize(10);
        big.setWeight(QFont::DemiBold);
        QFont small = font();
        small.setPixelSize(8);
        const QString n = viewerBadge();
        const double nw = QFontMetrics(big).horizontalAdvance(n);
        // Width of the badge: the number, a 4-pixel gap, the label and 6 pixels of padding on each
        // side. It is measured first because the badge is placed from the right edge of the
        // picture and grows to the left with longer numbers.
        const double w =
            nw + 4 + QFontMetrics(small).horizontalAdvance(QStringLiteral("viewer")) + 12;
        const QRectF box(thumb.right() - 6 - w, thumb.bottom() - 28, w, 22);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        p.fillPath(path, QColor(0, 0, 0, 190));
        p.setPen(Qt::white);
        p.setFont(big);
        p.drawText(QRectF(box.left() + 6, box.top(), nw, box.height()), Qt::AlignVCenter, n);
        p.setFont(small);
        p.drawText(QRectF(box.left() + 6 + nw + 4, box.top() + 1, w, box.height()),
                   Qt::AlignVCenter, QStringLiteral("viewer"));
        // The recording mark is 40 pixels wide and starts 44 to the left of the badge, which
        // leaves a gap of 4 between them however wide the badge is.
        drawMark(p, kRecMark, QRectF(box.left() - 44, box.top(), 40, 22), QSizeF(40, 22));
    }
    // The progress bar.
    p.fillRect(QRectF(0, 144, width(), 3), MyAppTheme::mainDarkColor(cardTheme()));
    // Painted over the full-width track: a progress of 0.25 fills 64 of the 256 pixels.
    p.fillRect(QRectF(0, 144, width() * progress(), 3), cardTheme().colorScheme.primary);
    // The information block.
    drawTitle(p, _content.value(QStringLiteral("title")).toString(), QRectF(8, 151, 212, 40), 14,
              font(), Qt::AlignTop);
    drawSmall(p, timeText(), QRectF(8, 192, 240, 16), font());
    // The like button exists from the constructor on, so its 45 pixels are reserved without a
    // check.
    double x = 45;
    for (const QString& m : marks()) {
        // These two are already painted over the picture; skipping them before x moves on leaves
        // no gap in the row.
        if (m.contains(QLatin1String("ic_new_info")) || m == kRecMark) continue;
        drawMark(p, m, QRectF(x, 234 - 16 - 6, 20, 16), QSizeF(16, 16));
        x += 20;
    }
    // Drawn last so that the border lies over the picture and the progress bar at the card's edge.
    if (isFocused() || isHovered()) drawFocusBorder(p, rect());
}

}  // namespace korvane::detail
