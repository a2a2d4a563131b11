/*
 * Draws one programme cell of the guide, takes its keys and focus, and carries out the choice made
 * in its pop-up menu. look() works out a card's appearance afresh from its latest inputs, its
 * focus and the shared showActionProgramProvider, which holds the focus key of the card whose menu
 * is open. OK builds and opens the menu; choose() closes it and passes control to the handler for
 * that entry. The handlers work through GuideOpeners, mostly with asynchronous replies, so they
 * hold the card by QPointer or copy what they need beforehand. A short card that gains the focus
 * also gets an enlarged overlay on the window, removed when the focus goes.
 */
#include "guide/program_card.h"

#include "app/focus/directional_focus.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservations/guide_reservation.h"
#include "reservations/record_helper.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "ui/active_menu.h"
#include "ui/dialogs.h"
#include "ui/top_overlay_toast.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace korvane::guide {

using store::VideoEPGInfoEntity;
using ui::PopupMenuOption;

namespace {
const QString kCategory = QStringLiteral("ProgramGuide");

bool isArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
}  // namespace

// Both properties are written on each call, so calling it again for a cell that now stands in
// another column replaces the old Left setting.
void markUsesArrowKeys(QWidget* cell, bool firstColumn) {
    cell->setProperty(focus::kHandlesArrowKeysProperty, true);
    // From the first column Left is the shell's: on to the guide's buttons or the menu.
    cell->setProperty(focus::kHandlesLeftKeyProperty, !firstColumn);
}

// Exactly one recording or reservation entry is added, and the order of the tests decides which:
// recording wins over on air, on air over reserved. A programme that is on air and reserved but
// not yet recording gives showLive, startRecording, showProgramDetails. The details entry is last
// and so has no divider.
QList<ui::PopupMenuItemData<PopupMenuOption>> programMenuEntries(const CardLook& look) {
    QList<ui::PopupMenuItemData<PopupMenuOption>> out;
    auto add = [&](PopupMenuOption o, bool chevron, bool divider) {
        auto d = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), divider);
        d.submenu = chevron;
        out.append(d);
    };
    if (look.onAir) add(PopupMenuOption::showLive, true, true);
    if (look.recording) {
        add(PopupMenuOption::stopRecording, false, true);
    } else if (look.onAir) {
        add(PopupMenuOption::startRecording, false, true);
    } else if (look.reserved) {
        add(PopupMenuOption::editReservation, false, true);
    } else {
        add(PopupMenuOption::createReservation, false, true);
    }
    add(PopupMenuOption::showProgramDetails, true, false);
    return out;
}

// Channel keys and times that are absent are left out of the map, not stored as empty values, so a
// reader can tell them apart with contains(). The stream ids travel inside "origin", a protobuf
// message wrapped in a QVariant.
QVariantMap toProgramDataForRecord(const VideoEPGInfoEntity& p, const QVariantMap& channel) {
    QVariantMap m;
    for (const char* k :
         {"ts_id", "service_id", "channel_name", "broadcaster_id", "channel_id", "branch_number"}) {
        const QString key = QString::fromLatin1(k);
        if (channel.contains(key)) m.insert(key, channel.value(key));
    }
    if (p.title) m.insert(QStringLiteral("title"), *p.title);
    if (p.scheduledStartTimeCache)
        m.insert(QStringLiteral("start_time"), *p.scheduledStartTimeCache);
    if (p.scheduledEndTimeCache) m.insert(QStringLiteral("end_time"), *p.scheduledEndTimeCache);
    dovur::v1::VideoBroadcastProp origin;
    if (p.title) origin.set_title(p.title->toStdString());
    origin.set_source(static_cast<decltype(origin.source())>(p.waveType));
    auto* s = origin.mutable_stream();
    if (p.stream) {
        s->set_krnetworkid(static_cast<uint32_t>(p.stream->krNetworkId));
        s->set_krtsid(static_cast<uint32_t>(p.stream->krTsId));
        s->set_krserviceid(static_cast<uint32_t>(p.stream->krServiceId));
        s->set_krgenrecode(static_cast<uint32_t>(p.stream->krGenreCode));
    }
    // An entry without an event id is recorded as the stream's present programme.
    const qint64 event = p.eventId != 0 ? p.eventId : (p.stream ? p.stream->krPresentEventId : 0);
    // With eventId 0 and a stream whose krPresentEventId is 4711, 4711 is stored; with no stream
    // either, 0 is.
    s->set_krpresenteventid(static_cast<uint32_t>(event));
    m.insert(QStringLiteral("origin"), QVariant::fromValue(origin));
    return m;
}

// Builds the playlist address from the target's scheme, host and port alone; the target's own path
// and query are dropped. An empty result means refused, and the reason is already logged.
QString livePlaylistAddress(const QString& targetUri, const QString& tunerAddress) {
    const QUrl url(targetUri);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme != QLatin1String("http") || url.host().isEmpty()) {
        Logger::e(QStringLiteral("show live refused: scheme \"%1\"").arg(scheme), kCategory);
        return {};
    }
    const QUrl tuner(tunerAddress);
    // QHostAddress parses numeric addresses and does no name lookup, so a host name gives a null
    // address that is not loopback. That is why "localhost" is compared by name as well.
    const QHostAddress host(url.host());
    // The tunnel's and the local proxy's mappings are on this machine.
    const bool local = url.host() == QLatin1String("localhost") || host.isLoopback();
    // With no connected device the tuner address is empty, and then just targets on this machine
    // pass. Otherwise the hosts must match, whatever their letter case.
    if (!local && (tuner.host().isEmpty() ||
                   QString::compare(tuner.host(), url.host(), Qt::CaseInsensitive) != 0)) {
        Logger::e(QStringLiteral("show live refused: not the connected tuner (scheme \"%1\")")
                      .arg(scheme),
                  kCategory);
        return {};
    }
    QUrl out;
    out.setScheme(scheme);
    out.setHost(url.host());
    // port() is -1 when the target names no port; the result then names none either, and HTTP's
    // default applies.
    if (url.port() >= 0) out.setPort(url.port());
    out.setPath(QStringLiteral("/static/default_live/master.m3u8"));
    return out.toString();
}

// ---- ProgramCard ------------------------------------------------------------------------

ProgramCard::ProgramCard(ProviderScope& scope, std::shared_ptr<GuideOpeners> openers,
                         ProgramCardInputs inputs, QWidget* parent)
    : QWidget(parent), _scope(scope), _openers(std::move(openers)), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("programCard"));
    setFocusPolicy(canTakeFocus() ? Qt::StrongFocus : Qt::NoFocus);
    _menu = new ui::MenuController(this);
    QPointer<ProgramCard> self(this);
    // Dimming depends on whose menu is open, so a change of the shared key must repaint this card
    // even when another card made it.
    _scope.read(showActionProgramProvider).listen(this, [self](const QString&) {
        if (self) self->update();
    });
}

// The overlay is a child of the window and would outlive the card if it were not removed here. The
// shared key is cleared too, or the other cards would stay dimmed; it is left alone when it
// already names another card.
ProgramCard::~ProgramCard() {
    _removeExpandOverlay();
    ui::unregisterOpenMenu(this);
    if (_menuOpen && !_scope.isDisposed()) {
        auto& shown = _scope.read(showActionProgramProvider);
        if (shown.value() == _in.focusKey) shown.set({});
    }
}

// The look is derived from _in at each paint, so replacing the inputs and repainting is enough.
// Menu rows that are already built keep the entries they were made with until the next openMenu().
void ProgramCard::setInputs(ProgramCardInputs inputs) {
    _in = std::move(inputs);
    setFocusPolicy(canTakeFocus() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

// cardLook() supplies what follows from the programme and the time; the fields set afterwards
// depend on this widget or on the shared menu key. The result is a snapshot, so callers ask again
// after a change.
CardLook ProgramCard::look() const {
    CardLook l =
        cardLook(_in.program, _in.now, _in.windowStart, _in.r, _in.reservation, _in.overlapping);
    l.reserved = _in.reserved;
    l.focused = hasFocus();
    l.menuOpen = _menuOpen;
    // The conditional yields a temporary QString, kept alive by the const reference until look()
    // returns.
    const QString& shown =
        _scope.isDisposed() ? QString() : _scope.read(showActionProgramProvider).value();
    // While card "A" has its menu open, card "B" is dimmed and "A" is not; with an empty key just
    // the ended programmes are.
    l.dimmed = l.ended || (!shown.isEmpty() && shown != _in.focusKey);
    return l;
}

QList<PopupMenuOption> ProgramCard::menuOptions() const {
    QList<PopupMenuOption> out;
    for (const auto& d : programMenuEntries(look())) out.append(d.option);
    return out;
}

void ProgramCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const CardLook l = look();
    // The painted height is l.h from the look, not the widget's height(); the menu's anchor uses
    // the same value, so the two stay aligned.
    paintCard(p, QRectF(0, 0, width(), l.h), l, _in.r, currentTheme(this), l.h, 16 * _in.r);
}

// A held OK key is accepted but does nothing on its repeats, so it cannot reopen the menu. Back is
// taken just while the menu is open and otherwise ignored, which lets the parent widget handle it.
// Arrows go to _directional first, unless Alt or Ctrl is held, and fall through to QWidget when it
// returns false.
void ProgramCard::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select || k == Qt::Key_Menu) {
        if (!e->isAutoRepeat() && canTakeFocus()) openMenu();
        e->accept();
        return;
    }
    if (k == Qt::Key_Escape || k == Qt::Key_Back) {
        if (_menuOpen) {
            menuClose();
            e->accept();
            return;
        }
        e->ignore();
        return;
    }
    if (isArrow(k) && !(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && _directional) {
        if (_directional(k)) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void ProgramCard::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (_in.onFocus) {
        _in.onFocus(_in.program.scheduledEndTimeCache,
                    mapToGlobal(QPointF(width() / 2.0, height() / 2.0)).y());
    }
    // A card with a height of 45 gets the overlay, one with 60 does not. The zero timer puts it
    // off until control is back in the event loop, and the second focus check skips cards that the
    // focus merely passed through.
    if (look().h < 60) {
        QPointer<ProgramCard> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->hasFocus()) self->_showExpandOverlay();
        });
    }
    update();
}

void ProgramCard::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // A menu row taking the focus keeps the card's look; the overlay goes either way.
    _removeExpandOverlay();
    update();
}

// The overlay belongs to the window and does not move along with the card, so it has to be placed
// again.
void ProgramCard::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (_overlay) _placeOverlay();
}

// Does nothing when an overlay is already up or the card has no size yet. The look is filled in by
// hand here instead of by look(), and the overlay keeps that copy for its whole life.
void ProgramCard::_showExpandOverlay() {
    if (_overlay || width() <= 0 || height() <= 0) return;
    QWidget* layer = window();
    CardLook l;
    // The overlay reads its times from the detail record alone.
    const auto& d = _in.program.epgBase;
    // A missing start counts as now and a missing end as 60 seconds after the start, so the end is
    // never left unset.
    l.start = d && d->scheduledStartTime ? *d->scheduledStartTime : _in.now;
    l.end = d && d->scheduledEndTime ? *d->scheduledEndTime : l.start.addSecs(60);
    // A programme that began at 18:50 in a window starting at 19:00 is shown from 19:00, so its
    // minute reads "00".
    l.shownStart = std::max(l.start, _in.windowStart);
    l.ended = l.end < _in.now;
    l.recording = _in.reservation && isRecordingState(*_in.reservation);
    l.reserved = _in.reserved;
    l.overlapping = _in.overlapping;
    l.focused = true;
    l.dimmed = l.ended;
    // Padded to two digits: 19:05 gives "05".
    l.minute = QStringLiteral("%1").arg(l.shownStart.toTimeZone(japanZone()).time().minute(), 2, 10,
                                        QLatin1Char('0'));
    l.title = _in.program.title.value_or(QString());
    if (d) l.description = d->dcDescription;
    // The same 120 is used in _placeOverlay() and in the overlay's paintEvent(); the three must
    // change together.
    l.h = 120;
    _overlay = new ExpandedProgramCardOverlay(l, _in.r, layer);
    _placeOverlay();
    _overlay->show();
    _overlay->raise();
}

// Keeps the overlay's full height inside the window: in a window 1080 high, a card at y 1000 gets
// its overlay at 960, and one at y -30 gets it at 0. The inner max keeps the upper bound of the
// clamp from falling below 0 in a window lower than 120. mapTo() needs the layer to be an ancestor
// of the card.
void ProgramCard::_placeOverlay() {
    if (!_overlay) return;
    QWidget* layer = _overlay->parentWidget();
    const QPoint topLeft = mapTo(layer, QPoint(0, 0));
    const int screenH = layer->height();
    const int top = std::max(0, std::clamp(topLeft.y(), 0, std::max(0, screenH - 120)));
    _overlay->setGeometry(topLeft.x(), top, width(), 120);
}

// deleteLater() waits for the event loop, so the overlay is hidden first to vanish at once.
// Clearing the pointer makes a second call harmless and lets the next focus create a new overlay.
void ProgramCard::_removeExpandOverlay() {
    if (_overlay) {
        _overlay->hide();
        _overlay->deleteLater();
    }
    _overlay = nullptr;
}

// Empty when the scope is disposed or no device is connected; with several devices the first one
// counts.
QString ProgramCard::_tunerUrl() const {
    if (_scope.isDisposed()) return {};
    const auto& devices = _scope.read(connectedDevicesProvider).value();
    return devices.isEmpty() ? QString() : krWebUrlWithPort(devices.first());
}

// Turns the entries for the current look into rows and hands them to the controller with an anchor
// and the two state callbacks. It does not open the menu itself; openMenu() does that next.
void ProgramCard::_buildMenu() {
    const ThemeData& theme = currentTheme(this);
    const auto entries = programMenuEntries(look());
    QList<QWidget*> rows;
    QPointer<ProgramCard> self(this);
    const double r = _in.r;
    for (int i = 0; i < entries.size(); ++i) {
        const auto entry = entries[i];
        ui::ActionMenuItem::Params params;
        params.screenSize = window()->size();
        params.theme = &theme;
        params.autofocus = i == 0;
        // Rounded to whole pixels: r = 1.5 gives 595.5 and so 596.
        params.width = int(std::lround(397 * r));
        params.onPressed = [self, option = entry.option] {
            if (self) self->choose(option);
        };
        params.builder = [entry, &theme, this](bool highlighted) {
            return ui::createActionMenuItem(ui::toItemView(entry), theme, highlighted, {}, this);
        };
        auto* row = new ui::ActionMenuItem(params);
        row->setObjectName(QStringLiteral("menuEntry%1").arg(i));
        rows.append(row);
    }
    ui::actionMenu(
        rows,
        [this](QWidget*, ui::MenuController*) {
            // The anchor is created once and reused, but resized each time because the card's
            // height may have changed. It lets mouse events through to the card and is at least 1
            // pixel high.
            if (!_anchor) {
                _anchor = new QWidget(this);
                _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            _anchor->setGeometry(0, 0, width(), std::max(1, int(look().h)));
            return _anchor;
        },
        this, _menu,
        [self] {
            if (!self) return;
            // _menuOpen is changed in these two callbacks, not in openMenu() or menuClose(), which
            // just ask the controller. The flag, the registration and the shared key thus change
            // together.
            self->_menuOpen = false;
            ui::unregisterOpenMenu(self.data());
            if (!self->_scope.isDisposed()) self->_scope.read(showActionProgramProvider).set({});
            self->update();
        },
        [self] {
            if (!self) return;
            self->_menuOpen = true;
            ui::registerOpenMenu(self.data(), [self] {
                if (self) self->menuClose();
            });
            if (!self->_scope.isDisposed())
                self->_scope.read(showActionProgramProvider).set(self->_in.focusKey);
            self->update();
        });
}

// The menu is rebuilt on each opening, so its entries match the programme's state at that moment,
// for example after a recording has started.
void ProgramCard::openMenu() {
    if (_menuOpen || !canTakeFocus()) return;
    _buildMenu();
    _menu->open();
}

void ProgramCard::menuClose() {
    if (!_menuOpen) return;
    _menu->close();
}

// The menu is closed and the focus put back on the card before the action runs, so a dialog or
// page that the action opens takes the focus from the card and not from a menu row. The
// registration is dropped here directly, without relying on the close callback having run by then.
void ProgramCard::choose(PopupMenuOption option) {
    menuClose();
    setFocus(Qt::OtherFocusReason);
    ui::unregisterOpenMenu(this);
    switch (option) {
        case PopupMenuOption::showLive:
            _showLive();
            break;
        case PopupMenuOption::stopRecording:
            _stopRecording();
            break;
        case PopupMenuOption::startRecording:
            _startRecording();
            break;
        case PopupMenuOption::editReservation:
        case PopupMenuOption::createReservation:
            _showReserveDialog();
            break;
        case PopupMenuOption::showProgramDetails:
            _showDetails();
            break;
        default:
            break;
    }
}

// The reply works on copies of the tuner address, the channel and the openers, not on the card, so
// the player can still open when the card has been deleted in the meantime.
void ProgramCard::_showLive() {
    ProviderScope* scope = &_scope;
    auto openers = _openers;
    const QString tuner = _tunerUrl();
    const std::optional<QVariantMap> channel = _in.channelMap;
    _openers->convertToLiveProgramInfo(_scope, _in.program)
        .then([scope, openers, tuner, channel](QVariantMap info) {
            if (scope->isDisposed()) return;
            // The column's channel gives the live resource when the conversion has none.
            if (channel) {
                for (const char* k : {"target_uri", "key"}) {
                    const QString key = QString::fromLatin1(k);
                    // A value from the conversion wins; the channel's value is used just when the
                    // converted one is missing or empty.
                    if (info.value(key).toString().isEmpty() && channel->contains(key))
                        info.insert(key, channel->value(key));
                }
            }
            // 2 gives BS and 3 gives CS. Anything else gives TR, including a missing "source",
            // which reads as 0.
            const qint64 source = info.value(QStringLiteral("source")).toLongLong();
            const WaveSource wave =
                source == 2 ? WaveSource::BS : (source == 3 ? WaveSource::CS : WaveSource::TR);
            const QString target = info.value(QStringLiteral("target_uri")).toString();
            const QString playlist = livePlaylistAddress(target, tuner);
            // A refused target ends here without opening the player.
            if (playlist.isEmpty()) return;
            OpenPlayerRequest request;
            request.isLive = true;
            request.urlList = {info};
            request.url = target;
            request.liveId = info.value(QStringLiteral("key")).toString();
            request.streamingUrl = playlist;
            request.waveSource = wave;
            openers->openVideoPlayer(*scope, request);
        });
}

// Works on a copy of the reservation, because the inputs may be replaced while the question is on
// screen. A reservation with repeat 0 is stopped without asking.
void ProgramCard::_stopRecording() {
    if (!_in.reservation) return;
    const auto reservation = *_in.reservation;
    QPointer<ProgramCard> self(this);
    auto run = [self, reservation] {
        if (!self) return;
        // A result of 0 means success; any other value shows the failure message.
        self->_openers->deleteRecord(self->_scope, self->_tunerUrl(), qint64(reservation.id()))
            .then(self.data(), [self](qint64 result) {
                if (!self) return;
                ui::showTopOverlayToast(self, result == 0
                                                  ? QStringLiteral("録画停止しました")
                                                  : QStringLiteral("録画停止に失敗しました"));
            });
    };
    if (reservation.repeat() == 0) {
        run();
        return;
    }
    // Deleting a repeating reservation takes its rule with it: ask first.
    auto* body = new QLabel(QStringLiteral(
        "録画を停止すると、この予約の繰り返し設定も削除されます。録画を停止しますか？"));
    body->setWordWrap(true);
    // The continuation below cannot tell from the dialog's result which button closed it, so the
    // stop button sets this flag first. It is shared because both callbacks run after this method
    // has returned.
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

// Without a channel map there are no channel ids to record with, so nothing is started.
void ProgramCard::_startRecording() {
    if (!_in.channelMap) return;
    _openers->startRecording(this, _scope, toProgramDataForRecord(_in.program, *_in.channelMap),
                             _tunerUrl());
}

// The tuner address is read before the cloud query and the card's inputs after it, so inputs that
// were replaced while waiting are the ones used.
void ProgramCard::_showReserveDialog() {
    QPointer<ProgramCard> self(this);
    const QString tuner = _tunerUrl();
    _openers->isCloudRegistered(_scope).then(this, [self, tuner](bool cloud) {
        if (!self) return;
        const int useCloud =
            AppPreferences::instance().getInt(QStringLiteral("useCloudStorage")).value_or(0);
        // The guide reserves in the tuner's middle quality, whatever the default.
        const auto fresh = reservations::newGuideReservation(
            self->_in.program, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, useCloud);
        // Past this check there is a reservation or a fresh one, which the fallback to fresh->item
        // below relies on.
        if (!self->_in.reservation && !fresh) {
            // Without its times the programme cannot be reserved: a 0-second reservation from
            // now would record nothing the user asked for.
            Logger::e(QStringLiteral("the programme has no start or end time"), kCategory);
            (void)ui::dialogMessage1Text(self, QStringLiteral("この番組は予約できません。"),
                                         QString());
            return;
        }
        ReserveDialogRequest req;
        // "11" becomes "011"; a number of three or more characters stays as it is.
        req.channelNumber = self->_in.channelNumber.rightJustified(3, QLatin1Char('0'));
        req.channelName = self->_in.program.stream && self->_in.program.stream->krTsName
                              ? *self->_in.program.stream->krTsName
                              : QString();
        // An existing reservation can still be opened when the programme lacks its times: the
        // duration is then 0 and the start is the current time.
        req.durationSec = fresh ? fresh->durationSec : 0;
        req.isCloudRegistered = cloud;
        req.isEdit = self->_in.reserved;
        req.reserveItem = self->_in.reservation ? *self->_in.reservation : fresh->item;
        req.programStart = fresh ? fresh->start : QDateTime::currentDateTimeUtc();
        req.title = self->_in.program.title.value_or(QString());
        req.tunerUrl = tuner;
        // reservationChanged is emitted just when the dialog reports a change, so a cancelled
        // dialog causes no reload by listeners.
        self->_openers->showReserveRegisterDialog(self, self->_scope, req)
            .then(self.data(), [self](bool changed) {
                if (self && changed) {
                    self->update();
                    emit self->reservationChanged();
                }
            });
    });
}

// The reply is tied to the card, unlike the one in _showLive(), because the card is needed to find
// the navigator and to take the focus back.
void ProgramCard::_showDetails() {
    QPointer<ProgramCard> self(this);
    _openers->convertToLiveProgramInfo(_scope, _in.program).then(this, [self](QVariantMap info) {
        if (!self) return;
        QWidget* page = self->_openers->itemDetailView(self->_scope, info);
        if (page == nullptr) return;
        self->_scope.read(tvEpgTopProvider).set(false);
        Navigator* nav = Navigator::of(self);
        if (nav == nullptr) {
            // With no navigator to take the page, it has to be deleted here.
            delete page;
            return;
        }
        QPointer<ProgramCard> card(self);
        nav->push(page)->whenPopped(self.data(), [card](const QVariant&) {
            if (card) card->setFocus(Qt::OtherFocusReason);
        });
    });
}

// ---- overlay ----------------------------------------------------------------------------

ExpandedProgramCardOverlay::ExpandedProgramCardOverlay(CardLook look, double r, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _r(r), _grow(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("expandedProgramCardOverlay"));
    // Mouse events pass through to the cells underneath, so the enlarged picture does not block
    // the card it stands for.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _grow->setStartValue(0.0);
    _grow->setEndValue(1.0);
    _grow->setDuration(100);
    _grow->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the scale and repaints; the card grows from 0 to full size in 100
    // ms.
    connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _scale = v.toDouble();
        update();
    });
    _grow->start();
}

// stop() leaves the animation at its current value, so the final scale has to be set by hand.
void ExpandedProgramCardOverlay::finishAnimation() {
    _grow->stop();
    _scale = 1;
    update();
}

// Scales about the centre: at 0.5 a 200 wide overlay is drawn from x 50 to 150, and at 1 it fills
// the widget.
void ExpandedProgramCardOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(_scale, _scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    paintCard(p, QRectF(0, 0, width(), height()), _look, _r, currentTheme(this), 120, 8 * _r);
}

// ---- placeholder ------------------------------------------------------------------------

PlaceholderCell::PlaceholderCell(QString focusKey, double r, QWidget* parent)
    : QWidget(parent), _key(std::move(focusKey)), _r(r) {
    setObjectName(QStringLiteral("placeholderCell"));
    // A placeholder can always take the focus, so key navigation does not get stuck at a gap
    // without a programme.
    setFocusPolicy(Qt::StrongFocus);
}

void PlaceholderCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPlaceholder(p, QRectF(rect()), hasFocus(), _r, currentTheme(this));
}

// When _directional is unset or returns false, the key goes to QWidget, which passes it on to the
// parent.
void PlaceholderCell::keyPressEvent(QKeyEvent* e) {
    if (isArrow(e->key()) && _directional && _directional(e->key())) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The painting depends on hasFocus(), so gaining and losing the focus both need a repaint.
void PlaceholderCell::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void PlaceholderCell::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace korvane::guide
