/*
 * Builds the television form of the search screen and steers a remote control's keys through it.
 * _build() makes the widgets for the current size ratio, refresh() brings the model's state into
 * them, and the buttons, chips and text entry write the user's choices back to the model. Focus
 * runs through FocusNode objects made once in the constructor, or held by the model for the result
 * rows, and attached to whatever widget currently plays the part, so they outlast a rebuild.
 * eventFilter() gets the keys ahead of the widgets and moves the focus between search box,
 * categories, rows and filters. A build leaves lists and button texts empty, so refresh() has to
 * follow it.
 */
#include "search/search_tv_layout.h"

#include "search/result_focus_nodes.h"

#include "app/themes.h"
#include "connection/tv_text_input_helper.h"
#include "core/logger.h"
#include "host/device_methods.h"
#include "search/broadcast_selector.h"
#include "search/channel_row_tile.h"
#include "search/content_row_tile.h"
#include "search/epg_row_tile.h"
#include "search/search_filter_chip.h"
#include "search/search_picker_chip.h"
#include "search/search_result_list.h"
#include "search/search_screen.h"
#include "search/suggestion_card.h"
#include "search/vertical_choice_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::search {

namespace {

const QString kCategory = QStringLiteral("SearchScreen");
constexpr int kRowBlock = 32;

bool isOk(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

// The chosen rule matches the dynamic property that refresh() sets on the buttons. The focus rule
// weighs the same as the chosen one, so it must stay last: a button that is both chosen and
// focused then shows the focus colours. Sizes are rounded to whole pixels; at r = 0.5 the radius
// 13.5 becomes 14, the font 11 and the padding 12.
QString buttonStyle(double r) {
    return QStringLiteral(
               "QPushButton { background: #000000; color: #9E9AA7; border: none;"
               " border-radius: %1px; font-size: %2px; font-weight: 600; padding: 0 %3px; }"
               "QPushButton[chosen=\"true\"] { background: #3B2E5A; color: #D0BCFF; }"
               "QPushButton:focus { background: #E6E0E9; color: #141218;"
               " border: 2px solid #FFFFFF; }")
        .arg(qRound(27 * r))
        .arg(qRound(22 * r))
        .arg(qRound(24 * r));
}

}  // namespace

SearchTvLayout::SearchTvLayout(ProviderScope& scope, SearchScreenModel& model,
                               std::shared_ptr<const SearchRowContext> rows, bool isConnected,
                               QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _model(model),
      _searchFieldNode(new FocusNode(QStringLiteral("searchField"), this)),
      _epgButtonNode(new FocusNode(QStringLiteral("epgButton"), this)),
      _contentButtonNode(new FocusNode(QStringLiteral("contentButton"), this)),
      _dummyNode(new FocusNode(QStringLiteral("dummy"), this)),
      _selectorCatcherNode(new FocusNode(QStringLiteral("selector dummy"), this)),
      _screenScopeNode(new FocusNode(QStringLiteral("search screen"), this)),
      _rowsCtx(std::move(rows)),
      _connected(isConnected) {
    setObjectName(QStringLiteral("searchTvLayout"));
    _dummyNode->setSkipTraversal(true);
    _screenScopeNode->setScope(true);
    // This node belongs to the layout widget itself, which a rebuild leaves in place, so it is
    // attached once here and not in _build().
    _screenScopeNode->attach(this);
    // First index: 0 for the guide's column, 1 for the recordings'. Second index: 0 to 3 are the
    // chips from top to bottom, 4 is the catcher under them; "contentFilter2" is thus the
    // recordings' channel chip. The nodes have to exist before _build(), which attaches them, and
    // the key handling counts on the same numbering.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            _filterNodes[std::size_t(c)][std::size_t(i)] = new FocusNode(
                QStringLiteral("%1%2").arg(c == 1 ? "contentFilter" : "epgFilter").arg(i), this);
    _build();
}

SearchTvLayout::~SearchTvLayout() = default;

double SearchTvLayout::_r() const { return ui::sizeRatio(this); }

// No hits leave the label bare, so 0 gives no brackets, 7 gives "(7)", 99 gives "(99)" and
// anything from 100 up gives "(99+)", which keeps the button's width in bounds.
QString SearchTvLayout::categoryText(const QString& label, std::size_t n) {
    if (n == 0) return label;
    return label + (n >= 100 ? QStringLiteral("(99+)") : QStringLiteral("(%1)").arg(n));
}

void SearchTvLayout::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The sizes follow the window's width: a new width builds the layout again (once).
    if (std::abs(_r() - _builtRatio) < 0.005 || _rebuildQueued) return;
    // The rebuild deletes the child widgets, so it waits for the event loop instead of running
    // inside the resize event. The flag lets a burst of resizes queue a single rebuild.
    _rebuildQueued = true;
    QPointer<SearchTvLayout> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_rebuildQueued = false;
        // The window may have returned to its old width before the timer ran; then the widgets
        // still fit and are kept, along with the focus and the scroll position.
        if (std::abs(self->_r() - self->_builtRatio) < 0.005) return;
        self->_build();
        self->refresh();
    });
}

// Makes the widgets anew; the constructor calls it, and resizeEvent() when the ratio has changed.
// Every size below is a design value times the ratio, so a later change of width needs a new build
// and not just a new layout pass.
void SearchTvLayout::_build() {
    // Whatever an earlier build made goes first.
    delete layout();
    // The layout went first because a widget can hold one layout at a time, and the new column
    // could not be installed beside the old one. Direct children are enough, as each takes its own
    // children along. The focus nodes are not widgets and stay.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    _noTuner = nullptr;
    _searchBox = nullptr;
    _field = nullptr;
    // A null _body is how refresh() knows there is nothing to fill, and a null _filters stops
    // _rebuildFilterColumns(); both stay null when the build ends early without a tuner.
    _body = nullptr;
    _epgButton = _contentButton = nullptr;
    _selector = _resultRow = _suggestion = nullptr;
    _suggestionBuilt = false;
    _results = nullptr;
    _guide = _recorded = nullptr;
    _filters = nullptr;
    // What refresh() remembers as already shown is forgotten here. If it were kept, the
    // comparisons there could find nothing new and leave the freshly made lists and filter columns
    // empty.
    _filterSignature.clear();
    _shownGuide = _shownContents = nullptr;
    _shownContentChannel.clear();
    _shownGuideKey = 0;
    // The focus may have gone with the old search box, so the screen's node is brought in line
    // before the new widgets come.
    _syncScreenScope();
    const double r = _r();
    _builtRatio = r;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(40 * r), qRound(10 * r), qRound(40 * r), 0);
    column->setSpacing(0);
    if (!_connected) {
        _noTuner =
            new QLabel(QStringLiteral("チューナー未設定の場合、検索機能は利用できません"), this);
        _noTuner->setObjectName(QStringLiteral("noTunerText"));
        _noTuner->setAlignment(Qt::AlignCenter);
        _noTuner->setStyleSheet(
            QStringLiteral("color: #FFFFFF; font-size: %1px;").arg(qRound(28 * r)));
        column->addWidget(_noTuner, 1);
        // Without a connection the message is the whole screen: no search box, lists or filters
        // are made, and refresh() returns at once.
        return;
    }
    // The search box: the field takes no focus, its wrapper does (OK opens the text entry).
    _searchBox = new QWidget(this);
    _searchBox->setObjectName(QStringLiteral("tvSearchBox"));
    _searchBox->setFocusPolicy(Qt::StrongFocus);
    _searchBox->setFixedHeight(qRound(164 * r));
    _searchBox->setStyleSheet(QStringLiteral(
        "QWidget#tvSearchBox:focus { background: rgba(128,128,128,0.35); border-radius: 12px; }"));
    _searchBox->setAttribute(Qt::WA_StyledBackground);
    auto* box = new QHBoxLayout(_searchBox);
    box->setContentsMargins(qRound(24 * r), qRound(40 * r), qRound(24 * r), qRound(40 * r));
    _field = new QLineEdit(_searchBox);
    _field->setObjectName(QStringLiteral("tvSearchField"));
    _field->setFocusPolicy(Qt::NoFocus);
    _field->setPlaceholderText(QStringLiteral("何をお探しですか？"));
    _field->setText(_model.keyword());
    _field->setStyleSheet(QStringLiteral("QLineEdit { color: #FFFFFF; font-size: %1px;"
                                         " background: #2B2930; border-radius: %2px;"
                                         " padding: 0 %3px; }")
                              .arg(qRound(28 * r))
                              .arg(qRound(16 * r))
                              .arg(qRound(20 * r)));
    _field->setMinimumHeight(qRound(72 * r));
    box->addWidget(_field);
    // Through this filter eventFilter() gets the box's OK and Down keys, and the focus changes
    // that _syncScreenScope() has to follow.
    _searchBox->installEventFilter(this);
    _searchFieldNode->attach(_searchBox);
    column->addWidget(_searchBox);
    auto* strip = new QWidget(this);  // takes no focus, skipped by traversal
    strip->setFixedHeight(1);
    strip->setFocusPolicy(Qt::NoFocus);
    _dummyNode->attach(strip);
    column->addWidget(strip);

    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(qRound(16 * r));
    // The empty-result view takes the place of the categories and the results.
    _suggestion = new QWidget(_body);
    _suggestion->setObjectName(QStringLiteral("tvSearchSuggestion"));
    _suggestion->hide();
    new QVBoxLayout(_suggestion);
    body->addWidget(_suggestion, 1);
    // The category row and its catcher, which keeps Right on "録画番組".
    auto* selector = new QWidget(_body);
    _selector = selector;
    auto* sl = new QHBoxLayout(selector);
    sl->setContentsMargins(qRound(150 * r), 0, 0, 0);
    sl->setSpacing(qRound(16 * r));
    _epgButton = new QPushButton(selector);
    _epgButton->setObjectName(QStringLiteral("epgButtonNode"));
    _contentButton = new QPushButton(selector);
    _contentButton->setObjectName(QStringLiteral("contentButtonNode"));
    for (QPushButton* b : {_epgButton, _contentButton}) {
        b->setFocusPolicy(Qt::StrongFocus);
        b->setFixedHeight(qRound(54 * r));
        b->setStyleSheet(buttonStyle(r));
        // The filter takes the arrow keys of these buttons and lets other keys through, so a press
        // of OK is left to the button's own handling and ends in the clicked signal below.
        b->installEventFilter(this);
        sl->addWidget(b);
    }
    connect(_epgButton, &QPushButton::clicked, this, [this] { _choose(ResultCategory::epg); });
    connect(_contentButton, &QPushButton::clicked, this,
            [this] { _choose(ResultCategory::content); });
    _epgButtonNode->attach(_epgButton);
    _contentButtonNode->attach(_contentButton);
    auto* catcher = new QWidget(selector);
    catcher->setObjectName(QStringLiteral("selector dummy"));
    catcher->setFocusPolicy(Qt::StrongFocus);
    catcher->installEventFilter(this);
    _selectorCatcherNode->attach(catcher);
    sl->addWidget(catcher, 1);
    body->addWidget(selector);

    _resultRow = new QWidget(_body);
    auto* row = new QHBoxLayout(_resultRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order of adding fixes the page numbers: 0 is the empty page, 1 the guide list and 2 the
    // recordings. refresh() picks the page by these numbers, so a page added in between would
    // shift them.
    _results = new QStackedWidget(_resultRow);
    _results->setFixedWidth(qRound(1078 * r));
    _results->addWidget(new QWidget(_results));  // nothing chosen yet
    const int rowH = qRound(150 * r);
    _guide = new SearchResultList(rowH, _results);
    _guide->setObjectName(QStringLiteral("tvGuideList"));
    _recorded = new SearchResultList(rowH, _results);
    _recorded->setObjectName(QStringLiteral("tvRecordedList"));
    for (SearchResultList* list : {_guide, _recorded}) {
        // A remote scrolls by moving the focus: no scroll bar.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _results->addWidget(list);
    }
    _results->installEventFilter(this);
    row->addWidget(_results);
    _filters = new QStackedWidget(_resultRow);
    _filters->setFixedWidth(qRound(454 * r));
    row->addWidget(_filters);
    row->addStretch(1);
    body->addWidget(_resultRow, 1);
    column->addWidget(_body, 1);
    // The stack for the columns must exist and sit inside the window by now, since the chips
    // become its descendants and read the size ratio from there.
    _rebuildFilterColumns();
    // Put off until the event loop runs, when the layout has had the chance to be placed in its
    // window. _searchBox is read at that moment, so if another build came first, its box gets the
    // focus. A rebuild therefore ends with the focus on the search box too.
    QTimer::singleShot(0, this, [this] {
        if (_searchBox) _searchBox->setFocus(Qt::OtherFocusReason);
    });
}

// Takes 0 to 4 and gives null for any other index. filterNode() builds on it and gives null as
// well while the node has no widget, for example when no tuner is set.
FocusNode* SearchTvLayout::filterFocusNode(bool recorded, int i) const {
    if (i < 0 || i > 4) return nullptr;
    return _filterNodes[recorded ? 1 : 0][std::size_t(i)];
}

QWidget* SearchTvLayout::filterNode(bool recorded, int i) const {
    FocusNode* node = filterFocusNode(recorded, i);
    return node ? node->widget() : nullptr;
}

// Makes one category's column: the chips for wave, date, channel and genre, and a catcher below
// them. It also attaches the column's five focus nodes, which drops their hold on the previous
// column's widgets, so the caller has to note the focused node before calling.
QWidget* SearchTvLayout::_buildFilterColumn(bool recorded) {
    const double r = _r();
    // The chips' rounded panel, 340 r wide, centred in the column.
    // Made inside the window, so that the chips read the window's size ratio.
    auto* column = new QWidget(_filters);
    auto* centred = new QVBoxLayout(column);
    // 57 r on either side of the 454 r wide column leave 454 - 114 = 340 r for the panel.
    centred->setContentsMargins(qRound(57 * r), 0, qRound(57 * r), 0);
    centred->setSpacing(0);
    auto* panel = new QWidget(column);
    panel->setObjectName(QStringLiteral("tvFilterPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#tvFilterPanel { background: #211F26;"
                                        " border-radius: %1px; }")
                             .arg(qRound(24 * r)));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(qRound(16 * r), qRound(16 * r), qRound(16 * r), qRound(16 * r));
    v->setSpacing(qRound(12 * r));
    centred->addWidget(panel);
    QPointer<SearchTvLayout> self(this);
    // Wraps a change of the model so that it runs in a later turn. A change can lead to refresh(),
    // which replaces the columns, and the chip that reported the choice is still in its callback
    // at this point. The layout is tested twice, as it may go away before the call or between the
    // call and the turn.
    auto later = [self](std::function<void(SearchScreenModel&)> f) {
        if (!self) return;
        self->_model.runNextTurn([self, f] {
            if (self) f(self->_model);
        });
    };
    const auto& m = _model;
    // The row context may carry its own clock; without one the system time in UTC is used. The
    // date chips of both columns take their present moment from here.
    const QDateTime now = _rowsCtx->now ? _rowsCtx->now() : QDateTime::currentDateTimeUtc();
    std::array<QWidget*, 4> chips{};
    if (!recorded) {
        // The guide's wave chip is told which of the three waves have hits. The recordings' chip
        // below gets the default selector and no such map.
        std::map<BroadcastType, bool> enables;
        for (BroadcastType t : {BroadcastType::tr, BroadcastType::bs, BroadcastType::cs})
            enables[t] = m.hasAnyResultEpgResult(t);
        chips[0] = broadcastWaveFilterChip(
            m.epgWave(),
            [later](BroadcastType t) {
                later([t](SearchScreenModel& model) {
                    // Another wave's channel filter would hide every row of the new wave.
                    if (t != model.epgWave()) model.setEpgChannelFilter(std::nullopt);
                    // Stores the wave and selects its first channel with hits.
                    model.waveChosen(t);
                    model.buildEpgViewCache();
                });
            },
            std::make_shared<BroadcastSelectorWithEnableMap>(enables, true), true, panel);
        chips[1] = dayTimeFilterChip(
            [later](const QDateTime& t) {
                later([t](SearchScreenModel& model) {
                    // An invalid time from the chip means that no time is chosen, and clears the
                    // filter.
                    model.setEpgDayTime(t.isValid() ? std::optional<QDateTime>(t) : std::nullopt);
                });
            },
            m.epgDayTime(), now, panel, true);
        // The chip offers the channels of the chosen wave. Any wave other than bs and cs falls to
        // the tr list here, while the recordings' column falls to the list of all channels, since
        // its wave may be none of the three.
        const QList<QVariantMap>& list = m.epgWave() == BroadcastType::bs   ? m.bsChannels()
                                         : m.epgWave() == BroadcastType::cs ? m.csChannels()
                                                                            : m.trChannels();
        // Stays empty when no channel is chosen or the chosen one is not in this wave's list. An
        // empty map stands for no channel in the other direction too: the callback below turns it
        // into a cleared filter.
        QVariantMap selected;
        if (const auto& k = m.epgChannelFilter()) {
            for (const QVariantMap& c : list)
                if (channelEntryOf(c).key == *k) selected = c;
        }
        chips[2] = channelFilterChip(
            list, selected,
            [later](const QVariantMap& c) {
                later([c](SearchScreenModel& model) {
                    model.setEpgChannelFilter(
                        c.isEmpty() ? std::nullopt
                                    : std::optional<ChannelKey>(channelEntryOf(c).key));
                });
            },
            panel);
        chips[3] = genreFilterChip(
            m.epgGenre(),
            [later](qint64 g) {
                later([g](SearchScreenModel& model) {
                    model.setEpgGenre(g);
                    model.buildEpgViewCache();
                });
            },
            true, panel);
    } else {
        chips[0] = broadcastWaveFilterChip(
            m.contentWave(),
            [later](BroadcastType t) {
                later([t](SearchScreenModel& model) { model.setContentWave(t); });
            },
            std::make_shared<BroadcastSelectorDefault>(), true, panel);
        chips[1] = yearMonthFilterChip(
            m.contentMinDate(), m.contentMaxDate(),
            [later](std::optional<QDate> month) {
                later([month](SearchScreenModel& model) { model.setContentYearMonth(month); });
            },
            m.contentYearMonth(), now, panel, true);
        const QList<QVariantMap>& list = m.contentWave() == BroadcastType::bs   ? m.bsChannels()
                                         : m.contentWave() == BroadcastType::cs ? m.csChannels()
                                         : m.contentWave() == BroadcastType::tr ? m.trChannels()
                                                                                : m.allChannels();
        QVariantMap selected;
        if (const auto& k = m.contentChannelFilter()) {
            for (const QVariantMap& c : list)
                if (channelEntryOf(c).key == *k) selected = c;
        }
        chips[2] = channelFilterChip(
            list, selected,
            [later](const QVariantMap& c) {
                Logger::trace(QStringLiteral("aTV select ") +
                                  c.value(QStringLiteral("channel_name")).toString(),
                              kCategory);
                later([c](SearchScreenModel& model) {
                    model.setContentChannelFilter(
                        c.isEmpty() ? std::nullopt
                                    : std::optional<ChannelKey>(channelEntryOf(c).key));
                });
            },
            panel);
        chips[3] = genreFilterChip(
            m.contentGenre(),
            [later](qint64 g) {
                later([g](SearchScreenModel& model) { model.setContentGenre(g); });
            },
            true, panel);
    }
    auto& nodes = _filterNodes[recorded ? 1 : 0];
    for (std::size_t i = 0; i < 4; ++i) {
        chips[i]->setObjectName(
            QStringLiteral("%1Filter%2").arg(recorded ? "content" : "epg").arg(i));
        // The chip's button takes the remote's focus (the chip hands it on).
        QWidget* face = chips[i]->focusProxy() ? chips[i]->focusProxy() : chips[i];
        face->setFocusPolicy(Qt::StrongFocus);
        // Keys go to the widget that holds the focus, so the filter and the node both need the
        // inner button and not the chip around it. eventFilter() compares the watched widget with
        // the node's widget, and the two must be the same object for the key to find its column
        // and index.
        face->installEventFilter(this);
        v->addWidget(chips[i]);
        nodes[i]->attach(face);
    }
    // The fifth node: whatever reaches the space under the chips goes to the genre chip.
    auto* catcher = new QWidget(column);
    catcher->setObjectName(QStringLiteral("%1Filter4").arg(recorded ? "content" : "epg"));
    catcher->setFocusPolicy(Qt::StrongFocus);
    catcher->installEventFilter(this);
    centred->addWidget(catcher, 1);
    nodes[4]->attach(catcher);
    return column;
}

// Compares a text made of the model's filter state with the one kept from the last build. If they
// are equal, only the page is switched; going from the guide to the recordings leaves the text
// alone and costs no new chips.
void SearchTvLayout::_rebuildFilterColumns() {
    if (_filters == nullptr) return;
    const auto& m = _model;
    QString sig;
    // The temporary QDebug writes into sig and is gone at the end of this statement, so the text
    // is complete when it is compared. Unset dates are written as invalid ones, which keeps them
    // apart from any real date.
    QDebug(&sig) << int(m.epgWave()) << m.epgGenre() << m.epgDayTime().value_or(QDateTime())
                 << int(m.contentWave()) << m.contentGenre()
                 << m.contentYearMonth().value_or(QDate()) << m.trChannels().size()
                 << m.bsChannels().size() << m.csChannels().size()
                 << m.epgChannelFilter().has_value() << m.contentChannelFilter().has_value()
                 << m.hasAnyResultEpgResult(BroadcastType::tr)
                 << m.hasAnyResultEpgResult(BroadcastType::bs)
                 << m.hasAnyResultEpgResult(BroadcastType::cs);
    const bool recorded = m.selectedCategory() == ResultCategory::content;
    if (sig == _filterSignature && _filters->count() == 2) {
        _filters->setCurrentIndex(recorded ? 1 : 0);
        return;
    }
    // Keep the focus on the same node across the rebuild.
    FocusNode* focused = nullptr;
    for (const auto& column : _filterNodes)
        for (FocusNode* node : column)
            if (node->hasFocus()) focused = node;
    _filterSignature = sig;
    while (_filters->count() > 0) {
        QWidget* w = _filters->widget(0);
        _filters->removeWidget(w);
        // removeWidget() only takes the page out of the stack and leaves its deletion to the
        // caller. Deletion is put off, as this can run while a widget of the old column is still
        // handling an event.
        w->deleteLater();
    }
    _filters->addWidget(_buildFilterColumn(false));
    _filters->addWidget(_buildFilterColumn(true));
    _filters->setCurrentIndex(recorded ? 1 : 0);
    // Asked for after the page is set, so that the new chip is on the page in front when it gets
    // the focus.
    if (focused != nullptr) focused->requestFocus();
}

// Brings the whole screen in line with the model and may be called at any time after a build.
// Rows, suggestions and filter columns are compared with what was last shown and are made again
// only when the comparison finds a difference, so that a call in passing does not throw away rows
// and focus.
void SearchTvLayout::refresh() {
    if (!_connected || _body == nullptr) return;
    const auto& m = _model;
    _epgButton->setText(categoryText(QStringLiteral("放送予定の番組"), m.programmeCount()));
    _contentButton->setText(categoryText(QStringLiteral("録画番組"), m.recordedCount()));
    const ResultCategory chosen = m.selectedCategory();
    _epgButton->setProperty("chosen", chosen == ResultCategory::epg);
    _contentButton->setProperty("chosen", chosen == ResultCategory::content);
    // A style sheet is not matched again when a dynamic property changes; unpolishing and
    // polishing makes the style look at the chosen property anew.
    for (QPushButton* b : {_epgButton, _contentButton}) {
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    _body->setVisible(!m.isSearching());
    _refreshSuggestion();
    _results->setCurrentIndex(chosen == ResultCategory::epg       ? 1
                              : chosen == ResultCategory::content ? 2
                                                                  : 0);
    // The guide list from the model's TV cache.
    const EpgViewCache& cache = m.epgViewCache();
    const quint64 key = quint64(cache.channels.size()) * 1'000'003ULL + cache.items.size();
    if (&cache != _shownGuide || key != _shownGuideKey || _guide->count() == 0) {
        _shownGuide = &cache;
        _shownGuideKey = key;
        // The list makes rows later, as they scroll into view. Its row maker keeps its own copy of
        // the cache, so the indexes go on fitting the row count given here even if the model
        // builds another cache meanwhile.
        auto view = std::make_shared<const EpgViewCache>(cache);
        // The list starts with the channel rows and goes on with the programme rows. With 3
        // channels and 10 items it has 13 rows; row 2 is the last channel and row 5 shows item 5 -
        // 3 = 2.
        const int n = int(view->channels.size());
        const int total = n + int(view->items.size());
        // Programmes read so far, by id. The row maker holds it, so it lives as long as these rows
        // and starts empty with the next set.
        auto read = std::make_shared<QHash<qint64, store::VideoEPGInfoEntity>>();
        QPointer<SearchTvLayout> self(this);
        // The nodes are fitted to the row count first, because the row maker looks up the node of
        // each row by its index while the list fills.
        _model.epgResultNodes().sync(std::size_t(total));
        _guide->setRows(total, [self, view, n, read](int i, QWidget* p) -> QWidget* {
            if (!self) return nullptr;
            QWidget* row = nullptr;
            if (i < n) {
                row = new ChannelRowTile(self->_rowsCtx, view->channels[std::size_t(i)], p);
            } else {
                const std::size_t at = std::size_t(i - n);
                const qint64 id = view->items.at(at).id;
                if (!read->contains(id)) {
                    // Rounds down to the start of a block, so that scrolling reads the store in
                    // blocks and not row by row. Item 70 gives 70 / 32 * 32 = 64 and reads items
                    // 64 to 95; with 80 items in all, the count is cut to 80 - 64 = 16.
                    const std::size_t start = at / kRowBlock * kRowBlock;
                    for (auto& e : self->_model.guideRows(
                             view->items, start,
                             std::min<std::size_t>(kRowBlock, view->items.size() - start)))
                        read->insert(e.id, std::move(e));
                }
                const auto it = read->constFind(id);
                // A programme that the read did not deliver still needs its place in the list, so
                // it gets an empty widget. It has no index property, filter or node and so takes
                // no part in the key handling.
                if (it == read->constEnd()) return new QWidget(p);
                row = new EpgRowTile(self->_rowsCtx, *it, p);
            }
            // The property marks the widget as a result row: eventFilter() recognises rows by it
            // and reads from it the index to move on from.
            row->setProperty("rowIndex", i);
            row->installEventFilter(self);
            const auto& nodes = self->_model.epgResultNodes().nodes();
            if (std::size_t(i) < nodes.size()) nodes[std::size_t(i)]->attach(row);
            return row;
        });
    }
    // The recorded list keeps only the chosen channel's recordings (none chosen: all).
    const std::vector<ContentHit>* contents = &m.contentResults();
    const std::optional<ChannelKey> channel = m.contentChannelFilter();
    // The three ids joined, such as "1_2_3", or an empty text without a filter. A filter's text
    // holds at least the two underscores, so the two cases cannot be mixed up.
    const QString channelSig = channel ? QStringLiteral("%1_%2_%3")
                                             .arg(channel->networkId)
                                             .arg(channel->tsId)
                                             .arg(channel->serviceId)
                                       : QString();
    if (contents != _shownContents || channelSig != _shownContentChannel) {
        _shownContents = contents;
        _shownContentChannel = channelSig;
        // Holds positions in the model's results, not copies. If hits 0, 3 and 7 pass the filter,
        // the list has three rows and row 1 shows hit 3.
        auto shown = std::make_shared<std::vector<std::size_t>>();
        for (std::size_t i = 0; i < contents->size(); ++i) {
            const ContentHit& h = (*contents)[i];
            // A key whose three ids are all 0 counts as no filter, and each hit passes.
            if (!channel ||
                (channel->networkId == 0 && channel->tsId == 0 && channel->serviceId == 0) ||
                (h.networkId == channel->networkId && h.tsId == channel->tsId &&
                 h.serviceId == channel->serviceId))
                shown->push_back(i);
        }
        auto read = std::make_shared<QHash<qint64, store::Content>>();
        QPointer<SearchTvLayout> self(this);
        _model.contentResultNodes().sync(shown->size());
        _recorded->setRows(int(shown->size()), [self, read, shown](int i, QWidget* p) -> QWidget* {
            if (!self) return nullptr;
            const auto& hits = self->_model.contentResults();
            const std::size_t at = (*shown)[std::size_t(i)];
            // The positions were noted when the list was set, but the results are read again for
            // each row. If the model has fewer of them by now, the row stays empty instead of
            // reading past the end.
            if (at >= hits.size()) return new QWidget(p);
            const ContentHit& hit = hits[at];
            if (!read->contains(hit.id)) {
                for (auto& c : self->_model.contentRows(at, 1)) read->insert(c.id, std::move(c));
            }
            const auto it = read->constFind(hit.id);
            if (it == read->constEnd()) return new QWidget(p);
            store::Content record = *it;
            // A record without a positive duration takes the one from its hit.
            if (record.target_duration <= 0) record.target_duration = hit.targetDuration;
            auto* row = new ContentRowTile(self->_rowsCtx, std::move(record), p);
            row->setProperty("rowIndex", i);
            row->installEventFilter(self);
            const auto& nodes = self->_model.contentResultNodes().nodes();
            if (std::size_t(i) < nodes.size()) nodes[std::size_t(i)]->attach(row);
            return row;
        });
    }
    // _categoryKey() reads this count when Down is pressed on a category and stays put when it is
    // 0. It must therefore come after both lists are set, and it counts the list on screen; with
    // no category chosen that is the guide's.
    _model.setResultRowCount(chosen == ResultCategory::content ? _recorded->count()
                                                               : _guide->count());
    _rebuildFilterColumns();
}

// The suggestions show only when the search is over, the keyword is not empty, no result was found
// and the model's view says so. They and the category row with its results exclude each other, so
// one is hidden whenever the other is shown.
void SearchTvLayout::_refreshSuggestion() {
    const auto& m = _model;
    bool show = false;
    SuggestionView view;
    if (m.allResultsEmpty() && !m.keyword().isEmpty() && !m.isSearching()) {
        view = _model.suggestView();
        show = view.visible;
    }
    _selector->setVisible(!show);
    _resultRow->setVisible(!show);
    _suggestion->setVisible(show);
    // An unchanged view keeps its widgets. Building it again on every refresh would take the focus
    // from the keyword the user is on.
    if (!show || (_suggestionBuilt && view == _shownSuggestion)) return;
    _shownSuggestion = view;
    _suggestionBuilt = true;
    const double r = _r();
    auto* layout = static_cast<QVBoxLayout*>(_suggestion->layout());
    // takeAt() hands over the item, which is deleted here, while its widget is deleted later in
    // case it is still handling an event. The stretch at the end has no widget, hence the test.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != nullptr) item->widget()->deleteLater();
        delete item;
    }
    layout->setContentsMargins(0, qRound(40 * r), 0, 0);
    layout->setSpacing(qRound(24 * r));
    layout->addWidget(new SuggestionCard(view.limitOver, true, r, _suggestion), 0,
                      Qt::AlignHCenter);
    QPointer<SearchTvLayout> self(this);
    // When the view reports the limit as exceeded, the card is shown without keywords, and Down
    // from the search box then finds no button to go to.
    auto* buttons = new VerticalChoiceButtons(
        view.limitOver ? QStringList() : view.keywords,
        [self](const QString& word) {
            if (!self) return;
            // Queued so that the button finishes its click first: a new search can empty this view
            // and remove the button.
            QMetaObject::invokeMethod(
                self,
                [self, word] {
                    if (self) self->_model.alternativeKeywordTapped(word);
                },
                Qt::QueuedConnection);
        },
        _suggestion);
    buttons->setObjectName(QStringLiteral("tvSuggestionButtons"));
    buttons->setFixedWidth(qRound(480 * r));
    for (ChoicePillButton* b : buttons->buttons()) {
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
    }
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SearchTvLayout::_choose(ResultCategory category) {
    _model.setSelectedCategory(category);
    refresh();
}

// Null while no category is chosen, so callers either test the result or name a button to fall
// back on.
FocusNode* SearchTvLayout::_selectedCategoryNode() const {
    switch (_model.selectedCategory()) {
        case ResultCategory::epg:
            return _epgButtonNode;
        case ResultCategory::content:
            return _contentButtonNode;
        case ResultCategory::none:
            break;
    }
    return nullptr;
}

ResultFocusNodes& SearchTvLayout::_rowNodes(bool recorded) const {
    return recorded ? _model.contentResultNodes() : _model.epgResultNodes();
}

SearchResultList* SearchTvLayout::_shownList() const {
    return _model.selectedCategory() == ResultCategory::content ? _recorded : _guide;
}

// Returns at once; the text arrives later through the continuation, which is bound to this object
// and does not run once the object is gone.
void SearchTvLayout::_launchTextInput() {
    QPointer<SearchTvLayout> self(this);
    TvTextInputHelper::instance()
        .launch(_field, &_scope)
        .then(this, [self](const std::optional<QString>& text) {
            if (!self || !text) return;  // an entry was open already, or the user went back
            // Logs the length of the text and not what was typed.
            Logger::trace(QStringLiteral("search callback ") + QString::number(text->size()),
                          kCategory);
            // If the screen was left or hidden while the entry was open, the text is dropped and
            // no search starts.
            if (self->isVisible()) self->_model.submit(*text);
        });
}

// Gives false for an index outside the list or its nodes, which lets callers ask for a neighbour
// without checking: with 5 rows, going down from row 4 asks for row 5 and nothing moves.
bool SearchTvLayout::_focusRow(bool recorded, int index) {
    SearchResultList* list = recorded ? _recorded : _guide;
    const auto& nodes = _rowNodes(recorded).nodes();
    if (index < 0 || index >= list->count() || std::size_t(index) >= nodes.size()) return false;
    FocusNode* node = nodes[std::size_t(index)];
    if (!node->hasContext()) {
        // Out of view: the list makes the row once it is scrolled there.
        list->scrollToRow(index, false);
        // The scroll alone does not guarantee that the row exists yet. Handling the waiting events
        // lets the list call its row maker, which attaches the node, so the request below has a
        // widget to go to.
        QCoreApplication::processEvents();
    }
    return node->requestFocus();
}

// Brings the user back from the filters to the list. With no category chosen, the guide's nodes
// are used and the category node handed over is null; the button and the search box that follow it
// are further places to go.
void SearchTvLayout::_focusLastRowOrCategory() {
    const bool recorded = _model.selectedCategory() == ResultCategory::content;
    ResultFocusNodes& rows = _rowNodes(recorded);
    // Rows of the list not shown are not on screen: their request has no effect.
    (void)focusLastResultRowOrCategory(rows.lastFocused(), rows.nodes(), _selectedCategoryNode(),
                                       _contentButtonNode, _searchFieldNode);
}

// Up and Down go to the neighbouring row, except that Up on row 0 leaves the list for the chosen
// category's button. Both are always reported as handled, since the list would otherwise scroll by
// itself and leave the focused row behind. Left and other keys go on to the row.
bool SearchTvLayout::_rowKey(bool recorded, int index, int key) {
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        if (key == Qt::Key_Up && index == 0) {
            if (FocusNode* category = _selectedCategoryNode()) category->requestFocus();
        } else {
            _focusRow(recorded, key == Qt::Key_Down ? index + 1 : index - 1);
        }
        return true;  // handled also without a next row
    }
    if (key == Qt::Key_Right) {
        _filterNodes[recorded ? 1 : 0][0]->requestFocus();
        return true;
    }
    return false;
}

// Handles all four arrows, even where there is nowhere to go, so that Qt does not move the focus
// by its own rules. Other keys, OK among them, go on to the button.
bool SearchTvLayout::_categoryKey(bool recorded, int key) {
    switch (key) {
        case Qt::Key_Down: {
            // Only the chosen category's list is on screen.
            if (_model.resultRowCount() == 0) return true;
            const bool shown = _model.selectedCategory() ==
                               (recorded ? ResultCategory::content : ResultCategory::epg);
            // The focus can be on one button while the other category is chosen, for instance on
            // "録画番組" with the guide on screen. Down then does nothing until OK has chosen the
            // category.
            if (!shown || _rowNodes(recorded).nodes().empty()) return true;
            (recorded ? _recorded : _guide)->scrollToRow(0, false);
            // The list was scrolled to its top just before, so the first row is at hand even if
            // the list had been left further down.
            _focusRow(recorded, 0);
            return true;
        }
        case Qt::Key_Up:
            _searchFieldNode->requestFocus();
            return true;
        case Qt::Key_Right:
            if (!recorded) {
                _contentButtonNode->requestFocus();
            } else {
                // The column follows the chosen category and not the focused button, because only
                // that column's page is in front. With no category chosen it is the guide's.
                FocusNode* first =
                    _filterNodes[_model.selectedCategory() == ResultCategory::content ? 1 : 0][0];
                if (first->canRequestFocus()) first->requestFocus();
            }
            return true;
        case Qt::Key_Left:
            if (recorded) _epgButtonNode->requestFocus();
            return true;
        default:
            return false;
    }
}

// Moves within one column; column and index are those of _filterNodes. Right is swallowed, as
// nothing lies beyond the filters, and OK goes on to the chip.
bool SearchTvLayout::_filterKey(int column, int index, int key) {
    const auto& nodes = _filterNodes[std::size_t(column)];
    switch (key) {
        case Qt::Key_Left:
            _focusLastRowOrCategory();
            return true;
        case Qt::Key_Right:
            return true;
        case Qt::Key_Up:
            if (index > 0) {
                nodes[std::size_t(index - 1)]->requestFocus();
            } else {
                FocusNode* category =
                    _selectedCategoryNode() ? _selectedCategoryNode() : _contentButtonNode;
                // The category buttons are hidden while suggestions are shown and may refuse the
                // focus; the search box is then the way out.
                if (!(category->canRequestFocus() && category->requestFocus()))
                    _searchFieldNode->requestFocus();
            }
            return true;
        case Qt::Key_Down:
            // Down on the genre chip, index 3, asks for the catcher at 4, whose FocusIn makes
            // eventFilter() send the focus back to 3. The focus thus stays in the column.
            if (index < 4) nodes[std::size_t(index + 1)]->requestFocus();
            return true;
        default:
            return false;
    }
}

// Runs on each focus change of the search box and during a build, so that both flags follow the
// box.
void SearchTvLayout::_syncScreenScope() {
    // While the search box has the focus, nothing may pull the focus onto the screen as a
    // whole (and off the box), and traversal from outside passes the screen by.
    const bool editing = _searchFieldNode->hasFocus();
    _screenScopeNode->setCanRequestFocus(!editing);
    _screenScopeNode->setSkipTraversal(editing);
}

// Every widget this layout has installed itself on passes through here. True means that the key is
// used up, false that the widget gets it as usual. The widgets are told apart by comparing them
// with the nodes' current widgets, so a rebuilt button or chip is recognised as soon as it is
// attached. Rows are tested last, by their property.
bool SearchTvLayout::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) return false;
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        w == _searchFieldNode->widget())
        _syncScreenScope();
    if (event->type() == QEvent::FocusIn) {
        // The catchers hand the focus on at once.
        if (w == _selectorCatcherNode->widget()) {
            _contentButtonNode->requestFocus();
        } else {
            for (const auto& column : _filterNodes)
                if (w == column[4]->widget()) column[3]->requestFocus();
        }
        // Focus events are only watched: the widget has to get them too, or it would not draw
        // itself as focused.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (w == _results) {
        // What no row took: only noted.
        Logger::trace(QStringLiteral("aTV listview key: %1").arg(key), kCategory);
        return false;
    }
    if (w == _searchFieldNode->widget()) {
        if (isOk(key)) {
            _launchTextInput();
            return true;
        }
        if (key == Qt::Key_Down) {
            if (_suggestion && _suggestion->isVisible()) {
                // The empty-result view: down to its first keyword.
                if (auto* b = _suggestion->findChild<ChoicePillButton*>()) {
                    b->setFocus(Qt::OtherFocusReason);
                    return true;
                }
                return false;
            }
            // On the first way down nothing may be chosen yet. The guide is then chosen, which
            // also brings its list up, so that there is a category node to go to.
            if (_model.selectedCategory() == ResultCategory::none) _choose(ResultCategory::epg);
            if (FocusNode* category = _selectedCategoryNode()) category->requestFocus();
            return true;
        }
        return false;
    }
    if (auto* pill = qobject_cast<ChoicePillButton*>(w)) {
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        const QList<ChoicePillButton*> pills = _suggestion->findChildren<ChoicePillButton*>();
        // With three keywords, Up on the first gives -1 and returns to the search box, while Down
        // on the last gives 3, which is no button, and the focus stays. Both presses are used up.
        const int i = int(pills.indexOf(pill)) + (key == Qt::Key_Down ? 1 : -1);
        if (i < 0)
            _searchFieldNode->requestFocus();
        else if (i < pills.size())
            pills[i]->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (w == _epgButtonNode->widget()) return _categoryKey(false, key);
    if (w == _contentButtonNode->widget()) return _categoryKey(true, key);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            if (w == _filterNodes[std::size_t(c)][std::size_t(i)]->widget())
                return _filterKey(c, i, key);
    if (w->property("rowIndex").isValid()) {
        // Both lists number their rows from 0, so the index alone does not tell them apart; the
        // list that contains the widget does.
        const bool recorded = _recorded->isAncestorOf(w);
        return _rowKey(recorded, w->property("rowIndex").toInt(), key);
    }
    return false;
}

void SearchTvLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient is made for the present height at each paint, so it spans the window even after
    // a resize too small to cause a rebuild.
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFillAtv(height()));
}

}  // namespace korvane::search
