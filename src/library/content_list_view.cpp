/*
 * Shows the recordings as a screen: filter chips, a list, view and sort labels and a menu button,
 * with a selection bar in the desktop layout and a side box in the TV one. A change in a watched
 * provider queues one _rebuild, which reads the providers afresh and pushes their values into the
 * widgets; the widgets' actions write to the providers and so come round again. _build must run
 * before the first _rebuild, which fills the widgets it makes. Protecting and deleting run as
 * futures, and _busy holds off a second press until the first has ended.
 */
#include "library/content_list_view.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "connection/connection_providers.h"
#include "library/card_paint.h"
#include "library/content_list_app_bar.h"
#include "library/content_list_menu_button.h"
#include "library/content_list_rows.h"
#include "library/content_list_selection.h"
#include "library/filter_controls.h"
#include "library/selection_control_bar.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/remaining_capacity.h"
#include "store/db/map_value.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/recordings/library_state.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::library {

using ui::argb;

// The smallest integer key among the items, whatever their order: keys 12, 7 and 30 give 7. Items
// without an integer key are passed over, and none is returned when no item has one.
std::optional<qint64> _groupKey(const QList<QVariantMap>& items) {
    std::optional<qint64> smallest;
    for (const QVariantMap& m : items) {
        const QVariant v = m.value(QStringLiteral("key"));
        if (!store::map_value::isInteger(v)) continue;
        const qint64 k = v.toLongLong();
        if (!smallest || k < *smallest) smallest = k;
    }
    return smallest;
}

// Only hands on to the dialogs; the busy flag and the filter's return are added by the member
// protectMultipleContents.
Future<bool> _protectMultipleContents(QWidget* context, ProviderScope& scope,
                                      const QList<QVariantMap>& contents, bool protect) {
    return reservations::protectMultipleContentsWithDialogs(context, scope, contents, protect);
}

namespace {

const QColor kGrey = argb(0xFFA2A4AA);
const QColor kEmptyGrey = argb(0xFF7A7882);

// The label is made without a parent, so the caller has to give it one through a layout or
// setParent. The colour goes into the palette, which leaves the font free to be set again when the
// TV layout is scaled.
QLabel* label(const QString& text, double px, int weight, const QColor& color) {
    auto* l = new QLabel(text);
    l->setFont(card::font(l->font(), px, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The picture between the view and sort labels.
class SeparatorMark final : public QWidget {
  public:
    SeparatorMark() { setFixedSize(10, 12); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        card::drawIcon(p, QStringLiteral("assets/images/content_list_filter_separator.svg"),
                       QRectF(rect()));
    }
};

// The empty library: the recording mark in a ring over two lines of text.
class EmptyState final : public QWidget {
  public:
    EmptyState() { setObjectName(QStringLiteral("contentListEmpty")); }
    static QString text() {
        return QStringLiteral("まだ録画された番組はありません\n気になる番組を録画しましょう");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Every length below is multiplied by s, so ring, icon and text keep their proportions on
        // a TV.
        const double s = ui::isTv() ? ui::sizeRatio(this) * 1.5 : 1.0;
        const QFont f = card::font(font(), 16 * s, 600);
        const QFontMetricsF fm(f);
        // The 2 stands for the two lines of text(); a third line there would need a 3 here to stay
        // centred. At scale 1 with a font height of 20 the text takes 52, the whole 80 + 32 + 52 =
        // 164, and in a widget 600 high the ring starts at 218.
        const double textH = fm.height() * 1.3 * 2;
        const double total = 80 * s + 32 * s + textH;
        const double top = (height() - total) / 2;
        const QRectF circle(width() / 2.0 - 40 * s, top, 80 * s, 80 * s);
        p.setPen(QPen(kEmptyGrey, 1.33 * s));
        // The inset is about half the pen's width at scale 1, which keeps the stroke inside the
        // circle's square.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
        const int icon = int(std::lround(48 * s));
        p.drawPixmap(QPointF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0),
                     ui::tintedSvg(ui::assetFile(QStringLiteral("assets/icons/menu_REC.svg")),
                                   QSize(icon, icon), kEmptyGrey, devicePixelRatioF()));
        p.setFont(f);
        p.setPen(kEmptyGrey);
        const QStringList lines = text().split(u'\n');
        double y = circle.bottom() + 32 * s;
        for (const QString& line : lines) {
            p.drawText(QRectF(0, y, width(), fm.height() * 1.3), Qt::AlignCenter, line);
            y += fm.height() * 1.3;
        }
    }
};

// Takes every press on the body while the view menu is open.
class TapLayer final : public QWidget {
  public:
    explicit TapLayer(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("contentListTapLayer"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Accepting keeps the press from being passed on to the parent widget.
        e->accept();
        if (_onTap) _onTap();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

  private:
    std::function<void()> _onTap;
};

// The body: its pages fill it, the tap layer lies over them.
class Body final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Every child widget gets the full rectangle, hidden ones too, so the contents, the empty
        // state and the tap layer already fit when they are shown. A widget that should keep a
        // geometry of its own cannot be a direct child.
        for (QObject* c : children())
            if (auto* w = qobject_cast<QWidget*>(c)) w->setGeometry(rect());
    }
};

}  // namespace

ContentListView::ContentListView(ProviderScope& scope, QString tunerUrl, PlayCallback onLinkPressed,
                                 QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _tunerUrl(std::move(tunerUrl)),
      _onLinkPressed(std::move(onLinkPressed)) {
    setObjectName(QStringLiteral("ContentListView"));
    // Made before _build and _rebuild, because _refreshSelection assigns through this pointer.
    _figures = std::make_unique<SelectionFigures>();
    _build();
    // All the providers below share one handler; which of them changed does not matter, since
    // _rebuild reads everything again.
    auto rebuild = [this] { _scheduleRebuild(); };
    connect(&scope.read(store::groupedContentListByTitleProvider), &NotifierBase::changed, this,
            rebuild);
    connect(&scope.read(store::contentFilterConditionProvider), &NotifierBase::changed, this,
            rebuild);
    connect(&scope.read(contentListProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(store::contentListCountsProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(connectingTunerStateProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(store::selectionModeProvider), &NotifierBase::changed, this, rebuild);
    connect(&scope.read(store::selectedContentIdsProvider), &NotifierBase::changed, this, rebuild);
    _rebuild();

    // A lost connection closes the screen with everything above the first route.
    QPointer<ContentListView> self(this);
    _connection =
        scope.read(krConnectionStateProvider).listen(this, [self](const KrConnectionState& s) {
            // _alive covers the time when the destructor has begun but the QPointer is not yet
            // cleared.
            if (!self || !self->_alive) return;
            if (s == KrConnectionState::standby || s == KrConnectionState::searching ||
                s == KrConnectionState::tryOutSide) {
                if (Navigator* nav = Navigator::of(self)) nav->popToFirst();
            }
        });
    // Opening: the tuner's one-touch recording, the error-only view and selection mode off.
    // The view, sort and filter stay, and so do the ids selected before.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->_scope.isDisposed()) return;
        ProviderScope& sc = self->_scope;
        auto reader = std::make_shared<ProviderStateReader>(sc, [self] { return !self.isNull(); });
        // The reply is stored through the scope and not the view, so one that arrives after the
        // screen has closed still sets the recording item.
        QPointer<ProviderScope> scopeGuard(&sc);
        (void)callXSRBGetOtrInfo(self->_tunerUrl, reader)
            .then([scopeGuard](const dovur::v1::XSRBGetOtrInfo& reply) {
                if (!scopeGuard || scopeGuard->isDisposed()) return;
                // A reply with another result code or without an item leaves the provider's value
                // as it was.
                if (reply.resultcode() == 0 && reply.has_item())
                    scopeGuard->read(store::recordingItemProvider).set(reply.item());
            });
        sc.read(store::contentFilterConditionProvider).update([](const auto& c) {
            // The empty first argument keeps the filter; the second switches the error-only view
            // off.
            return c.copyWith({}, false);
        });
        sc.read(store::selectionModeProvider).set(false);
    });
}

ContentListView::~ContentListView() {
    // Set before disconnecting, so the connection listener does nothing from here on.
    _alive = false;
    disconnect(_connection);
}

// Makes the widgets once, for one of two layouts. The members of the other layout stay unset, and
// later code tells the layouts apart by them: _appBar, _contents, _bar and _tapLayer exist only on
// the desktop, the _tv widgets only on a TV.
void ContentListView::_build() {
    const bool tv = ui::isTv();
    _list = new ContentListRows(_scope, _onLinkPressed);
    _chips = new FilterControls(_scope);
    _viewLabel = label(QString(), tv ? 20 : 12, 500, kGrey);
    _viewLabel->setObjectName(QStringLiteral("viewLabel"));
    _sortLabel = label(QString(), tv ? 20 : 12, 500, kGrey);
    _sortLabel->setObjectName(QStringLiteral("sortLabel"));
    _empty = new EmptyState;
    if (!tv) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        ContentListAppBar::Params params;
        params.onMenuOpened = [this] { _menuOpened(); };
        params.onMenuClosed = [this] { _menuClosed(); };
        _appBar = _contentListAppBar(_scope, std::move(params), this);
        // The button belongs to the app bar; it is kept here so that menuMayClose works the same
        // way in both layouts.
        _menuButton = _appBar->menuButton();
        col->addWidget(_appBar);
        _body = new Body(this);
        col->addWidget(_body, 1);
        // Chips, summary, list and selection bar share this one parent, so hiding it hides them
        // together when there are no recordings.
        _contents = new QWidget(_body);
        auto* page = new QVBoxLayout(_contents);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
        page->addWidget(_chips);
        _summary = new QWidget;
        _summary->setObjectName(QStringLiteral("summaryLine"));
        auto* row = new QHBoxLayout(_summary);
        row->setContentsMargins(16, 4, 16, 0);
        row->setSpacing(4);
        row->addStretch();
        row->addWidget(_viewLabel);
        row->addWidget(new SeparatorMark);
        row->addWidget(_sortLabel);
        page->addWidget(_summary);
        page->addSpacing(8);
        _list->setParent(_contents);
        page->addWidget(_list, 1);
        _bar = new SelectionControlBar;
        page->addWidget(_bar);
        _bar->hide();
        _empty->setParent(_body);
        // A press beside the open menu ends in menuMayClose, which also takes the layer away
        // again.
        _tapLayer = new TapLayer([this] { menuMayClose(); });
        _tapLayer->setParent(_body);
        _tapLayer->hide();
        return;
    }
    // TV: placed by the screen's width in resizeEvent.
    _tvTitle = label(QStringLiteral("録画リスト"), 26, 600, kGrey);
    _tvTitle->setParent(this);
    _tvTitle->setObjectName(QStringLiteral("contentListTitle"));
    _tvTitle->setAlignment(Qt::AlignCenter);
    _chips->setParent(this);
    _list->setParent(this);
    _empty->setParent(this);
    // Holds the menu button and the capacity indicator; _placeTv positions both relative to this
    // box.
    _tvBox = new QWidget(this);
    _tvBox->setObjectName(QStringLiteral("contentListSideBox"));
    ContentListMenuButton::Params mp = contentListMenuParams(_scope, true);
    mp.onMenuOpened = [this] { _menuOpened(); };
    mp.onMenuClosed = [this] { _menuClosed(); };
    _menuButton = new ContentListMenuButton(std::move(mp), _tvBox);
    _tvIndicator = new reservations::RemainingCapacitiesIndicator(_scope, _tvBox);
    _viewLabel->setParent(this);
    _sortLabel->setParent(this);
    _viewLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    _sortLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

// Gathers changes into one rebuild: choosing select all clears the ids and then sets them, yet
// both changes are answered by a single _rebuild on the next turn of the event loop.
void ContentListView::_scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QPointer<ContentListView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before the rebuild, so a change made while it runs queues another one
            // instead of being lost.
            self->_rebuildQueued = false;
            self->_rebuild();
        },
        Qt::QueuedConnection);
}

void ContentListView::_rebuild() {
    // A queued call can arrive after the scope was disposed, when the providers may no longer be
    // read.
    if (_scope.isDisposed()) return;
    ++_rebuilds;
    const auto& contents = _scope.read(contentListProvider).value();
    const auto& cond = _scope.read(store::contentFilterConditionProvider).value();
    const auto& grouped = _scope.read(store::groupedContentListByTitleProvider).value();
    if (cond.viewMode == store::ContentViewMode::series) {
        _list->rows()->setSeries(grouped.groups);
    } else {
        // The title view takes its rows from the single group "ALL"; when that is missing, an
        // empty list clears the rows.
        const auto* all = grouped.find(QStringLiteral("ALL"));
        _list->rows()->setContents(all ? *all : QList<QVariantMap>{});
    }
    // The store keeps the error count up with each change of the list.
    const int errors = _scope.read(store::contentListCountsProvider).value().errors;
    _errorCount = errors;
    // Judged by the whole content list, not by the grouped rows. When the list has recordings but
    // the grouping yields no rows, the chips stay visible and the filter can still be changed.
    const bool has = !contents.isEmpty();
    _viewLabel->setText(viewLabel());
    _sortLabel->setText(sortLabel());
    const bool enabled = menuEnabled();
    if (_appBar) {
        _appBar->setErrorCount(errors);
        _appBar->setMenuEnabled(enabled);
    } else {
        // On a TV there is no app bar, so the button gets its values directly, the filter
        // condition included.
        _menuButton->setErrorCount(errors);
        _menuButton->setMenuEnabled(enabled);
        _menuButton->setCondition(cond);
    }
    // Without recordings only the empty state shows: no chips, no summary.
    if (_contents) _contents->setVisible(has);
    if (!_appBar) {
        _chips->setVisible(has);
        _list->setVisible(has);
        _viewLabel->setVisible(has);
        _sortLabel->setVisible(has);
    }
    _empty->setVisible(!has);
    _refreshSelection();
}

// Fills the selection bar, which only the desktop layout has. Outside selection mode it just hides
// the bar and leaves _figures as they were, as nothing can be pressed then.
void ContentListView::_refreshSelection() {
    if (!_bar) return;
    const auto& cond = _scope.read(store::contentFilterConditionProvider).value();
    const auto& grouped = _scope.read(store::groupedContentListByTitleProvider).value();
    const bool series = cond.viewMode == store::ContentViewMode::series;
    const bool selecting = _scope.read(store::selectionModeProvider).value();
    _bar->setVisible(selecting);
    if (!selecting) return;
    SelectionScope shown;
    if (series) {
        shown = SelectionScope::ofSeries(grouped.groups);
    } else {
        const auto* all = grouped.find(QStringLiteral("ALL"));
        shown = SelectionScope::ofContents(all ? *all : QList<QVariantMap>{});
    }
    *_figures =
        library::selectionFigures(shown, _scope.read(store::selectedContentIdsProvider).value());
    QPointer<ContentListView> self(this);
    SelectionControlBar::Params p;
    p.isAllSelected = _figures->allSelected;
    // The callback keeps its own copy of what was shown when the bar was filled; the next rebuild
    // replaces both.
    p.onSelectAllChanged = [self, shown](bool v) {
        if (!self) return;
        // Clearing first also drops ids of items not shown now, so ticking the box ends with just
        // the shown items selected and unticking it with none.
        self->_scope.read(store::selectedContentIdsProvider).clear();
        if (v) selectAllContents(self->_scope, shown);
    };
    p.countText = _figures->countText;
    p.sizeText = _figures->sizeText;
    // Without a selection, or while an action is running, both callbacks stay empty.
    if (_figures->anySelected && !_busy) {
        p.onProtect = [self] {
            if (self) self->_protectPressed();
        };
        p.onDelete = [self] {
            if (self) self->_deletePressed();
        };
    }
    p.protectLabel =
        _figures->protectMode ? QStringLiteral("保護する") : QStringLiteral("保護解除する");
    _bar->setParams(std::move(p));
}

void ContentListView::_protectPressed() {
    // Works on a copy, because a rebuild during the dialogs overwrites *_figures.
    const SelectionFigures f = *_figures;
    // A selected series can be without recordings, which makes anySelected true while there is
    // nothing to act on.
    if (f.contents.isEmpty() || _busy) return;
    ProviderScope* scope = &_scope;
    (void)protectMultipleContents(f.contents, f.protectMode).then([scope](bool ok) {
        // When the result is false, the selection and selection mode stay, so the same recordings
        // can be tried again.
        if (!ok || scope->isDisposed()) return;
        scope->read(store::selectedContentIdsProvider).clear();
        scope->read(store::selectionModeProvider).set(false);
    });
}

// Follows the same course as _protectPressed: nothing starts without recordings or while busy, and
// the selection ends only after success.
void ContentListView::_deletePressed() {
    const SelectionFigures f = *_figures;
    if (f.contents.isEmpty() || _busy) return;
    ProviderScope* scope = &_scope;
    (void)_deleteMultipleContents(f.contents).then([scope](bool ok) {
        if (!ok || scope->isDisposed()) return;
        scope->read(store::selectedContentIdsProvider).clear();
        scope->read(store::selectionModeProvider).set(false);
    });
}

Future<bool> ContentListView::protectMultipleContents(const QList<QVariantMap>& contents,
                                                      bool protect) {
    // Raised before the rebuild is queued, so that rebuild finds it set and takes the bar's
    // callbacks away.
    _busy = true;
    _scheduleRebuild();
    QPointer<ContentListView> self(this);
    ProviderScope* scope = &_scope;
    return _protectMultipleContents(this, _scope, contents, protect).then([self, scope](bool ok) {
        // The flag is reset on failure too, or the bar would stay without its actions. What
        // follows needs only the scope and is done even when the view has gone.
        if (self) {
            self->_busy = false;
            self->_scheduleRebuild();
        }
        if (!ok || scope->isDisposed()) return ok;
        // Under "保護" with nothing protected left, the filter returns to "すべて".
        auto& condition = scope->read(store::contentFilterConditionProvider);
        // Any other filter is left alone, since this change cannot leave it showing nothing but
        // protected recordings.
        if (condition.value().filter != store::ContentFilter::protected_) return ok;
        const auto& all = scope->read(contentListProvider).value();
        const bool anyProtected = std::any_of(all.begin(), all.end(), [](const QVariantMap& m) {
            const auto* o = store::contentOrigin(m);
            return o && o->krprotection();
        });
        if (!anyProtected)
            condition.update([](const auto& c) { return c.copyWith(store::ContentFilter::all); });
        return ok;
    });
}

Future<bool> ContentListView::_deleteMultipleContents(const QList<QVariantMap>& contents) {
    _busy = true;
    _scheduleRebuild();
    QPointer<ContentListView> self(this);
    ProviderScope* scope = &_scope;
    return reservations::deleteMultipleContentsWithDialogs(this, _scope, contents)
        .then([self, scope](bool ok) {
            if (self) {
                self->_busy = false;
                self->_scheduleRebuild();
            }
            if (!ok || scope->isDisposed()) return ok;
            // The view emptied by the delete: the filter returns to "すべて".
            auto& condition = scope->read(store::contentFilterConditionProvider);
            const auto& grouped = scope->read(store::groupedContentListByTitleProvider).value();
            const bool series = condition.value().viewMode == store::ContentViewMode::series;
            const auto* all = grouped.find(QStringLiteral("ALL"));
            // Emptiness is judged for the view in use: no groups in the series view, a missing or
            // empty "ALL" group in the title view. If recordings remain, the filter stays.
            const bool empty = series ? grouped.groups.empty() : (!all || all->isEmpty());
            if (empty)
                condition.update(
                    [](const auto& c) { return c.copyWith(store::ContentFilter::all); });
            return ok;
        });
}

// isHidden tells whether the widget itself was hidden, so the answer is right even before the
// window is shown, when isVisible would still be false.
bool ContentListView::showsEmptyState() const { return _empty && !_empty->isHidden(); }

QString ContentListView::viewLabel() const {
    const auto& c = _scope.read(store::contentFilterConditionProvider).value();
    // The error-only view takes precedence over the view mode, so its label shows for series and
    // titles alike.
    if (c.showErrorOnly) return QStringLiteral("録画エラー");
    return c.viewMode == store::ContentViewMode::series ? QStringLiteral("シリーズ別")
                                                        : QStringLiteral("タイトル別");
}

QString ContentListView::sortLabel() const {
    return store::label(_scope.read(store::contentFilterConditionProvider).value().sortMode);
}

bool ContentListView::menuEnabled() const {
    // Off without recordings and during the initial connection. Changes of both providers queue a
    // rebuild, which hands the new answer to the button.
    return !_scope.read(contentListProvider).value().isEmpty() &&
           _scope.read(connectingTunerStateProvider).value() !=
               ConnectingTunerState::initialConnection;
}

// _menuClosed is called even when the button reports no open menu, so the flag and the tap layer
// are reset in any case. A second call after the button's own callback changes nothing.
void ContentListView::menuMayClose() {
    if (_menuButton && _menuButton->isMenuOpen()) _menuButton->close();
    _menuClosed();
}

void ContentListView::_menuOpened() {
    _isMenuOpen = true;
    if (_tapLayer) {
        _tapLayer->show();
        // Showing does not change the stacking order; raising puts the layer above the body's
        // other children.
        _tapLayer->raise();
    }
}

void ContentListView::_menuClosed() {
    _isMenuOpen = false;
    if (_tapLayer) _tapLayer->hide();
}

void ContentListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Needs ui::isTv to answer as it did in _build, since _placeTv uses widgets made only in the
    // TV branch. The desktop is arranged by its layouts.
    if (ui::isTv()) _placeTv();
}

// Places the TV widgets from design lengths times r. At r = 1 the list runs from x 342 to 1420,
// the side box from 1460 to 1618, and the two labels from 1420 to 1618, so their right-aligned
// text ends at the box's edge.
void ContentListView::_placeTv() {
    const double r = ui::sizeRatio(double(width()));
    auto px = [r](double v) { return int(std::lround(v * r)); };
    _tvTitle->setFont(card::font(_tvTitle->font(), 26 * r, 600));
    _tvTitle->setGeometry(0, px(47), px(289), px(96));
    // The outer limits keep the widths from going negative in a narrow widget: at r = 1 and a
    // width of 1200 the list gets 858 instead of 1078, and below 342 it gets 0.
    _chips->setGeometry(px(289 + 38), px(47), std::min(px(1110), std::max(0, width() - px(327))),
                        px(96));
    const int listTop = px(47 + 96 + 24);
    _list->setGeometry(px(342), listTop, std::min(px(1078), std::max(0, width() - px(342))),
                       std::max(0, height() - listTop));
    _empty->setGeometry(rect());
    const int boxX = px(342 + 1078 + 40);
    const int boxW = px(158);
    const QSize ind = _tvIndicator->sizeHint();
    _menuButton->setSide(px(90));
    // Read back after setSide, so the box and the indicator follow the width the button really
    // has.
    const int menuSide = _menuButton->width();
    // The box grows with its content but is never lower than it is wide: at r = 1, a button of 90
    // and an indicator of 40 need 24 + 90 + 16 + 40 + 24 = 194, so 194 is used and not 158.
    const int boxH = std::max(px(158), px(24) + menuSide + px(16) + ind.height() + px(24));
    _tvBox->setGeometry(boxX, listTop, boxW, boxH);
    _menuButton->move((boxW - menuSide) / 2, px(24));
    _tvIndicator->setGeometry((boxW - ind.width()) / 2, px(24) + menuSide + px(16), ind.width(),
                              ind.height());
    // Set again on each resize because the corner radius scales too. The selector names the box,
    // which keeps the black background off the widgets inside it.
    _tvBox->setStyleSheet(QStringLiteral("#contentListSideBox { background: #000000; "
                                         "border-radius: %1px; }")
                              .arg(px(24)));
    _tvBox->setAttribute(Qt::WA_StyledBackground, true);
    for (QLabel* l : {_viewLabel, _sortLabel}) l->setFont(card::font(l->font(), 20 * r, 500));
    const int lh = px(30);
    // Both labels are measured from the bottom edge: the sort label ends 48 scaled pixels above
    // it, and the view label sits one line height higher.
    _viewLabel->setGeometry(boxX - px(40), height() - px(48) - 2 * lh, boxW + px(40), lh);
    _sortLabel->setGeometry(boxX - px(40), height() - px(48) - lh, boxW + px(40), lh);
}

void ContentListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient is made for the current height, so it spans the whole widget after a resize.
    const QLinearGradient g = ui::isTv() ? MyAppTheme::cmnGradientBgFillAtv(height())
                                         : MyAppTheme::cmnGradientBgFillGradation(height());
    p.fillRect(rect(), g);
}

}  // namespace korvane::library
