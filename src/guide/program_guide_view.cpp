/*
 * Draws a scrollable programme grid of channel columns against hours, with wave and date menus
 * beside it. Each wave's loader publishes state; _onState turns it into column layouts, a name bar
 * and a key index, and the table, hour column and bar paint from those and two shared offsets.
 * Cells are painted, except the focused one, a real child widget of the table that has to be moved
 * whenever the offsets or layouts change. Arrow keys go from that cell to handleDirectional, which
 * picks the next item, scrolls and calls focusKey. Layouts must be rebuilt before the index, and
 * the index before the cell is placed.
 */
#include "guide/program_guide_view.h"

#include "app/assets.h"
#include "app/my_app.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "guide/program_card.h"
#include "reservations/reservations_providers.h"
#include "store/guide/genre_code.h"
#include "store/store_providers.h"
#include "ui/active_menu.h"
#include "ui/interactive_button.h"
#include "ui/loading_indicator.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/top_overlay_toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvane::guide {

using store::VideoEPGInfoEntity;

namespace {

// The wave and date buttons: a face with one or two lines of text, lit while focused or
// while its menu is open.
class GuideMenuButton final : public ui::InteractiveButton {
  public:
    GuideMenuButton(double r, QWidget* parent)
        : InteractiveButton({.keys = ui::ActivationKeys::enterClicks}, parent), _r(r) {
        setFixedSize(int(std::lround(126 * r)), int(std::lround(92 * r)));
    }
    // An empty second line selects the one-line form, where the text is centred in the whole
    // button; the wave button uses that and the date button passes two lines.
    void setLines(QString first, QString second = {}) {
        _first = std::move(first);
        _second = std::move(second);
        update();
    }
    void setMenuOpen(bool open) {
        _menuOpen = open;
        update();
    }
    // Called on resize, because both the fixed size and the painted fonts and corner radius are
    // derived from r.
    void setRatio(double r) {
        _r = r;
        setFixedSize(int(std::lround(126 * r)), int(std::lround(92 * r)));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& theme = currentTheme(this);
        const bool focused = hasFocus();
        // Focus takes precedence over an open menu, so a focused button looks the same whether or
        // not its menu is open.
        const QColor bg = focused     ? MyAppTheme::cmnColorAtvButtonAFocusedFill()
                          : _menuOpen ? QColor::fromRgba(0xFF342E4C)
                                      : QColor(Qt::black);
        const QColor fg = focused     ? QColor(Qt::black)
                          : _menuOpen ? theme.colorScheme.primary
                                      : QColor::fromRgba(0xFFA2A4AA);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 12 * _r, 12 * _r);
        p.setPen(fg);
        if (_second.isEmpty()) {
            p.setFont(guideFont(26 * _r, 600));
            p.drawText(rect(), Qt::AlignCenter, _first);
            return;
        }
        const QFont f1 = guideFont(26 * _r, 600);
        const QFont f2 = guideFont(22 * _r, 600);
        const double h1 = 26 * _r, h2 = 22 * _r, gap = 4 * _r;
        // Centres both lines and their gap as one block. At r = 1 the block is 26 + 4 + 22 = 52 px
        // in a 92 px button, so the first line starts at 20 and the second at 50.
        const double top = (height() - (h1 + gap + h2)) / 2;
        p.setFont(f1);
        p.drawText(QRectF(0, top, width(), h1), Qt::AlignCenter, _first);
        p.setFont(f2);
        p.drawText(QRectF(0, top + h1 + gap, width(), h2), Qt::AlignCenter, _second);
    }

  private:
    double _r;
    QString _first;
    QString _second;
    bool _menuOpen = false;
};

QString waveLabel(ChannelType w) {
    switch (w) {
        case ChannelType::tr:
            return QStringLiteral("地上");
        case ChannelType::bs:
            return QStringLiteral("BS");
        case ChannelType::cs:
            return QStringLiteral("CS");
    }
    // Reached only by a value outside the enumerators; the button would then show no text.
    return {};
}

const Provider<ProgramListNotifier>& listProviderOf(ChannelType w) {
    switch (w) {
        case ChannelType::bs:
            return channelListProviderBS;
        case ChannelType::cs:
            return channelListProviderCS;
        case ChannelType::tr:
            break;
    }
    // The terrestrial list also serves as the fallback for a value outside the enumerators, so the
    // function can return a reference in every case.
    return channelListProvider;
}

// A guide event from a channel map's present programme; never stored.
VideoEPGInfoEntity toVideoEPGInfoEntity(const QVariantMap& m) {
    VideoEPGInfoEntity e;
    // A map without an "origin" gives a default message here, so the ids and texts read from it
    // below are zero or empty instead of failing.
    const auto origin = m.value(QStringLiteral("origin")).value<dovur::v1::VideoBroadcastProp>();
    const QString title = m.value(QStringLiteral("title")).toString();
    e.title = title;
    e.titleHalfWidth = title;
    e.eventId = origin.stream().krpresenteventid();
    e.waveType = m.value(QStringLiteral("source")).toLongLong();
    const qint64 genre = m.value(QStringLiteral("genre")).toLongLong();
    const store::GenreNibbles nibbles = store::genreNibbles(genre);
    e.genreMain = nibbles.main;
    e.genreSub = nibbles.sub;
    const QDateTime start = m.value(QStringLiteral("start_time")).toDateTime();
    const QDateTime end = m.value(QStringLiteral("end_time")).toDateTime();
    // An invalid time is left unset rather than stored as a converted invalid value. The base
    // properties further down copy these two fields, so the event and its base agree on the times.
    if (start.isValid()) e.scheduledStartTimeCache = start.toUTC();
    if (end.isValid()) e.scheduledEndTimeCache = end.toUTC();
    store::VideoKRStreamPropEntity s;
    s.krNetworkId = m.value(QStringLiteral("network_id")).toLongLong();
    s.krTsId = m.value(QStringLiteral("ts_id")).toLongLong();
    s.krServiceId = m.value(QStringLiteral("service_id")).toLongLong();
    s.krGenreCode = genre;
    s.krTsName = QString::fromStdString(origin.stream().krtsname());
    s.krPresentEventId = origin.stream().krpresenteventid();
    e.stream = s;
    store::VideoEPGBasePropEntity b;
    b.isValidData = true;
    b.scheduledStartTime = e.scheduledStartTimeCache;
    b.scheduledEndTime = e.scheduledEndTimeCache;
    b.referServiceId = origin.epgbase().referserviceid();
    b.referEventId = origin.epgbase().refereventid();
    b.dcDescription = m.value(QStringLiteral("epg_base"))
                          .toMap()
                          .value(QStringLiteral("dc_description"))
                          .toString();
    // The description arrives as repeated strings but the entity holds one string, so the parts
    // are joined with line breaks in their original order.
    QStringList lines;
    for (const auto& l : origin.epgbase().ariblongdescription())
        lines.append(QString::fromStdString(l));
    b.aribLongDescriptions = lines.join(QLatin1Char('\n'));
    e.epgBase = b;
    return e;
}

}  // namespace

// ---- ProgramTable -----------------------------------------------------------------------

ProgramTable::ProgramTable(ProgramGuideView* view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("programTable"));
    // Promises Qt that paintEvent covers the whole exposed area, so Qt does not erase it first.
    // The fill at the start of paintEvent keeps that promise where there are no cells.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The grid itself takes no focus; its child cell does, and hands the arrow keys back to the
    // view.
    setFocusPolicy(Qt::NoFocus);
}

void ProgramTable::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), QColor::fromRgba(0xFF101012));
    const double r = _view->r();
    const double colW = kColumnWidth * r;
    const double h = _view->horizontalOffset();
    const double v = _view->verticalOffset();
    const auto& layouts = _view->layouts();
    _paintedCells = 0;
    if (layouts.isEmpty()) return;
    // Only columns that touch the viewport are visited. With columns 300 px wide, an offset of 450
    // and a width of 900, the range is floor(450 / 300) = 1 to floor(1350 / 300) = 4, both partly
    // visible at the edges.
    const int first = std::max(0, int(std::floor(h / colW)));
    const int last = std::min(int(layouts.size()) - 1, int(std::floor((h + width()) / colW)));
    const QString focused = _view->focusedKey();
    for (int c = first; c <= last; ++c) {
        const double x = c * colW - h;
        const GuideColumnLayout& col = layouts[c];
        for (int i : col.visible(v, v + height())) {
            const GuideCell& cell = col.cells[i];
            if (cell.placeholder) continue;
            // The rectangle spans the cell's box in the layout; paintCell keeps its left, top and
            // width but takes the drawn height from the card's look.
            const QRectF rect(x, cell.top - v, colW, cell.box);
            // A small update, such as one around the moved focus cell, repaints only the cells it
            // touches.
            if (!e->region().intersects(rect.toAlignedRect())) continue;
            _view->paintCell(p, c, i, rect);
            ++_paintedCells;
        }
    }
    Q_UNUSED(focused);
}

void ProgramTable::wheelEvent(QWheelEvent* e) {
    QPoint d = e->pixelDelta();
    // Touchpads report pixels, while a wheel notch reports 120 units. One notch becomes 150 px at
    // r = 1 and 75 px at r = 0.5, so it moves the same share of a scaled grid.
    if (d.isNull()) d = e->angleDelta() * 150 * _view->r() / 120;
    const bool sideways = (e->modifiers() & Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
    if (sideways) {
        // With Shift held a plain wheel still reports its movement in y, so y is used when x is
        // zero.
        const int dx = d.x() != 0 ? d.x() : d.y();
        _view->setHorizontalOffset(_view->horizontalOffset() - dx);
    } else {
        _view->setVerticalOffset(_view->verticalOffset() - d.y());
    }
    // Accepting the event keeps it from also reaching the parent widget.
    e->accept();
}

void ProgramTable::mousePressEvent(QMouseEvent* e) {
    // A tap focuses the cell on the TV edition; elsewhere it does nothing.
    if (!appEnvIsSet() || !appEnv().isTv || appEnv().isDesktop) return;
    const double r = _view->r();
    const double colW = kColumnWidth * r;
    const int c = int(std::floor((e->position().x() + _view->horizontalOffset()) / colW));
    if (c < 0 || c >= _view->layouts().size()) return;
    const double y = e->position().y() + _view->verticalOffset();
    const GuideColumnLayout& col = _view->layouts()[c];
    // A band one pixel high is looked up in grid coordinates and the first cell in it wins. The
    // result indexes cells, so cell.item is needed to get to the programme; focusKey then refuses
    // one that has ended.
    for (int i : col.visible(y, y + 1)) {
        const auto& cell = col.cells[i];
        const EPGProgramItem& item = col.items[cell.item];
        _view->focusKey(focusKeyOf(col.key, item));
        return;
    }
}

// ---- HourColumn -------------------------------------------------------------------------

HourColumn::HourColumn(ProgramGuideView* view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("hourColumn"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HourColumn::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), QColor::fromRgba(0xFF221D34));
    const double r = _view->r();
    const double hourH = kHourHeight * r;
    const double v = _view->verticalOffset();
    const int first = std::max(0, int(std::floor(v / hourH)));
    // The last row is capped at totalHours, so the area below it keeps the background fill.
    const int last = std::min(_view->totalHours() - 1, int(std::floor((v + height()) / hourH)));
    p.setFont(guideFont(26 * r, 600));
    const QColor white = MyAppTheme::colorBTWhite(currentTheme(this));
    const QDateTime base = _view->baseTime();
    for (int i = first; i <= last; ++i) {
        const QRectF cell(0, i * hourH - v, width(), hourH);
        p.fillRect(cell, QColor::fromRgba(0xFF202122));
        p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 2 * r),
                   QColor::fromRgba(0xFF43454A));
        p.fillRect(QRectF(cell.left(), cell.bottom() - 2 * r, cell.width(), 2 * r),
                   QColor::fromRgba(0xFF43454A));
        p.setPen(white);
        // Row i is the base time plus i hours, shown as the hour in Japan whatever the machine's
        // zone. With a base of 04:00 there, row 21 shows 1, since 4 + 21 passes midnight.
        const int hour = base.addSecs(qint64(i) * 3600).toTimeZone(japanZone()).time().hour();
        p.drawText(cell, Qt::AlignCenter, QString::number(hour));
    }
}

// ---- ChannelNamesBar --------------------------------------------------------------------

ChannelNamesBar::ChannelNamesBar(ProgramGuideView* view, LogoFunction logo, QWidget* parent)
    : QWidget(parent), _view(view), _logo(std::move(logo)) {
    setObjectName(QStringLiteral("channelNamesBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ChannelNamesBar::isSameChannels(const QList<store::Channel>& a,
                                     const QList<store::Channel>& b) {
    // Two lists are the same only with equal service and network ids in the same order. Names,
    // numbers and ts ids are not compared, so a change in those alone keeps the row already built.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].service_id != b[i].service_id || a[i].network_id != b[i].network_id) return false;
    }
    return true;
}

bool ChannelNamesBar::setChannels(ChannelType wave, const QList<store::Channel>& channels) {
    // _hasRow separates "nothing built yet" from "built from an empty list"; without it a first,
    // empty list would equal the initial _channels and count as no change. Skipping equal lists
    // matters because _onState calls this on each publication and a build decodes the logos.
    if (_hasRow && isSameChannels(channels, _channels)) return false;
    _channels = channels;
    _row.clear();
    for (const store::Channel& c : channels) {
        Cell cell;
        cell.name = c.channel_name;
        // Pads short numbers to three digits, so "11" becomes "011"; longer ones are left as they
        // are.
        cell.number = c.channel_id.rightJustified(3, QLatin1Char('0'));
        if (_logo) cell.logo = _logo(wave, c.network_id, c.ts_id, c.service_id);
        _row.append(cell);
    }
    _hasRow = true;
    ++_builds;
    update();
    return true;
}

void ChannelNamesBar::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), Qt::black);
    const double r = _view->r();
    const double colW = kColumnWidth * r;
    const double h = _view->horizontalOffset();
    if (_row.isEmpty()) return;
    const int first = std::max(0, int(std::floor(h / colW)));
    const int last = std::min(int(_row.size()) - 1, int(std::floor((h + width()) / colW)));
    const QColor grey = MyAppTheme::colorTextGrey(currentTheme(this));
    const QFont nameFont = guideFont(30 * r, 600);
    const QFont numberFont = guideFont(20 * r, 600);
    const QFontMetricsF nfm(nameFont);
    const QFontMetricsF mfm(numberFont);
    for (int i = first; i <= last; ++i) {
        const Cell& c = _row[i];
        const QRectF cell(i * colW - h, 0, colW, kChannelBarHeight * r);
        const QRectF inner = cell.adjusted(24 * r, 24 * r, -24 * r, -16 * r);
        p.setPen(grey);
        p.setFont(nameFont);
        const double nameH = nfm.height();
        const double rowH = std::max(18 * r, mfm.height());
        // Name, gap and number row are centred vertically as one block inside the padding, so a
        // larger font moves both lines evenly.
        const double top = inner.top() + (inner.height() - (nameH + 8 * r + rowH)) / 2;
        p.drawText(QRectF(inner.left(), top, inner.width(), nameH), Qt::AlignCenter,
                   nfm.elidedText(c.name, Qt::ElideRight, inner.width()));
        const double logoH = 18 * r;
        // The logo keeps its aspect ratio at a fixed height: a 60 by 30 image is 36 px wide at r =
        // 1. A null logo takes no width, and the lower bound of 1 avoids a division by zero.
        const double logoW =
            c.logo.isNull() ? 0 : logoH * c.logo.width() / std::max(1, c.logo.height());
        const double numW = mfm.horizontalAdvance(c.number);
        const double rowW = logoW + (logoW > 0 ? 16 * r : 0) + numW;
        // Logo, gap and number are centred together, so the number moves to the middle when there
        // is no logo.
        double x = inner.left() + (inner.width() - rowW) / 2;
        const double rowTop = top + nameH + 8 * r;
        if (!c.logo.isNull()) {
            p.drawPixmap(QRectF(x, rowTop + (rowH - logoH) / 2, logoW, logoH), c.logo,
                         QRectF(c.logo.rect()));
            x += logoW + 16 * r;
        }
        p.setFont(numberFont);
        // The extra pixel leaves room for rounding in the measured text width.
        p.drawText(QRectF(x, rowTop, numW + 1, rowH), Qt::AlignVCenter | Qt::AlignLeft, c.number);
    }
}

// ---- ProgramGuideView -------------------------------------------------------------------

ProgramGuideView::ProgramGuideView(ProviderScope& scope, std::shared_ptr<GuideOpeners> openers,
                                   FocusNode* waveNode, FocusNode* dateNode, Options options,
                                   QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _openers(openers ? std::move(openers) : std::make_shared<GuideOpeners>()),
      _options(std::move(options)) {
    setObjectName(QStringLiteral("programGuideView"));
    // Costs are counted in pixels when card pictures are inserted, so this is a limit on picture
    // area, not on the number of cards. QCache drops the least recently used ones beyond it.
    _cellCache.setMaxCost(16 * 1024 * 1024);
    _baseTime = loader(ChannelType::tr).startDateTime();
    // This stored time, not the running clock, decides how cards look. It advances only in
    // refreshNow, so the painted cells and the focused card agree between refreshes.
    _nowValue = _clockNow();
    _visibleDate = _nowValue;

    // Needs _visibleDate set already, as the date button takes its first label from it. The child
    // widgets below must in turn exist before the listeners and _onState, which use them without
    // checks.
    _buildLeftPanel(waveNode, dateNode);
    _corner = new QWidget(this);
    _corner->setAutoFillBackground(true);
    QPalette pal = _corner->palette();
    pal.setColor(QPalette::Window, Qt::black);
    _corner->setPalette(pal);
    _hours = new HourColumn(this, this);
    _bar = new ChannelNamesBar(
        this, [this](ChannelType w, qint64 n, qint64 ts, qint64 s) { return logo(w, n, ts, s); },
        this);
    _table = new ProgramTable(this, this);
    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("guideMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("color: #ECEDEE;"));
    _message = message;
    _spinner = ui::loadingIndicator(this, this);

    for (ChannelType w : {ChannelType::tr, ChannelType::bs, ChannelType::cs}) {
        // All three waves are listened to from the start, but only the shown one may touch the
        // layouts. A publication for another wave is dropped here and its state is read when
        // switchWave calls _onState.
        _loaderConnections.append(loader(w).listen(this, [this, w](const EPGLoadState&) {
            if (w == _wave) _onState();
        }));
    }
    _readChannelLists();
    if (_options.overlapsFromEventSets) {
        // The event sets carry each reservation's overlaps: no overlap check runs here.
        auto& sets = _scope.read(reservations::reservationEventSetProvider);
        auto publish = [this, &sets] {
            QSet<qint64> ids;
            for (const auto& set : sets.value().value)
                if (!set.overlappingItems.isEmpty()) ids.insert(qint64(set.item.id()));
            _scope.read(guideOverlapIdsProvider).set(ids);
        };
        connect(&sets, &NotifierBase::changed, this, publish);
        // The connection reports only later changes, so the current event sets are published once
        // by hand.
        publish();
    }
    _scope.read(guideOverlapIdsProvider).watch(this, [this](const QSet<qint64>& ids) {
        _overlapIds = ids;
        _updateCardInputs();
        _table->update();
    });
    _scope.read(scheduledRecordItemsProvider)
        .listen(this, [this](const QList<dovur::v1::X_ScheduledRecordingItem>&) {
            _updateCardInputs();
            _table->update();
        });
    // An action menu opening or closing changes which painted cards are dimmed, hence a repaint of
    // the whole table.
    _scope.read(showActionProgramProvider).listen(this, [this](const QString&) {
        _table->update();
    });

    _refreshTimer.setInterval(_options.refreshIntervalMs);
    connect(&_refreshTimer, &QTimer::timeout, this, &ProgramGuideView::refreshNow);
    _refreshTimer.start();
    // Only the interval is set here; _waitAndScrollTo starts this timer when a target time is not
    // loaded yet.
    _waitTimer.setInterval(_options.waitIntervalMs);

    _onState();
    QPointer<ProgramGuideView> self(this);
    // Runs once control is back in the event loop, after the constructor has returned. The pointer
    // guards against the view being destroyed in between.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_afterFirstFrame();
    });
}

ProgramGuideView::~ProgramGuideView() {
    _refreshTimer.stop();
    _waitTimer.stop();
    for (const auto& c : _loaderConnections) disconnect(c);
    // The loaders are not stopped: they finish and keep their state for the next visit.
}

double ProgramGuideView::r() const {
    if (_options.sizeRatio) return *_options.sizeRatio;
    return ui::sizeRatio(this);
}

EPGGroupNotifier& ProgramGuideView::loader(ChannelType wave) const {
    return _scope.read(epgGroupProvider, wave);
}

const EPGLoadState& ProgramGuideView::state() const { return loader(_wave).value(); }

QDateTime ProgramGuideView::_clockNow() const {
    return _options.clock ? _options.clock().toUTC() : QDateTime::currentDateTimeUtc();
}

QWidget* ProgramGuideView::messageLabel() const { return _message; }
QWidget* ProgramGuideView::progressIndicator() const { return _spinner; }

ProgramCard* ProgramGuideView::focusedCard() const { return qobject_cast<ProgramCard*>(_cell); }

int ProgramGuideView::totalHours() const {
    // A started hour gets a full row: 9000 seconds give 9000 / 3600 + 1 = 3 rows. An exact 7200
    // seconds also give 3, so there is at least part of a row after the window's end. This reads
    // the running clock, so the count can grow while the view is open.
    return int(_baseTime.secsTo(_clockNow().addSecs(EPGGroupNotifier::kWindowSeconds)) / 3600) + 1;
}

double ProgramGuideView::maxVerticalOffset() const {
    // The scroll range covers whichever is longer, the hour rows or the lowest column, so a
    // programme that runs past the last hour can still be reached. Before the table exists its
    // height counts as zero.
    double bottom = totalHours() * kHourHeight * r();
    for (const auto& l : _layouts) bottom = std::max(bottom, l.bottom);
    return std::max(0.0, bottom - (_table ? _table->height() : 0));
}

double ProgramGuideView::maxHorizontalOffset() const {
    return std::max(0.0, _layouts.size() * kColumnWidth * r() - (_table ? _table->width() : 0));
}

QDateTime ProgramGuideView::visibleTime() const {
    const double H = window() ? window()->height() : height();
    // Takes a point half the window's height plus 100 px below the offset and rounds it to a whole
    // minute. If an hour is 300 px high, an offset of 1000 and a window of 1080 give 1640 / 300 *
    // 60 = 328, so 5 h 28 min after the base time. Left and right moves use this time to choose a
    // programme.
    const double minutes = std::round((_vOffset + H / 2 + 100) / (kHourHeight * r()) * 60);
    return _baseTime.addSecs(qint64(minutes) * 60);
}

void ProgramGuideView::setVerticalOffset(double offset) {
    offset = std::clamp(offset, 0.0, maxVerticalOffset());
    // An unchanged offset causes no repaint and no signal, so _onState can pass the current offset
    // again just to have it clamped to new limits.
    if (std::abs(offset - _vOffset) < 1e-9) return;
    _vOffset = offset;
    // The focused cell is a child widget at a fixed position, so it has to be moved along with the
    // painted grid at each scroll.
    _placeCell();
    _table->update();
    _hours->update();
    _updateVisibleDate(visibleTime());
    emit verticalOffsetChanged(_vOffset);
}

void ProgramGuideView::setHorizontalOffset(double offset) {
    offset = std::clamp(offset, 0.0, maxHorizontalOffset());
    if (std::abs(offset - _hOffset) < 1e-9) return;
    _hOffset = offset;
    _placeCell();
    _table->update();
    _bar->update();
    emit horizontalOffsetChanged(_hOffset);
}

void ProgramGuideView::scrollToTime(const QDateTime& t) {
    const double H = window() ? window()->height() : height();
    // Each minute is 5 px times r. At r = 1 a time ten hours after the base lies at 3000, and with
    // a window of 1080 the offset is 3000 - 540 = 2460. Times near the base would give a negative
    // offset and stop at 0.
    const double target = std::max(0.0, double(wholeMinutes(_baseTime, t)) * 5 * r() - H / 2);
    setVerticalOffset(target);
    // Comes after the scroll on purpose: setVerticalOffset labels the date from the visible time,
    // which lies lower and may fall on the next day, or is clamped. This call puts the requested
    // day back on the button.
    _updateVisibleDate(t);
}

void ProgramGuideView::jumpToTime(const QDateTime& t) {
    // A time without data is refused with a message and the grid stays where it is, so the user
    // does not land in an empty stretch.
    if (loader(_wave).isLoadedFor(t)) {
        scrollToTime(t);
    } else {
        ui::showTopOverlayToast(this, QStringLiteral("まだロード中です"));
    }
}

void ProgramGuideView::jumpToDate(const QDateTime& day) {
    // Keeps the time of day now in view and changes only the date. With 20:15 visible, choosing
    // tomorrow asks for tomorrow 20:15 in Japan, which is then converted to UTC for the loader.
    const QTime at = visibleTime().toTimeZone(japanZone()).time();
    const QDate date = day.toTimeZone(japanZone()).date();
    jumpToTime(QDateTime(date, QTime(at.hour(), at.minute()), japanZone()).toUTC());
}

std::pair<QString, QString> ProgramGuideView::formatDate(const QDateTime& t) {
    static const QString days[] = {QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                                   QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
                                   QStringLiteral("日")};
    // The day is taken in Japan, so 15:30 UTC on a Sunday is labelled as Monday. Qt numbers
    // weekdays from 1 for Monday to 7 for Sunday, hence the minus one into a table that starts
    // with Monday.
    const QDate d = t.toTimeZone(japanZone()).date();
    return {QStringLiteral("%1/%2").arg(d.month()).arg(d.day()),
            QLatin1Char('(') + days[d.dayOfWeek() - 1] + QLatin1Char(')')};
}

void ProgramGuideView::_updateVisibleDate(const QDateTime& t) {
    const QDateTime day = japanDayStart(t);
    // Scrolling calls this constantly, so the label is touched only when the Japanese day changes.
    if (japanDayStart(_visibleDate) == day) return;
    _visibleDate = day;
    auto [a, b] = formatDate(day);
    if (auto* btn = dynamic_cast<GuideMenuButton*>(_dateButton)) btn->setLines(a, b);
}

void ProgramGuideView::switchWave(ChannelType wave) {
    if (wave == _wave) return;
    // The time that scrolling back to it puts at the same offset: the visible time itself
    // lies 100 px lower, and would move the grid down by that much at every switch.
    const double H = window() ? window()->height() : height();
    // Inverts scrollToTime. At r = 1 with H = 1000, an offset of 1000 gives 1500 / 5 = 300
    // minutes, and scrolling there returns 1000. An offset of 1001 rounds up to 301 minutes and
    // settles at 1005, where further switches leave it. The tiny subtraction stops floating point
    // noise from pushing an exact minute up to the next one.
    const QDateTime v =
        _baseTime.addSecs(qint64(std::ceil((_vOffset + H / 2) / (5 * r()) - 1e-9)) * 60);
    // Must run before _wave changes, since it is the wave being left whose load is cancelled. A
    // later return to it picks the load up through resumeIfNeeded.
    loader(_wave).cancel();
    _wave = wave;
    if (auto* btn = dynamic_cast<GuideMenuButton*>(_waveButton)) btn->setLines(waveLabel(wave));
    // The focused cell belongs to the wave being left; a grid that had the focus gives it to
    // the new wave's first programme.
    if (_cell) {
        // Focus has to be read before hide, because hiding a widget takes its focus away. If the
        // focus was elsewhere, such as on a menu button, the flag stays set and the new grid does
        // not take the focus.
        if (_cell->hasFocus()) _firstFocusDone = false;
        _cell->hide();
        _cell->deleteLater();
        _cell = nullptr;
    }
    // Key, anchor, layouts and index all refer to columns of the old wave. Left in place, an arrow
    // key could start from a column number that means another channel now.
    _focusedKey.clear();
    _anchor = {-1, {}};
    _layouts.clear();
    _index.clear();
    // A revision that no load is expected to have, so the next rebuild is not skipped as
    // unchanged.
    _layoutRevision = ~quint64(0);
    _onState();
    QPointer<ProgramGuideView> self(this);
    QTimer::singleShot(0, this, [self, wave, v] {
        // The user may have switched again, or the view may be gone, before this runs; the request
        // is then dropped so that it does not start a load for a wave no longer shown.
        if (!self || self->_wave != wave) return;
        EPGGroupNotifier& l = self->loader(wave);
        // A complete load is needed when there are no groups, when they are stale, or when the
        // last load did not get as far as showing a grid. Otherwise the groups are kept and only
        // the interrupted rest is resumed.
        const EPGLoadState& s = l.value();
        const bool fresh =
            s.groups.isEmpty() || l.isStale() ||
            (s.phase != EPGLoadPhase::backgroundLoading && s.phase != EPGLoadPhase::fullyLoaded);
        Future<void> run = fresh ? l.loadInitial() : l.resumeIfNeeded();
        Q_UNUSED(run);
        // The load runs on; the grid follows its publications. Scroll once it has begun.
        QTimer::singleShot(0, self, [self, wave, v] {
            if (!self || self->_wave != wave) return;
            // The old time can be restored at once only if the new wave already has data for it.
            // If not, the grid shows the present first and jumps when that data arrives.
            if (self->loader(wave).isLoadedFor(v)) {
                self->scrollToTime(v);
            } else {
                self->scrollToNow();
                self->_waitAndScrollTo(v, wave);
            }
        });
    });
}

void ProgramGuideView::_waitAndScrollTo(const QDateTime& t, ChannelType wave) {
    _waitTimer.stop();
    // Removes the handler of an earlier wait, so at most one target is pending. Without this,
    // handlers would pile up and an old target could scroll the grid after a newer one.
    disconnect(&_waitTimer, nullptr, this, nullptr);
    connect(&_waitTimer, &QTimer::timeout, this, [this, t, wave] {
        if (loader(wave).isLoadedFor(t)) {
            _waitTimer.stop();
            // The timer stops once the data is there even if another wave is shown by then, but
            // only the wave that asked is scrolled.
            if (_wave == wave) scrollToTime(t);
        }
    });
    _waitTimer.start();
}

void ProgramGuideView::_afterFirstFrame() {
    _updateVisibleDate(visibleTime());
    QPointer<ProgramGuideView> self(this);
    // The view opens on the terrestrial wave's load. Scrolling and present programmes wait for it
    // to finish, as there are no groups to scroll or correct before that.
    loader(ChannelType::tr).loadInitial().then(this, [self] {
        if (!self) return;
        self->scrollToNow();
        self->applyPresentInfos();
    });
}

void ProgramGuideView::_readChannelLists() {
    for (ChannelType w : {ChannelType::tr, ChannelType::bs, ChannelType::cs})
        _channelLists[int(w)] = _scope.read(listProviderOf(w)).value();
}

void ProgramGuideView::refreshNow() {
    // The order matters: the new time comes first because the card inputs and the repaint use it,
    // and the channel lists are read again before their present programmes are applied.
    _nowValue = _clockNow();
    _readChannelLists();
    applyPresentInfos();
    _updateCardInputs();
    _table->update();
    _hours->update();
}

void ProgramGuideView::applyPresentInfos() {
    for (ChannelType w : {ChannelType::tr, ChannelType::bs, ChannelType::cs}) {
        const QList<QVariantMap> lists = _channelLists.value(int(w));
        // Converted programmes are kept per wave and reused while the channel list still shares
        // its data with the one they came from. Holding that list in present.from keeps its buffer
        // alive, so sharing cannot be mistaken for a new list at the same address. The size check
        // covers a conversion that does not match the list.
        PresentInfos& present = _presentInfos[int(w)];
        // The channel list is mostly the one converted at the last refresh.
        if (!lists.isSharedWith(present.from) || present.infos.size() != lists.size()) {
            present.from = lists;
            present.infos.clear();
            for (const QVariantMap& m : lists) present.infos.append(toVideoEPGInfoEntity(m));
        }
        // Goes to all three loaders, not just the shown one, so the other waves are up to date
        // when switched to. An empty list is skipped.
        if (!present.infos.isEmpty()) loader(w).applyPresentInfos(present.infos);
    }
}

std::optional<QVariantMap> ProgramGuideView::channelMapOf(const store::Channel& channel) const {
    // Looks only in the shown wave's list, so the channel must belong to that wave. Both ids have
    // to match, as one channel number may carry several services; the first match wins and no
    // match gives no map.
    for (const QVariantMap& m : _channelLists.value(int(_wave))) {
        if (m.value(QStringLiteral("channel_id")).toString() == channel.channel_id &&
            m.value(QStringLiteral("service_id")).toLongLong() == channel.service_id)
            return m;
    }
    return std::nullopt;
}

QPixmap ProgramGuideView::logo(ChannelType wave, qint64 networkId, qint64 tsId, qint64 serviceId) {
    const QString key = QStringLiteral("%1_%2_%3").arg(networkId).arg(tsId).arg(serviceId);
    QString text = _logoCache.value(key);
    // The cache holds the base64 text, not the picture. An empty result is not stored, so a
    // channel whose logo is missing now is looked up again when its row is next built.
    if (text.isEmpty()) {
        for (const QVariantMap& m : _scope.read(listProviderOf(wave)).value()) {
            if (m.value(QStringLiteral("network_id")).toLongLong() == networkId &&
                m.value(QStringLiteral("ts_id")).toLongLong() == tsId &&
                m.value(QStringLiteral("service_id")).toLongLong() == serviceId) {
                text = m.value(QStringLiteral("logo_image_base64")).toString();
                break;
            }
        }
        if (!text.isEmpty()) _logoCache.insert(key, text);
    }
    QPixmap pm;
    if (!text.isEmpty()) pm.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    // Covers both a channel without a logo and data that does not decode, so callers normally get
    // a picture to draw.
    if (pm.isNull()) pm.load(assetPath(QStringLiteral("images/logo_default.png")));
    return pm;
}

// ---- building ---------------------------------------------------------------------------

void ProgramGuideView::_buildLeftPanel(FocusNode* waveNode, FocusNode* dateNode) {
    const double r0 = r();
    _leftPanel = new QWidget(this);
    _leftPanel->setObjectName(QStringLiteral("guideLeftPanel"));
    const ThemeData& theme = currentTheme(this);
    _waveMenu = new ui::MenuController(this);
    _dateMenu = new ui::MenuController(this);
    ui::CustomMenuAnchorOptions o;
    // Moves the menu right by the button's width and up by its height, both scaled like the button
    // itself.
    o.alignmentOffset = QPoint(int(std::lround(126 * r0)), int(std::lround(-92 * r0)));
    o.customMenuStyle = ui::customItemStyle(theme);
    o.itemHeight = int(std::lround(92 * r0));

    // Builds one menu row and records the widget that changes later: the check mark in the wave
    // menu, the label in the date menu. The open handlers address these lists by row number, so
    // the rows have to be built once and in order.
    auto itemRow = [this, r0](const QString& text, bool check, QList<QWidget*>* marks) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(int(48 * r0), 0, int(48 * r0), 0);
        auto* label = new QLabel(text, w);
        label->setObjectName(QStringLiteral("menuLabel"));
        row->addWidget(label, 1);
        if (check) {
            auto* mark = new QLabel(QStringLiteral("✓"), w);
            mark->setObjectName(QStringLiteral("checkMark"));
            row->addWidget(mark);
            marks->append(mark);
        } else {
            marks->append(label);
        }
        Q_UNUSED(this);
        return w;
    };

    auto* wave = new GuideMenuButton(r0, nullptr);
    wave->setObjectName(QStringLiteral("waveButton"));
    wave->setLines(waveLabel(_wave));
    _waveButton = wave;
    QWidget* waveAnchor = ui::customMenuAnchor(
        [wave](QWidget*, ui::MenuController*) { return wave; }, this,
        [this, itemRow](int i) {
            // The row number is converted straight to a ChannelType, both here for the check mark
            // and when a row is chosen, so the labels must stay in the order of the enum's values.
            static const QString labels[] = {QStringLiteral("地上"), QStringLiteral("BS"),
                                             QStringLiteral("CS")};
            return itemRow(labels[i], true, &_waveChecks);
        },
        3, [this](int i) { switchWave(ChannelType(i)); }, _waveMenu, 308 * r0,
        [this, wave] {
            wave->setMenuOpen(false);
            ui::unregisterOpenMenu(_waveMenu);
        },
        [this, wave] {
            wave->setMenuOpen(true);
            // The marks are set at each opening because the wave can change while the menu is
            // closed.
            for (int i = 0; i < _waveChecks.size(); ++i)
                _waveChecks[i]->setVisible(ChannelType(i) == _wave);
            // The registered closer can outlive this view, so it holds a guarded pointer and does
            // nothing once the controller is gone.
            QPointer<ui::MenuController> c(_waveMenu);
            ui::registerOpenMenu(_waveMenu, [c] {
                if (c) c->close();
            });
        },
        o);
    waveAnchor->setParent(_leftPanel);
    connect(wave, &QAbstractButton::clicked, this, [this] {
        if (_waveMenu->isOpen())
            _waveMenu->close();
        else
            _waveMenu->open();
    });

    auto* date = new GuideMenuButton(r0, nullptr);
    date->setObjectName(QStringLiteral("dateButton"));
    auto [d1, d2] = formatDate(_visibleDate);
    date->setLines(d1, d2);
    _dateButton = date;
    QWidget* dateAnchor = ui::customMenuAnchor(
        [date](QWidget*, ui::MenuController*) { return date; }, this,
        [this, itemRow](int) { return itemRow(QString(), false, &_dateLabels); }, 8,
        [this](int i) { jumpToDate(_clockNow().addDays(i)); }, _dateMenu, 308 * r0,
        [this, date] {
            date->setMenuOpen(false);
            ui::unregisterOpenMenu(_dateMenu);
        },
        [this, date] {
            date->setMenuOpen(true);
            // The rows are built without text and filled at each opening, so a view left open past
            // midnight still starts with today. Row i is i days from now, which is also how a
            // chosen row is turned into a date.
            const QDateTime now = _clockNow();
            for (int i = 0; i < _dateLabels.size(); ++i) {
                auto [a, b] = formatDate(now.addDays(i));
                static_cast<QLabel*>(_dateLabels[i])->setText(a + QLatin1Char(' ') + b);
            }
            QPointer<ui::MenuController> c(_dateMenu);
            ui::registerOpenMenu(_dateMenu, [c] {
                if (c) c->close();
            });
        },
        o);
    dateAnchor->setParent(_leftPanel);
    connect(date, &QAbstractButton::clicked, this, [this] {
        if (_dateMenu->isOpen())
            _dateMenu->close();
        else
            _dateMenu->open();
    });

    // Nodes supplied by the caller stay the caller's; a missing one is created and owned here, so
    // that both buttons have a node to attach to.
    if (waveNode == nullptr) {
        _ownWaveNode = std::make_unique<FocusNode>(QStringLiteral("EPG-wave"));
        waveNode = _ownWaveNode.get();
    }
    if (dateNode == nullptr) {
        _ownDateNode = std::make_unique<FocusNode>(QStringLiteral("EPG-date"));
        dateNode = _ownDateNode.get();
    }
    waveNode->attach(wave);
    dateNode->attach(date);
}

void ProgramGuideView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _layoutChildren();
}

void ProgramGuideView::_layoutChildren() {
    const double r0 = r();
    auto px = [](double v) { return int(std::lround(v)); };
    _leftPanel->setGeometry(px(16 * r0), px(100 * r0), px(158 * r0), px(232 * r0));
    if (auto* w = dynamic_cast<GuideMenuButton*>(_waveButton)) w->setRatio(r0);
    if (auto* d = dynamic_cast<GuideMenuButton*>(_dateButton)) d->setRatio(r0);
    _waveButton->move(px(16 * r0), px(16 * r0));
    // The second button sits below the first with the same 16 px gap: 16 + 92 + 16 = 124 at r = 1.
    // Adding its own 92 and a last gap of 16 gives the panel height of 232.
    _dateButton->move(px(16 * r0), px((16 + 92 + 16) * r0));
    const int hourX = px((16 + 158 + 16) * r0);
    const int top = px(100 * r0);
    _corner->setGeometry(hourX, 0, px(kHourColumnWidth * r0), top);
    _hours->setGeometry(hourX, top, px(kHourColumnWidth * r0), std::max(0, height() - top));
    const int gridX = hourX + px(kHourColumnWidth * r0);
    // The grid starts level with the first hour label, so every hour lines up with its label.
    _bar->setGeometry(gridX, 0, std::max(0, width() - gridX), px(kChannelBarHeight * r0));
    _table->setGeometry(gridX, top, std::max(0, width() - gridX), std::max(0, height() - top));
    _message->setGeometry(rect());
    const QSize s = _spinner->sizeHint();
    _spinner->move((width() - s.width()) / 2, (height() - s.height()) / 2);
    _spinner->resize(s);
    // The kept card pictures were drawn with the earlier ratio's fonts and borders, so they are
    // dropped when the size changes.
    _cellCache.clear();
    _layoutRevision = ~quint64(0);
    _onState();
}

void ProgramGuideView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFillAtv(height()));
}

void ProgramGuideView::_onState() {
    const EPGLoadState& s = state();
    // Load phases map to one of three displays: the grid once a first part is loaded, the spinner
    // before that, and the message for any phase left over. The grid is shown already during
    // background loading and grows with each publication.
    const bool grid =
        s.phase == EPGLoadPhase::backgroundLoading || s.phase == EPGLoadPhase::fullyLoaded;
    const bool spinning = s.phase == EPGLoadPhase::idle || s.phase == EPGLoadPhase::initialLoading;
    _spinner->setVisible(spinning);
    _message->setVisible(!grid && !spinning);
    if (!grid && !spinning) {
        static_cast<QLabel*>(_message)->setText(
            s.errorMessage.value_or(QStringLiteral("番組データを表示できません")));
    }
    _corner->setVisible(grid);
    _hours->setVisible(grid);
    _bar->setVisible(grid);
    _table->setVisible(grid);
    if (!grid) return;
    // The order from here on is fixed. The index stores positions in the layouts, placing the cell
    // looks its key up in the index, and the first focus needs both.
    _rebuildLayouts();
    QList<store::Channel> channels;
    channels.reserve(s.groups.size());
    for (const auto& g : s.groups) channels.append(g.channel);
    _bar->setChannels(_wave, channels);
    _rebuildIndex();
    _placeCell();
    _firstFocus();
    // The layouts may have become shorter, so the present offset is passed through the clamp
    // again.
    setVerticalOffset(_vOffset);
    _table->update();
    _hours->update();
}

void ProgramGuideView::_rebuildLayouts() {
    const EPGLoadState& s = state();
    // Many calls come without new data. Same revision, same wave and same number of columns mean
    // the layouts are still valid.
    if (s.revision == _layoutRevision && _layoutWave == _wave && _layouts.size() == s.groups.size())
        return;
    // A new window moves the grid's top: keep the same time in view.
    const QDateTime base = loader(_wave).startDateTime();
    bool rebase = false;
    if (base.isValid() && base != _baseTime) {
        // If the window starts 60 minutes later at r = 1, the shift is 300 px and an offset of
        // 1000 becomes 700, which shows the same programmes. A time that has dropped out above the
        // new top ends at 0.
        const double shift = double(wholeMinutes(_baseTime, base)) * 5 * r();
        _baseTime = base;
        _vOffset = std::max(0.0, _vOffset - shift);
        rebase = true;
        _cellCache.clear();
    }
    QList<GuideColumnLayout> next;
    next.reserve(s.groups.size());
    const double r0 = r();
    for (int i = 0; i < s.groups.size(); ++i) {
        const EPGChannelGroup& g = s.groups[i];
        // An unchanged column is reused. The old layout shares the item list, so equal data
        // pointers and sizes mean that nobody has modified it, which is far cheaper than comparing
        // programmes. A changed base time rules this out, because the tops of all cells are
        // measured from it.
        if (!rebase && i < _layouts.size() && _layoutWave == _wave &&
            _layouts[i].key == columnKey(g.channel) &&
            _layouts[i].items.constData() == g.items.constData() &&
            _layouts[i].items.size() == g.items.size()) {
            next.append(_layouts[i]);
        } else {
            next.append(layoutColumn(g, _baseTime, r0));
        }
    }
    _layouts = std::move(next);
    _layoutRevision = s.revision;
    _layoutWave = _wave;
}

void ProgramGuideView::_rebuildIndex() {
    // Maps each focus key to its column and item number. These are positions in _layouts, so
    // entries from before a rebuild must not survive it; with a repeated key the later item
    // replaces the earlier one.
    _index.clear();
    for (int c = 0; c < _layouts.size(); ++c) {
        const GuideColumnLayout& l = _layouts[c];
        for (int i = 0; i < l.items.size(); ++i)
            _index.insert(focusKeyOf(l.key, l.items[i]), {c, i});
    }
    // Keeps the anchor on the focused item after columns have moved. If the key has vanished, the
    // old anchor is left alone, so the arrow keys can continue from that place.
    if (!_focusedKey.isEmpty()) {
        auto it = _index.find(_focusedKey);
        if (it != _index.end()) _anchor = {it->first, _layouts[it->first].items[it->second].begin};
    }
}

QRectF ProgramGuideView::cellRect(int column, int cell) const {
    const double colW = kColumnWidth * r();
    // Takes an index into cells, not items, and returns table coordinates with both scroll offsets
    // already subtracted.
    const GuideCell& c = _layouts[column].cells[cell];
    return QRectF(column * colW - _hOffset, c.top - _vOffset, colW, c.box);
}

CardLook ProgramGuideView::lookOf(int, const EPGProgramItem& item) const {
    const auto& reservations = _scope.read(scheduledRecordItemsProvider).value();
    // The item must hold a programme, because it is dereferenced here; callers rule out
    // placeholders first. The overlap flag can be set only for a reserved programme.
    const auto reservation = findItem(reservations, *item.program);
    CardLook l = cardLook(*item.program, _nowValue, _baseTime, r(), reservation,
                          reservation && _overlapIds.contains(qint64(reservation->id())));
    return l;
}

void ProgramGuideView::paintCell(QPainter& p, int column, int cell, const QRectF& rect) {
    const GuideColumnLayout& col = _layouts[column];
    const EPGProgramItem& item = col.items[col.cells[cell].item];
    const QString key = programFocusKey(col.key, *item.program);
    if (_cell && key == _focusedKey) return;  // the focused card draws itself
    CardLook l = lookOf(column, item);
    const QString shown = _scope.read(showActionProgramProvider).value();
    l.dimmed = l.ended || (!shown.isEmpty() && shown != key);
    const double r0 = r();
    const QRectF frame(rect.left(), rect.top(), rect.width(), l.h);
    // Very short cards are painted directly and skip the picture cache.
    if (l.h <= 30) {
        paintCard(p, frame, l, r0, currentTheme(this), l.h, 16 * r0);
        return;
    }
    // Text is drawn once per look and kept; scrolling only copies it.
    const double cap = 600 * r0;
    const int w = int(std::ceil(rect.width()));
    const int h = int(std::ceil(std::min(l.h, cap)));
    // Holds what the drawn card depends on, so a changed look misses the cache instead of showing
    // an old picture. The focus key is joined on after the substitutions, so a percent sign in it
    // is not taken for a placeholder.
    const QString cacheKey =
        key + QStringLiteral("|%1|%2|%3%4%5%6%7|%8|%9")
                  .arg(w)
                  .arg(l.h)
                  .arg(int(l.reserved))
                  .arg(int(l.overlapping))
                  .arg(int(l.recording))
                  .arg(int(l.dimmed))
                  .arg(int(l.menuOpen))
                  .arg(l.minute)
                  .arg(qHash(l.title) ^ qHash(l.description.value_or(QString())));
    QPixmap* pm = _cellCache.object(cacheKey);
    if (pm == nullptr) {
        const qreal dpr = devicePixelRatioF();
        // Allocated in device pixels but painted in logical ones, which keeps text sharp on scaled
        // screens.
        auto* made = new QPixmap(QSize(w, h) * dpr);
        made->setDevicePixelRatio(dpr);
        made->fill(Qt::transparent);
        QPainter mp(made);
        // The card is laid out at its full height even when the picture is shorter. Its text then
        // sits where it would on the whole card, and the lower part is simply cut off.
        paintCard(mp, QRectF(0, 0, rect.width(), l.h), l, r0, currentTheme(this), l.h, 16 * r0);
        mp.end();
        // The cache takes ownership of the pixmap. The cost is the logical area, so a card of 300
        // by 600 counts as 180,000.
        _cellCache.insert(cacheKey, made, w * h);
        pm = made;
    }
    p.drawPixmap(QPointF(frame.left(), frame.top()), *pm);
    if (l.h > cap) {
        // The rest of a tall card: its fill and borders.
        const double bw = 2 * r0;
        // For a card 900 px high at r = 1, the picture covers the first 600 and this strip the
        // other 300. It has side and bottom borders but no top one, so no line shows at the join.
        const QRectF rest(frame.left(), frame.top() + cap, frame.width(), l.h - cap);
        p.fillRect(rest, l.reserved ? QColor::fromRgba(0xFF221D34) : QColor(Qt::black));
        const QColor border = l.menuOpen ? MyAppTheme::colorBTWhite(currentTheme(this))
                                         : QColor::fromRgba(0xFF2D2E2F);
        p.fillRect(QRectF(rest.left(), rest.top(), bw, rest.height()), border);
        p.fillRect(QRectF(rest.right() - bw, rest.top(), bw, rest.height()), border);
        p.fillRect(QRectF(rest.left(), rest.bottom() - bw, rest.width(), bw), border);
    }
}

// ---- focus ------------------------------------------------------------------------------

bool ProgramGuideView::_canFocusItem(int column, int item) const {
    const EPGProgramItem& it = _layouts[column].items[item];
    // Must come before the look is computed, since a placeholder has no programme to compute it
    // from.
    if (it.isPlaceholder()) return true;
    return !lookOf(column, it).ended;
}

int ProgramGuideView::_itemAt(int column, const QDateTime& t) const {
    const auto& items = _layouts[column].items;
    // Items are in time order: skip to the first that ends after t.
    for (int i = 0; i < items.size(); ++i) {
        // An item includes its start but not its end. With items at 10:00-10:30 and 11:00-12:00, a
        // time of 10:30 is in neither and the second loop returns the 11:00 item; 12:00 lies after
        // both and gives -1.
        if (!(t < items[i].begin) && t < items[i].end) return i;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (t < items[i].begin) return i;
    }
    return -1;
}

QWidget* ProgramGuideView::_makeCell(int column, int item, const QString& key) {
    const GuideColumnLayout& col = _layouts[column];
    const EPGProgramItem& it = col.items[item];
    // The handlers given to the cell may run while the view is being torn down, so they hold a
    // guarded pointer and then report the key as not handled.
    QPointer<ProgramGuideView> self(this);
    auto directional = [self](int k) { return self && self->handleDirectional(k); };
    QWidget* w = nullptr;
    if (it.isPlaceholder()) {
        auto* cell = new PlaceholderCell(key, r(), _table);
        cell->setDirectionalHandler(directional);
        w = cell;
    } else {
        ProgramCardInputs in;
        in.program = *it.program;
        // Uses the column number on the loader's groups, which works because the layouts are built
        // one per group in the same order. The index must therefore come from the current state.
        const store::Channel& ch = state().groups[column].channel;
        in.channelNumber = ch.channel_id;
        in.focusKey = key;
        in.now = _nowValue;
        in.reservation = findItem(_scope.read(scheduledRecordItemsProvider).value(), *it.program);
        in.reserved = in.reservation.has_value();
        in.overlapping = in.reservation && _overlapIds.contains(qint64(in.reservation->id()));
        in.windowStart = _baseTime;
        in.onFocus = [self](std::optional<QDateTime> end, double) {
            if (!self) return;
            // The date button follows the end time the card reports, or the time in view when it
            // reports none.
            self->_updateVisibleDate(end ? *end : self->visibleTime());
        };
        in.channelMap = channelMapOf(ch);
        in.r = r();
        in.width = kColumnWidth * r();
        auto* card = new ProgramCard(_scope, _openers, std::move(in), _table);
        card->setDirectionalHandler(directional);
        w = card;
    }
    markUsesArrowKeys(w, column == 0);
    return w;
}

void ProgramGuideView::_updateCardInputs() {
    auto* card = focusedCard();
    if (card == nullptr) return;
    // Starts from a copy of the card's own inputs and replaces only the time and the reservation
    // fields; the rest stays as given at creation. Updating in place keeps the focus and an open
    // menu, which a new card would lose.
    ProgramCardInputs in = card->inputs();
    in.now = _nowValue;
    in.reservation = findItem(_scope.read(scheduledRecordItemsProvider).value(), in.program);
    in.reserved = in.reservation.has_value();
    in.overlapping = in.reservation && _overlapIds.contains(qint64(in.reservation->id()));
    card->setInputs(std::move(in));
    // A new time or reservation can change the height of the card's look, so its geometry is set
    // again.
    _placeCell();
}

bool ProgramGuideView::focusKey(const QString& key) {
    auto it = _index.find(key);
    // Returns false and leaves the focus alone for an unknown key or an ended programme.
    if (it == _index.end()) return false;
    const auto [column, item] = *it;
    if (!_canFocusItem(column, item)) return false;
    QPointer<QWidget> old = _cell;
    // The cell for this key already exists, so it only gets the focus back. Building it again
    // would close its menu.
    if (old && _focusedKey == key) {
        old->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Set before the cell is placed, since _placeCell finds the position through this key.
    _focusedKey = key;
    _anchor = {column, _layouts[column].items[item].begin};
    _cell = _makeCell(column, item, key);
    _placeCell();
    _cell->show();
    _cell->setFocus(Qt::OtherFocusReason);
    // The old cell goes only after the new one has the focus. Hiding it first would make Qt pass
    // the focus to some other widget in between. Deletion is deferred because the old cell's own
    // key handler may be what called this.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    _table->update();
    return true;
}

void ProgramGuideView::_placeCell() {
    if (!_cell) return;
    auto it = _index.find(_focusedKey);
    // A key missing from the index, for example after a reload dropped the programme, leaves the
    // widget where it was.
    if (it == _index.end()) return;
    const auto [column, item] = *it;
    const GuideColumnLayout& col = _layouts[column];
    int cellIndex = -1;
    for (int i = 0; i < col.cells.size(); ++i) {
        // The index holds item numbers, while geometry belongs to cells, which refer back to their
        // item; hence the search.
        if (col.cells[i].item == item) {
            cellIndex = i;
            break;
        }
    }
    if (cellIndex < 0) return;
    QRectF rect = cellRect(column, cellIndex);
    // A programme card takes the height of its look, as in paintCell, so gaining focus does not
    // change its size. A placeholder keeps the height of its box.
    if (auto* card = focusedCard()) rect.setHeight(std::max(1.0, card->look().h));
    _cell->setGeometry(rect.toAlignedRect());
    markUsesArrowKeys(_cell, column == 0);
}

void ProgramGuideView::_firstFocus() {
    // Runs on each publication but acts once, so later loads do not pull the focus away. If the
    // first column has only placeholders the flag stays clear and the next publication tries
    // again.
    if (_firstFocusDone || _layouts.isEmpty()) return;
    const GuideColumnLayout& first = _layouts.first();
    for (int i = 0; i < first.items.size(); ++i) {
        if (first.items[i].isPlaceholder()) continue;
        _firstFocusDone = true;
        focusKey(programFocusKey(first.key, *first.items[i].program));
        return;
    }
}

bool ProgramGuideView::handleDirectional(int key) {
    int column = -1;
    QDateTime anchor;
    auto it = _index.find(_focusedKey);
    if (it != _index.end()) {
        // Starts from the focused item's current position. If its key is no longer indexed, the
        // remembered column and start time take over, as long as that column still exists.
        column = it->first;
        anchor = _layouts[column].items[it->second].begin;
    } else if (_anchor.first >= 0 && _anchor.first < _layouts.size()) {
        column = _anchor.first;
        anchor = _anchor.second;
    }
    // False lets the key go on to its normal handling. A recognised arrow that cannot move still
    // returns true below, so it is used up and the focus does not leave the grid.
    if (column < 0) return false;
    switch (key) {
        case Qt::Key_Left:
            return _moveColumn(column, -1);
        case Qt::Key_Right:
            return _moveColumn(column, 1);
        case Qt::Key_Up:
            return _moveWithin(column, anchor, -1);
        case Qt::Key_Down:
            return _moveWithin(column, anchor, 1);
        default:
            return false;
    }
}

bool ProgramGuideView::_moveColumn(int column, int step) {
    const int target = column + step;
    if (target < 0 || target >= _layouts.size()) return true;  // nothing further that way
    // The neighbour is chosen by the time in view, not by the start of the focused programme, so
    // moving across long and short programmes does not drift away from what is on screen.
    const int at = _itemAt(target, visibleTime());
    if (at < 0) return true;
    const auto& items = _layouts[target].items;
    for (int i = at; i < items.size(); ++i) {
        if (!_canFocusItem(target, i)) continue;  // ended programmes cannot take focus
        // Scrolls before focusing, so the new cell is created at its final horizontal position.
        _scrollToColumn(target);
        focusKey(focusKeyOf(_layouts[target].key, items[i]));
        return true;
    }
    return true;
}

bool ProgramGuideView::_moveWithin(int column, const QDateTime& anchor, int step) {
    // The anchor is the focused item's start, so this normally finds that item again and the step
    // leads to its direct neighbour. After a reload it finds whatever now covers that time.
    const int at = _itemAt(column, anchor);
    if (at < 0) return true;
    const int target = at + step;
    const auto& items = _layouts[column].items;
    if (target < 0 || target >= items.size()) return true;
    if (!_canFocusItem(column, target)) return true;  // focus stays
    _ensureTimeRangeVisible(items[target].begin, items[target].end);
    focusKey(focusKeyOf(_layouts[column].key, items[target]));
    return true;
}

void ProgramGuideView::_ensureTimeRangeVisible(const QDateTime& start, const QDateTime& end) {
    const double m = 5 * r();
    const double V = _table->height() > 0 ? _table->height() : (window() ? window()->height() : 0);
    const double o = _vOffset;
    // Converts the visible pixel range to times. At r = 1 with an offset of 1000 and a height of
    // 900, it runs from minute 200 to minute 380.
    const QDateTime spanStart = _baseTime.addSecs(qint64(std::round(o / m)) * 60);
    const QDateTime spanEnd = _baseTime.addSecs(qint64(std::round((o + V) / m)) * 60);
    // Partly visible is enough, so the grid stays still for most steps. A programme at minutes 380
    // to 410 in that example only touches the edge and does not count; the offset becomes 380 * 5
    // - 450 = 1450.
    if (start < spanEnd && spanStart < end) return;
    setVerticalOffset(std::max(0.0, double(wholeMinutes(_baseTime, start)) * m - V / 2));
    _updateVisibleDate(start);
}

void ProgramGuideView::_scrollToColumn(int column) {
    const double colW = kColumnWidth * r();
    const double left = column * colW;
    // Scrolls only if the column is not fully visible, and then puts it at the left edge as far as
    // the limit allows. With columns of 300 px, a table of 1000 and an offset of 0, column 3 spans
    // 900 to 1200 and moves the offset to 900.
    if (left < _hOffset || left + colW > _hOffset + _table->width())
        setHorizontalOffset(std::clamp(left, 0.0, maxHorizontalOffset()));
}

}  // namespace korvane::guide
