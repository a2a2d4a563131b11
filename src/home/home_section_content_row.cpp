#include "home/home_section_content_row.h"

#include "core/logger.h"
#include "home/ranking_section_frame.h"
#include "store/recordings/content_list_helper.h"
#include "store/store_providers.h"
#include "ui/desktop_scroll.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::home {

namespace {

// The strip of cards: as wide as all of them, cards placed by hand as they come into view.
class CardStrip final : public QWidget {
  public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return minimumSize(); }
};

}  // namespace

HomeSectionContentRow::HomeSectionContentRow(Params params, LargeContentCardVariant variant,
                                             QString title, QWidget* parent)
    : QWidget(parent), _p(std::move(params)), _variant(variant) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _body = new QWidget(this);
    outer->addWidget(_body);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 30);
    column->setSpacing(0);
    _title = new QLabel(title, _body);
    _title->setObjectName(QStringLiteral("rowTitle"));
    _title->setContentsMargins(16, 0, 0, 0);
    QFont f = _title->font();
    f.setPixelSize(ui::isTv() ? 22 : 14);
    f.setWeight(QFont::Medium);
    _title->setFont(f);
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, QColor(0xEC, 0xED, 0xEE));
    _title->setPalette(pal);
    column->addWidget(_title);

    _strip = new CardStrip;
    _strip->setObjectName(QStringLiteral("cardStrip"));
    _row = rankingScrollRow(_strip, _body);
    _row->setWidgetResizable(false);
    _buttons = new ui::HorizontalScrollButtons(_row, double(stride()));
    column->addWidget(_buttons);
    _fitScale();
    connect(_row->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _buildInView(); });
    _body->hide();
    connect(&_p.scope->read(contentListProvider), &NotifierBase::changed, this,
            [this] { _follow(); });
    _schedule();
}

int HomeSectionContentRow::stride() const {
    const bool compact = _variant == LargeContentCardVariant::compact;
    if (ui::isTv()) return qRound((compact ? 342 : 498) * _ratio);
    return compact ? 176 + 16 : 368;
}

void HomeSectionContentRow::_schedule() {
    // Many changes in one turn of the loop (a page of recordings, thumbnails) give one list.
    if (_pending) return;
    _pending = true;
    QPointer<HomeSectionContentRow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->_pending) self->_rebuild();
        },
        Qt::QueuedConnection);
}

void HomeSectionContentRow::rebuildNow() { _rebuild(); }

namespace {

// What either rule reads of a recording.
bool sameForTheRules(const QVariantMap& a, const QVariantMap& b) {
    for (const char* k :
         {"key", "start_time", "resume_position", "target_duration", "last_playing_time"})
        if (a.value(QLatin1String(k)) != b.value(QLatin1String(k))) return false;
    return true;
}

}  // namespace

namespace {

// What makes a map itself rather than an equal one: shared maps hold one tree.
const void* identityOf(const QVariantMap& m) {
    return m.isEmpty() ? nullptr : static_cast<const void*>(&*m.constBegin());
}

}  // namespace

void HomeSectionContentRow::_follow() {
    const auto& list = _p.scope->read(contentListProvider);
    const auto step = _cursor.step(list);
    if (step == store::ContentListCursor::Step::none) return;
    if (step == store::ContentListCursor::Step::whole || _needFull || !_patch(list))
        _needFull = true;
    _schedule();
}

bool HomeSectionContentRow::_patch(const store::ContentListNotifier& list) {
    // The rule keeps at most a few of thousands: when none of those left or changed what
    // the rule reads, the new list is the rule over them and the recordings that changed,
    // in the list's order. Nothing else can have come before them.
    const store::ContentListChange& change = list.lastChange();
    const QList<QVariantMap>& before = list.previous();
    const QList<QVariantMap>& now = list.value();
    QHash<qsizetype, qsizetype> member;  // position in the list -> place in the row
    for (qsizetype j = 0; j < _nextPositions.size(); ++j) member.insert(_nextPositions[j], j);
    for (const qsizetype r : change.removed)
        if (member.contains(r)) return false;
    if (!change.removed.isEmpty()) {
        for (qsizetype& p : _nextPositions)
            p -= std::lower_bound(change.removed.constBegin(), change.removed.constEnd(), p) -
                 change.removed.constBegin();
    }
    QList<qsizetype> candidates;
    QList<qsizetype> dropped;  // places in the row
    // Both rules keep at most 30.
    const bool notFull = _next.size() < std::min(_p.maxCount, 30);
    for (const qsizetype p : change.replaced) {
        if (p >= now.size() || p >= before.size()) return false;
        const bool same = sameForTheRules(before[p], now[p]);
        if (const auto j = member.constFind(p); j != member.constEnd()) {
            if (same) {
                _next[*j] = now[p];
                continue;
            }
            // A shown recording the rule reads otherwise now may fall behind one not shown;
            // not so while the row holds every recording the rule keeps.
            if (!notFull) return false;
            dropped << *j;
            candidates << p;
        } else if (!same) {
            candidates << p;
        }
    }
    std::sort(dropped.begin(), dropped.end());
    for (qsizetype k = dropped.size() - 1; k >= 0; --k) {
        _next.remove(dropped[k]);
        _nextPositions.remove(dropped[k]);
    }
    for (qsizetype p = change.appendedFrom; p < now.size(); ++p) candidates << p;
    if (candidates.isEmpty()) return true;
    QList<qsizetype> positions = _nextPositions;
    positions << candidates;
    std::sort(positions.begin(), positions.end());
    QList<QVariantMap> subset;
    subset.reserve(positions.size());
    QHash<const void*, qsizetype> at;
    for (const qsizetype p : std::as_const(positions)) {
        at.insert(identityOf(now[p]), p);
        subset << now[p];
    }
    QList<QVariantMap> next;
    try {
        next = filteredList(subset);
    } catch (const std::exception&) {
        return false;
    }
    if (next.size() > _p.maxCount) next = next.mid(0, _p.maxCount);
    QList<qsizetype> nextPositions;
    for (const QVariantMap& m : std::as_const(next)) {
        const auto p = at.constFind(identityOf(m));
        if (p == at.constEnd()) return false;
        nextPositions << *p;
    }
    _next = std::move(next);
    _nextPositions = std::move(nextPositions);
    return true;
}

void HomeSectionContentRow::_rebuild() {
    _pending = false;
    const auto& list = _p.scope->read(contentListProvider);
    if (_needFull) {
        _needFull = false;
        _cursor.sync(list);
        const QList<QVariantMap>& all = list.value();
        ++_derivations;
        QList<QVariantMap> next;
        try {
            next = filteredList(all);
        } catch (const std::exception& e) {
            // A recording the rule cannot read leaves the row empty, not the feed broken.
            Logger::e(QStringLiteral("[home_contents] the list rule failed: %1").arg(e.what()));
        }
        if (next.size() > _p.maxCount) next = next.mid(0, _p.maxCount);
        // Where each of them stands in the list, for the changes to come.
        QHash<const void*, qsizetype> place;
        for (qsizetype j = 0; j < next.size(); ++j) place.insert(identityOf(next[j]), j);
        _nextPositions = QList<qsizetype>(next.size(), -1);
        for (qsizetype i = 0; i < all.size() && !place.isEmpty(); ++i) {
            const auto j = place.constFind(identityOf(all[i]));
            if (j == place.constEnd()) continue;
            _nextPositions[*j] = i;
            place.erase(j);
        }
        // A map the list does not hold (none should be) leaves the row to be worked out anew.
        if (_nextPositions.contains(-1)) _cursor.reset();
        _next = std::move(next);
    }
    const bool sameRows = _next.size() == _list.size();
    const QList<QVariantMap> previous = std::exchange(_list, _next);
    if (_wasEmpty && !_list.isEmpty()) ui::reensureFocusVisible();
    _wasEmpty = _list.isEmpty();
    _body->setVisible(!_list.isEmpty());
    // Cards keep their position; a position past the new end goes.
    while (_cards.size() > _list.size()) {
        LargeContentCard* c = _cards.takeLast();
        c->hide();
        c->deleteLater();
    }
    for (int i = 0; i < _cards.size(); ++i)
        if (!sameRows || !_list[i].isSharedWith(previous[i])) _cards[i]->setItem(_list[i], i);
    if (sameRows && !previous.isEmpty()) return;
    _layoutStrip();
    _buildInView();
}

bool HomeSectionContentRow::_fitScale() {
    // The TV's scale is known once the feed has its window: sizes follow it, and the cards of
    // another scale are made afresh.
    const double r = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    if (r == _ratio && _row->height() > 0 && _fitted) return false;
    _fitted = true;
    _ratio = r;
    const bool compact = _variant == LargeContentCardVariant::compact;
    // The focused card grows and draws its outline outside its box: the row gives it the room
    // beyond the 8 above and below.
    const int h =
        (ui::isTv() ? qRound((compact ? 373 : 423) * _ratio) + 16 : (compact ? 218 : 311)) +
        2 * _focusRoom();
    _row->setFixedHeight(h);
    _buttons->setFixedHeight(h);
    for (LargeContentCard* c : _cards) {
        c->hide();
        c->deleteLater();
    }
    _cards.clear();
    _layoutStrip();
    return true;
}

int HomeSectionContentRow::_focusRoom() const {
    return std::max(0, LargeContentCard::focusReach(_variant, ui::isTv(), _ratio) - 8);
}

void HomeSectionContentRow::_layoutStrip() {
    const int pad = ui::isTv() ? qRound(18 * _ratio) : 0;
    // The desktop card's gap at its right ends the strip: room for the last card's growth.
    const int w = _list.isEmpty() ? 0 : 16 + int(_list.size()) * stride() + 2 * pad;
    _strip->setMinimumSize(w, _row->height());
    _strip->resize(w, _row->height());
}

void HomeSectionContentRow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _fitScale();
    _buildInView();
}

void HomeSectionContentRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _fitScale();
    _buildInView();
}

void HomeSectionContentRow::_buildInView() {
    if (_list.isEmpty() || !_fitted) return;
    const int offset = _row->horizontalScrollBar()->value();
    const int viewW = std::max(_row->viewport()->width(), window() ? window()->width() : 0);
    const int last = std::min<int>(int(_list.size()) - 1, (offset + viewW) / stride() + 1);
    const int pad = ui::isTv() ? qRound(18 * _ratio) : 0;
    QPointer<HomeSectionContentRow> self(this);
    for (int i = int(_cards.size()); i <= last; ++i) {
        LargeContentCard::Params cp;
        cp.scope = _p.scope;
        cp.variant = _variant;
        cp.tunerUrl = _p.tunerUrl;
        cp.onCardTap = [self, i](bool isLongPress) {
            // A hold plays the highlights, which start at their own beginning.
            if (self) self->_select(i, !isLongPress, isLongPress);
        };
        cp.onPlayContents = [self, i](bool isResumePlay, bool isLongPress) {
            if (self) self->_select(i, isResumePlay, isLongPress);
        };
        cp.rowList = [self] { return self ? self->_list : QList<QVariantMap>{}; };
        auto* card = new LargeContentCard(std::move(cp), _list[i], i, _strip);
        card->placeAt(QPoint(16 + pad + i * stride(), 8 + _focusRoom()));
        card->show();
        _cards << card;
    }
}

void HomeSectionContentRow::_select(int index, bool isResumePlay, bool isLongPress) {
    if (index < 0 || index >= _list.size() || !_p.onSelectContent) return;
    const QVariantMap& item = _list[index];
    PlayRequest r;
    r.url = item.value(QStringLiteral("target_uri")).toString();
    r.urlList = _list;
    r.keyId = item.value(QStringLiteral("key")).toString();
    r.isHighlightPlayback = isLongPress;
    r.isResumePlay = isResumePlay;
    _p.onSelectContent(r);
}

}  // namespace korvane::home
