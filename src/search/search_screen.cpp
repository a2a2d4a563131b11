/*
 * Builds the search screen and keeps its widgets in step with a SearchScreenModel, which owns the
 * keyword, the filters and the results. User actions call the model; its changed signal queues one
 * _refresh(), which copies the state into the header, tabs, chips, channel strip, pages, trend
 * words and suggestion. The TV edition hands all of that to SearchTvLayout. Result lists make
 * their rows on demand through a SearchRowFactory and read records from the database in blocks.
 * Rows and their callbacks read the model, so the widgets have to be destroyed before it.
 */
#include "search/search_screen.h"
#include "search/search_rows.h"
#include "search/search_tv_layout.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/logger.h"
#include "search/horizontal_channel_list.h"
#include "search/hot_words.h"
#include "search/last_updated_indicator.h"
#include "search/search_choice_dialog.h"
#include "search/search_filter_chip.h"
#include "search/search_history_list.h"
#include "search/search_picker_chip.h"
#include "search/search_plain_row.h"
#include "search/search_providers.h"
#include "search/search_result_list.h"
#include "search/search_result_pager.h"
#include "search/search_row_helpers.h"
#include "search/search_text.h"
#include "search/search_web.h"
#include "search/suggestion_card.h"
#include "search/vertical_choice_buttons.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/db/sql_condition.h"
#include "store/db/text_util.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content.h"
#include "store/search/local_search.h"
#include "ui/active_menu.h"
#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/icons.h"
#include "ui/interactive_button.h"
#include "ui/loading_indicator.h"
#include "ui/ui_env.h"
#include "vendor/vendor_providers.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane::search {

namespace {

// Rows read from the database at once when a list needs one.
constexpr std::size_t kRowBlock = 32;

// A record without a start time gets no time text, and one without a channel name ends after the
// time. A missing end goes to the formatter as an invalid QDateTime.
QString guideDetail(const store::VideoEPGInfoEntity& item) {
    QString when;
    if (item.scheduledStartTimeCache)
        when = formatStartAndEndDateTime(*item.scheduledStartTimeCache,
                                         item.scheduledEndTimeCache.value_or(QDateTime()));
    const QString channel = item.krTsNameHalfWidth.value_or(QString());
    return channel.isEmpty() ? when : when + QStringLiteral("  ") + channel;
}

// The clear button inside the field: a 26 px round cross that acts on press.
class ClearButton final : public ui::InteractiveButton {
  public:
    // Takes no focus, so pressing it leaves the focus where it is; clearPressed() decides what
    // happens to the field's focus.
    explicit ClearButton(QWidget* parent)
        : ui::InteractiveButton({.focusPolicy = Qt::NoFocus}, parent) {
        setObjectName(QStringLiteral("searchClear"));
        setAccessibleName(QStringLiteral("クリア"));
        setFixedSize(26, 26);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isHovered() ? ui::argb(0xFF8A8C92) : ui::argb(0xFF585A60));
        p.drawEllipse(rect());
        p.setPen(QPen(Qt::white, 1.8));
        // An inset of 8.5 on a 26 px circle leaves a 9 x 9 cross in its middle.
        const QRectF c = QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
};

}  // namespace

// Covers the result area while a run is under way. Hiding the area instead would cost, at the
// end of every run, a show and polish of its whole tree (strip tiles, pages, rows) in the one
// turn that also lays out and paints the first page; covered, the tree stays laid out and only
// the rows that changed are made. The cover paints the screen's own background at its place
// and takes the pointer, so nothing under it can be reached.
class ResultCover final : public QWidget {
  public:
    // The cover is a sibling of the covered widget inside the screen, not its child, so the
    // covered geometry can be copied without conversion. It belongs to no layout and follows moves
    // and resizes through the event filter.
    ResultCover(QWidget* covered, QWidget* screen) : QWidget(screen), _covered(covered) {
        setObjectName(QStringLiteral("searchResultCover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        covered->installEventFilter(this);
        hide();
    }

    void setCovering(bool on) {
        if (on == isVisible()) return;
        if (on) {
            // The place is taken again at the moment of showing, and raise() puts the cover above
            // siblings made after it.
            setGeometry(_covered->geometry());
            raise();
        }
        setVisible(on);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == _covered && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
            setGeometry(_covered->geometry());
        // The filter only watches: returning false lets the covered widget handle the event as
        // usual.
        return false;
    }

    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // Painting happens in the screen's coordinates, so the gradient runs on without a seam.
        // With the cover at y = 104, its top pixel row takes the colour the screen has at 104. As
        // the widget is marked opaque, the whole exposed rectangle must be filled here.
        p.translate(-pos());
        p.fillRect(e->rect().translated(pos()),
                   MyAppTheme::cmnGradientBgFill1(parentWidget()->height()));
    }

  private:
    QWidget* _covered;
};

// ---- rows -----------------------------------------------------------------------------------

QWidget* SearchRowFactory::channelRow(const store::Channel& channel, QWidget* parent) {
    // A channel without a programme title shows its own name as the title; the name is still added
    // to the detail line.
    const QString title =
        channel.origin.title.isEmpty() ? channel.channel_name : channel.origin.title;
    QString detail = formatStartAndEndDateTime(channel.start_time, channel.end_time);
    if (!channel.channel_name.isEmpty()) detail += QStringLiteral("  ") + channel.channel_name;
    auto* row = new SearchPlainRow(title, detail, parent);
    row->setObjectName(QStringLiteral("channelResultRow"));
    return row;
}

// The three makers of this base class give plain two-text rows without menus; SearchRows overrides
// them with the full ones.
QWidget* SearchRowFactory::epgRow(const store::VideoEPGInfoEntity& item, QWidget* parent) {
    auto* row = new SearchPlainRow(item.title.value_or(QString()), guideDetail(item), parent);
    row->setObjectName(QStringLiteral("epgResultRow"));
    return row;
}

QWidget* SearchRowFactory::contentRow(const store::Content& content, QWidget* parent) {
    QString detail = formatStartAndEndDateTime(content.start_time, content.end_time);
    if (!content.channel_name.isEmpty()) detail += QStringLiteral("  ") + content.channel_name;
    auto* row = new SearchPlainRow(content.title, detail, parent);
    row->setObjectName(QStringLiteral("contentResultRow"));
    return row;
}

// ---- the screen -----------------------------------------------------------------------------

std::shared_ptr<SearchRowFactory> SearchScreen::_defaultRows() {
    // Runs from the constructor's initialiser list, before _model exists. That is why the two
    // callbacks look up _model when they are called, and why _scope and _params have to be
    // initialised before _rows.
    auto ctx = std::make_shared<SearchRowContext>();
    ctx->scope = &_scope;
    ctx->tunerUrl = _params.tunerUrl;
    // _buildTv() copies this context and turns the flag on in its copy.
    ctx->tv = false;
    ctx->onPlay = _params.onPlay;
    ctx->openPlayer = _params.openPlayer;
    ctx->now = _params.now;
    QPointer<SearchScreen> self(this);
    ctx->liveRankings = [self]() -> QList<RankingInfo> {
        return self && self->_model ? self->_model->liveRankings() : QList<RankingInfo>{};
    };
    ctx->recordedRows = [self]() -> std::vector<store::Content> {
        if (!self || !self->_model) return {};
        // Reads the records of the whole recorded list, not just one block, because the play list
        // is made from all its rows.
        return self->_model->contentRows(0, self->_model->recordedCount());
    };
    return std::make_shared<SearchRows>(std::move(ctx));
}

// Makes the model first, since both layouts read it while they are built. The TV path then
// connects and starts by itself and returns early, so what follows here concerns the normal
// edition alone.
SearchScreen::SearchScreen(ProviderScope& scope, Params params, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _params(std::move(params)),
      _rows(_params.rows ? _params.rows : _defaultRows()) {
    setObjectName(QStringLiteral("searchScreen"));
    SearchScreenModel::Options o;
    o.tunerUrl = _params.tunerUrl;
    o.isConnected = _params.isConnected;
    o.now = _params.now;
    o.refreshExternalInformation = _params.refreshExternalInformation;
    o.onPlay = _params.onPlay;
    o.tvEdition = ui::isTv();
    _model = std::make_unique<SearchScreenModel>(scope, std::move(o));
    if (ui::isTv()) {
        _buildTv();
        return;
    }
    _buildNormal();

    // A run changes the model several times in one turn of the loop: the screen follows once.
    connect(_model.get(), &SearchScreenModel::changed, this, &SearchScreen::_scheduleRefresh);
    connect(_model.get(), &SearchScreenModel::searchTextChanged, this, [this](const QString& t) {
        // The field's own textChanged writes back to the model, so the comparison ends the round
        // trip. It also spares the cursor: setting the same text again would move it to the end.
        if (_field != nullptr && _field->text() != t) _field->setText(t);
    });
    connect(_model.get(), &SearchScreenModel::closeRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->popToFirst();
    });
    connect(_model.get(), &SearchScreenModel::pageRequested, this, [this](int page, int ms) {
        // The normal refresh is queued and may not have run yet. The pages are brought up to date
        // first, so that moveTo() finds the page the model asks for.
        _refreshPages();
        _pager->moveTo(page, ms);
    });
    connect(_pager, &SearchResultPager::settled, _model.get(), &SearchScreenModel::pageSettled);
    _scope.read(externalInformationProvider).listen(this, [this](const QVariantMap&) {
        _scheduleRefresh();
    });
    // The signal comes from the application, for focus moves in unrelated widgets too;
    // _onFocusChanged() filters them.
    connect(qApp, &QApplication::focusChanged, this, [this] { _onFocusChanged(); });

    // Started after the connections above, so signals sent during the start are not lost. The
    // direct _refresh() fills the widgets at once instead of waiting for the queued one.
    _model->start();
    _model->setPagerAttached(_params.isConnected);
    _refresh();
    // Runs when control is back in the event loop, and is dropped if the screen is destroyed
    // before that.
    QTimer::singleShot(0, this, [this] { (void)_model->firstFrame(); });
}

SearchScreen::~SearchScreen() {
    // Deleting widgets below can move the focus and thereby call back into the screen, so the
    // connections from the application and the model are cut first.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(_model.get(), nullptr, this, nullptr);
    // The lists' rows read the model: they go before it.
    delete _resultArea;
    _resultArea = nullptr;
    // The screen has either this layout or the result area; deleting the other, a null pointer,
    // does nothing. Left to QWidget's destructor, the children would go only after _model and the
    // other members.
    delete _tvLayout;
    _tvLayout = nullptr;
    _tapSearcher.reset();
    _model.reset();
}

QDateTime SearchScreen::_now() const {
    return _params.now ? _params.now() : QDateTime::currentDateTimeUtc();
}

void SearchScreen::_buildTv() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A caller's SearchRows lends its context; any other factory is passed over and the default
    // context is used. The cast of _defaultRows() holds because that method returns a SearchRows,
    // and the temporary lives until make_shared has copied from it.
    auto* rows = dynamic_cast<SearchRows*>(_rows.get());
    auto ctx = std::make_shared<SearchRowContext>(
        rows ? rows->context() : static_cast<SearchRows*>(_defaultRows().get())->context());
    // Set on the copy, so a context shared with the caller keeps its own value.
    ctx->tv = true;
    _tvLayout = new SearchTvLayout(_scope, *_model, ctx, _params.isConnected, this);
    column->addWidget(_tvLayout);
    connect(_model.get(), &SearchScreenModel::changed, this, &SearchScreen::_scheduleRefresh);
    connect(_model.get(), &SearchScreenModel::searchTextChanged, this, [this](const QString& t) {
        if (QLineEdit* f = _tvLayout->field(); f != nullptr && f->text() != t) f->setText(t);
    });
    connect(_model.get(), &SearchScreenModel::closeRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->popToFirst();
    });
    _model->start();
    // The pager of the normal layout does not exist here, so the model is told that none is
    // attached.
    _model->setPagerAttached(false);
    _refresh();
    QTimer::singleShot(0, this, [this] { (void)_model->firstFrame(); });
}

// Stacks the header, the progress row, the history and the result area without gaps. The cover
// comes last because it needs the finished result area and stays outside the layout.
void SearchScreen::_buildNormal() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());

    _progressRow = new QWidget(this);
    auto* pl = new QHBoxLayout(_progressRow);
    pl->setContentsMargins(0, 0, 0, 0);
    _spinner = ui::loadingIndicator(this, _progressRow);
    _spinner->setObjectName(QStringLiteral("searchProgress"));
    pl->addStretch(1);
    pl->addWidget(_spinner);
    pl->addStretch(1);
    column->addWidget(_progressRow);

    _history = new SearchHistoryList(
        {[this](const QString& keyword) {
             // The search finishes later, so its continuation checks that the screen still exists
             // before it touches the focus.
             QPointer<SearchScreen> self(this);
             _model->searchHistoryEntry(keyword).then(this, [self] {
                 if (self) self->_afterHistorySearch();
             });
         },
         [this](const QString& keyword) { _model->removeHistoryKeyword(keyword); },
         [this] { _model->removeAllHistory(); }},
        this);
    // The history and the result area have the same stretch: they share the remaining height while
    // both are shown, and a hidden one leaves its part to the other.
    column->addWidget(_history, 1);
    column->addWidget(_buildResultArea(), 1);
    _resultCover = new ResultCover(_resultArea, this);
}

QWidget* SearchScreen::_buildHeader() {
    const ThemeData& theme = ui::themeOf(this);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("searchHeader"));
    header->setFixedHeight(56);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);

    auto* backSlot = new QWidget(header);
    // The slot keeps its 48 px when _refreshHeader() hides the button, so the field or title
    // beside it does not shift.
    backSlot->setFixedWidth(48);
    auto* bl = new QHBoxLayout(backSlot);
    bl->setContentsMargins(0, 0, 0, 0);
    QPointer<SearchScreen> self(this);
    _back = new ui::CommonBackButton(
        [self] {
            if (!self) return;
            if (Navigator* nav = Navigator::of(self)) nav->maybePop();
        },
        backSlot);
    bl->addWidget(_back);
    row->addWidget(backSlot);

    // The field, its clear button and the cancel button exist only with a connection. Code that
    // runs in both cases has to check them for null.
    if (_params.isConnected) {
        _field = new QLineEdit(header);
        _field->setObjectName(QStringLiteral("searchField"));
        _field->setPlaceholderText(QStringLiteral("何をお探しですか？"));
        _field->setFixedHeight(40);
        _field->setFont(ui::styleFont(theme.textTheme.bodyMedium, 15, 500));
        const QPixmap icon =
            ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_search_ff_sf_mini.svg")),
                          QSize(28, 28), devicePixelRatioF());
        auto* glass = new QLabel(_field);
        glass->setPixmap(icon);
        glass->setFixedSize(28, 28);
        glass->move(8, 6);
        glass->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps the text clear of the icon and the button. On the left the icon ends at 8 + 28 =
        // 36, and border, padding and margin add up to 1 + 4 + 32 = 37; on the right the button
        // takes 26 + 7 = 33 of the 34.
        _field->setTextMargins(32, 0, 34, 0);
        _field->setStyleSheet(
            QStringLiteral("QLineEdit{background:#1E1F24;color:white;border:1px solid #3A3B40;"
                           "border-radius:20px;padding-left:4px}"
                           "QLineEdit:focus{border:1px solid %1}")
                .arg(theme.colorScheme.primary.name()));
        auto* clear = new ClearButton(_field);
        _clear = clear;
        // Connected to pressed, not clicked, so the field is emptied before the mouse button is
        // released.
        connect(clear, &QAbstractButton::pressed, this, &SearchScreen::clearPressed);
        connect(clear, &ui::InteractiveButton::hoverChanged, this,
                [this](bool hovered) { _clearHovered = hovered; });
        // Submitting ends the editing, as a keyboard's search key does.
        connect(_field, &QLineEdit::returnPressed, this, [this] {
            _model->submit(_field->text());
            _afterHistorySearch();
        });
        // Fires for typed text and for setText() alike, so the model and the clear button's
        // visibility follow both.
        connect(_field, &QLineEdit::textChanged, this, [this](const QString& t) {
            _model->setSearchText(t);
            _refreshHeader();
        });
        row->addWidget(_field, 1);

        _cancelSlot = new QWidget(header);
        auto* cl = new QHBoxLayout(_cancelSlot);
        cl->setContentsMargins(8, 0, 0, 0);
        _cancel = new QPushButton(QStringLiteral("キャンセル"), _cancelSlot);
        _cancel->setObjectName(QStringLiteral("searchCancel"));
        _cancel->setFocusPolicy(Qt::NoFocus);
        _cancel->setFlat(true);
        _cancel->setCursor(Qt::PointingHandCursor);
        _cancel->setFont(ui::styleFont(theme.textTheme.bodyMedium, 15, 500));
        _cancel->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;padding:6px}"));
        connect(_cancel, &QPushButton::clicked, this, &SearchScreen::onCancel);
        cl->addWidget(_cancel);
        // The slot owns the effect, and the animation callback below uses the plain pointer. Zero
        // opacity and zero width are the resting state that matches a cancel button not shown.
        auto* fade = new QGraphicsOpacityEffect(_cancelSlot);
        fade->setOpacity(0);
        _cancelSlot->setGraphicsEffect(fade);
        _cancelSlot->setFixedWidth(0);
        _cancelAnim = new QVariantAnimation(this);
        _cancelAnim->setDuration(kCancelMs);
        _cancelAnim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_cancelAnim, &QVariantAnimation::valueChanged, this,
                [this, fade](const QVariant& v) {
                    const double t = v.toDouble();
                    // Width and opacity run together from one value. If the button's hint is 82,
                    // the natural width is 90 with the left margin, so t = 0.5 gives 45 px at half
                    // opacity. Reading the hint at every step follows a changed font.
                    const int natural = _cancel->sizeHint().width() + 8;
                    _cancelSlot->setFixedWidth(qRound(natural * t));
                    fade->setOpacity(t);
                });
        row->addWidget(_cancelSlot);
    } else {
        _title = new QLabel(QStringLiteral("HOT WORD"), header);
        _title->setObjectName(QStringLiteral("searchTitle"));
        _title->setAlignment(Qt::AlignCenter);
        _title->setFont(ui::styleFont(theme.textTheme.bodyMedium, 20, 500));
        _title->setStyleSheet(QStringLiteral("color:white"));
        row->addWidget(_title, 1);
        // Keeps the title centred against the back button.
        auto* placeholder = new QWidget(header);
        placeholder->setFixedSize(48, 48);
        row->addWidget(placeholder);
    }
    return header;
}

// Builds two alternatives in one column: the tab area and the suggestion. _refreshSuggestion()
// shows exactly one of them.
QWidget* SearchScreen::_buildResultArea() {
    _resultArea = new QWidget(this);
    _resultArea->setObjectName(QStringLiteral("searchResultArea"));
    auto* col = new QVBoxLayout(_resultArea);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _tabArea = new QWidget(_resultArea);
    auto* tl = new QVBoxLayout(_tabArea);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    const int tabs = _model->tabCount();
    _tabs = new ui::TabController(tabs, 0, this);
    const QStringList labels = tabLabels();
    // The tabs start out enabled; the first _refreshTabs() replaces this with the real state.
    _tabBar = new ui::CustomTabBar(_tabs, labels, std::vector<bool>(std::size_t(tabs), true),
                                   ui::themeOf(this), std::nullopt, _tabArea);
    _tabBar->setDisabledSelectable(true);
    tl->addWidget(_tabBar);

    // The chip rows of the two result tabs and the trend words' indicator, one per tab; the
    // hidden ones stay alive.
    _chipArea = new QStackedWidget(_tabArea);
    _chipArea->setObjectName(QStringLiteral("searchChipArea"));
    _chipArea->setFixedHeight(48);
    // The order in this stack must equal the tab order, because the tab index is used directly as
    // the stack index. With a connection that is two chip holders and the indicator at 2; without
    // one the indicator alone at 0.
    if (_params.isConnected) {
        for (int i = 0; i < 2; ++i) {
            auto* holder = new QWidget(_chipArea);
            auto* hl = new QHBoxLayout(holder);
            hl->setContentsMargins(8, 8, 8, 8);
            _chipArea->addWidget(holder);
        }
    }
    _indicatorSlot = new QWidget(_chipArea);
    auto* il = new QHBoxLayout(_indicatorSlot);
    il->setContentsMargins(8, 0, 16, 0);
    il->addStretch(1);
    _indicator =
        new LastUpdatedIndicator(_scope, _scope.read(hotWordLastUpdatedProvider).value(),
                                 {_params.refreshExternalInformation, _params.now}, _indicatorSlot);
    il->addWidget(_indicator);
    // Bound to the indicator, so the subscription ends together with the widget it updates.
    _scope.read(hotWordLastUpdatedProvider)
        .listen(_indicator,
                [this](const std::optional<QDateTime>& t) { _indicator->setLastUpdated(t); });
    _chipArea->addWidget(_indicatorSlot);
    tl->addWidget(_chipArea);

    if (_params.isConnected) {
        QPointer<SearchScreen> self(this);
        HorizontalChannelList::Params cp;
        // The strip's callbacks hold a QPointer and do nothing once the screen is gone.
        cp.onChannelTap = [self](const QVariantMap& channel, bool) {
            if (self) self->_model->channelChosen(HorizontalChannelList::keyOf(channel));
        };
        cp.onAllTap = [self] {
            if (self) self->_model->allChosen();
        };
        _channels = new HorizontalChannelList(_scope, std::move(cp));
        _channelStrip = HorizontalChannelList::wrapped(_channels, _tabArea);
        _channelStrip->setObjectName(QStringLiteral("channelStrip"));
        tl->addWidget(_channelStrip);
        tl->addSpacing(4);
        // Hiding the strip on the other tabs gives its height to the pages.
        connect(_tabs, &ui::TabController::indexChanged, _channelStrip,
                [this](int index) { _channelStrip->setVisible(index == kProgrammeTab); });
    }

    _pages = new QStackedWidget(_tabArea);
    _pages->setObjectName(QStringLiteral("searchPages"));
    _pager = new SearchResultPager(_pages);
    _recorded = new SearchResultList(_rows->rowHeight(), _pages);
    _recorded->setObjectName(QStringLiteral("recordedList"));
    _hotWords = new SearchResultList(64, _pages);
    _hotWords->setObjectName(QStringLiteral("hotWordList"));
    // As with the chips, the page order has to match the tabs.
    if (_params.isConnected) {
        _pages->addWidget(_pager);
        _pages->addWidget(_recorded);
    } else {
        // Without a connection these two are not in the stack but are still children of it, so
        // they are hidden to keep them from showing over the trend words. They exist anyway, which
        // lets other code use _pager without a null check.
        _pager->hide();
        _recorded->hide();
    }
    _pages->addWidget(_hotWords);
    tl->addWidget(_pages, 1);
    connect(_tabs, &ui::TabController::indexChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(_tabs, &ui::TabController::indexChanged, _chipArea, &QStackedWidget::setCurrentIndex);
    col->addWidget(_tabArea, 1);

    _suggestion = new QWidget(_resultArea);
    _suggestion->setObjectName(QStringLiteral("searchSuggestion"));
    _suggestion->hide();
    // Left empty until _refreshSuggestion() has something to show; the constructor attaches the
    // layout to the widget.
    new QVBoxLayout(_suggestion);
    col->addWidget(_suggestion, 1);
    return _resultArea;
}

// ---- state to widgets ---------------------------------------------------------------------

bool SearchScreen::resultsShown() const {
    // An area under the cover does not count as shown, although it is still visible to Qt.
    return _resultArea != nullptr && _resultArea->isVisible() &&
           (_resultCover == nullptr || !_resultCover->isVisible());
}

bool SearchScreen::showCancel() const { return _field != nullptr && _fieldFocused; }

// Needs an unfocused field while showCancel() needs a focused one, so the two buttons are not
// wanted at the same time.
bool SearchScreen::showClearInField() const {
    return _field != nullptr && !_fieldFocused && !_field->text().isEmpty();
}

void SearchScreen::_onFocusChanged() {
    // The answer is cached in _fieldFocused, which showCancel() and showClearInField() read. Focus
    // moves that leave the field's state as it was end at the next line.
    const bool focused = _field != nullptr && _field->hasFocus();
    if (focused == _fieldFocused) return;
    _fieldFocused = focused;
    _refreshHeader();
}

void SearchScreen::_scheduleRefresh() {
    // Further changes before the queued call runs are absorbed by it, as _refresh() reads the
    // model's state at that later moment.
    if (_refreshPending) return;
    _refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a change made during it queues another pass instead
            // of being lost.
            _refreshPending = false;
            _refresh();
        },
        Qt::QueuedConnection);
}

// Chips, pages, trend words and the suggestion compare the new state with what they last showed
// and return early, so an unrelated change does not rebuild their widgets.
void SearchScreen::_refresh() {
    if (_tvLayout != nullptr) {
        _tvLayout->refresh();
        return;
    }
    _refreshHeader();
    _refreshTabs();
    _refreshChips();
    _refreshChannelStrip();
    _refreshPages();
    _refreshHotWords();
    _refreshSuggestion();
}

void SearchScreen::_refreshHeader() {
    _back->setVisible(showBackButton());
    if (_clear != nullptr) {
        _clear->setVisible(showClearInField());
        // The button is placed by hand, not by a layout. In a field 500 wide and 40 high it sits
        // at 500 - 26 - 7 = 467 and (40 - 26) / 2 = 7. resizeEvent() calls this method to keep it
        // there.
        _clear->move(_field->width() - _clear->width() - 7, (_field->height() - 26) / 2);
    }
    // Restarted only when the wanted state flips; otherwise every refresh would begin the slide
    // again.
    if (_cancelAnim != nullptr && _cancelShown != showCancel()) {
        _cancelShown = showCancel();
        _cancelAnim->stop();
        // Starts from where the last run stood. If the focus is lost at 0.4 of the slide in, it
        // runs back from 0.4 to 0 without a jump. Before the first run there is no current value,
        // and the opposite end is used.
        _cancelAnim->setStartValue(_cancelAnim->currentValue().isValid()
                                       ? _cancelAnim->currentValue().toDouble()
                                       : (_cancelShown ? 0.0 : 1.0));
        _cancelAnim->setEndValue(_cancelShown ? 1.0 : 0.0);
        _cancelAnim->start();
    }
    const bool searching = _model->isSearching();
    _spinner->setVisible(searching);
    // 48 px leave room around the spinner; between runs a 2 px gap remains below the header.
    _progressRow->setFixedHeight(searching ? 24 + 24 : 2);
    _history->setEntries(_model->searchHistory());
    // Past keywords are offered only while the field is being edited, and an empty list takes no
    // space.
    _history->setVisible(showCancel() && !_model->searchHistory().empty());
    _resultArea->setVisible(keyboardHeight() == 0);
    _resultCover->setCovering(searching);
}

// No keyword means no count at all, which differs from a search without hits: 0 gives "(0)", 99
// gives "(99)", and 100 or more gives "(99+)".
QString SearchScreen::countText(std::size_t n, bool hasKeyword) {
    if (!hasKeyword) return {};
    if (n >= 100) return QStringLiteral("(99+)");
    return QStringLiteral("(%1)").arg(n);
}

QStringList SearchScreen::tabLabels() const {
    if (!_params.isConnected) return {QStringLiteral("最新")};
    // This order is shared by tabCounts(), tabEnables(), the chip stack and the page stack; a
    // change here has to be made in all of them.
    return {QStringLiteral("番組"), QStringLiteral("録画番組"), QStringLiteral("HOT WORD")};
}

QStringList SearchScreen::tabCounts() const {
    const bool k = !_model->keyword().isEmpty();
    // Trend words are counted after filtering by the keyword, so this number changes with it like
    // the other two.
    const auto trends = static_cast<std::size_t>(hotWordTrendLength());
    if (!_params.isConnected) return {countText(trends, k)};
    return {countText(_model->programmeCount(), k), countText(_model->recordedCount(), k),
            countText(trends, k)};
}

std::vector<bool> SearchScreen::tabEnables() const {
    const bool trends = hotWordTrendLength() > 0;
    if (!_params.isConnected) return {trends};
    return {_model->programmeCount() > 0, _model->recordedCount() > 0, trends};
}

std::vector<int> SearchScreen::tabWidthsFor(int windowWidth, int tabCount) {
    if (tabCount <= 1) return {124};
    // An equal share of the window less 16 px. For three tabs, 420 gives 140 - 16 = 124 and falls
    // back to the fixed widths, while 423 gives 125 for each tab. The fixed set has three entries
    // and so fits only the three tabs of tabLabels().
    const int x = windowWidth / tabCount - 16;
    if (x <= 124) return {72, 104, 124};
    return std::vector<int>(std::size_t(tabCount), x);
}

// Filters the trend words anew at each call, so tab counts and enables follow the current provider
// value and keyword without a cache.
int SearchScreen::hotWordTrendLength() const {
    return static_cast<int>(
        hotWordsOf(_scope.read(externalInformationProvider).value(), _model->keyword()).size());
}

void SearchScreen::_refreshTabs() {
    _tabBar->setSuffixes(tabCounts());
    _tabBar->setTabEnables(tabEnables());
    _tabBar->setTabWidths(tabWidthsFor(window()->width(), _model->tabCount()));
}

void SearchScreen::_refreshPages() {
    if (!_params.isConnected) return;
    // Both result sets are compared by address, not by content. This relies on the model returning
    // the same object until a run stores new results; otherwise the lists would lose their rows on
    // each refresh.
    const SearchResults* results = &_model->results();
    const std::vector<ContentHit>* contents = &_model->contentResults();
    // The pager's pages follow the model's paged keys, rebuilt only when a run stored new
    // results (never by reading the channel lists again here).
    if (results != _shownResults || _model->pagedChannelKeys() != _shownPagedKeys) {
        _shownResults = results;
        // The keys are brought up to date before they are remembered and before pageCount() is
        // read, so the pager and _shownPagedKeys describe the same set of pages.
        _model->refreshPagedChannelKeys();
        _shownPagedKeys = _model->pagedChannelKeys();
        _pager->setPages(
            _model->pageCount(), _model->currentPage(),
            [this](int page, QWidget* parent) { return _programmePage(page, parent); });
    }
    if (contents != _shownContents) {
        _shownContents = contents;
        // A fresh map for each new result set, owned by the row callback. Records read for an
        // earlier run go away with the callback that held them.
        auto read = std::make_shared<QHash<qint64, store::Content>>();
        const std::size_t count = _model->recordedCount();
        _recorded->setRows(
            static_cast<int>(count), [this, read, count](int i, QWidget* parent) -> QWidget* {
                const qint64 id = _model->contentResults()[std::size_t(i)].id;
                if (!read->contains(id)) {
                    // Rounds down to the start of the block. Row 70 of 80 gives 70 / 32 * 32 = 64
                    // and reads min(32, 80 - 64) = 16 records, which also serve the neighbouring
                    // rows.
                    const std::size_t start = std::size_t(i) / kRowBlock * kRowBlock;
                    for (auto& row : _model->contentRows(start, std::min(kRowBlock, count - start)))
                        read->insert(row.id, std::move(row));
                }
                const auto it = read->constFind(id);
                // A record the database no longer returns gets an empty widget, so the row count
                // and the indexes after it stay right.
                if (it == read->constEnd()) return new QWidget(parent);
                // The records read for the rows leave the length to the hit.
                store::Content record = *it;
                if (record.target_duration <= 0)
                    record.target_duration =
                        _model->contentResults()[std::size_t(i)].targetDuration;
                return _rows->contentRow(record, parent);
            });
    }
}

// Makes the list for one page of the pager: the page's channels first, then its guide entries,
// under one running row index.
QWidget* SearchScreen::_programmePage(int page, QWidget* parent) {
    auto* list = new SearchResultList(_rows->rowHeight(), parent);
    list->setObjectName(QStringLiteral("programmePage%1").arg(page));
    // The page keeps its own copy of the contents, so rows made later still match the counts n and
    // m taken here.
    const auto contents = std::make_shared<const EpgViewCache>(_model->pageContents(page));
    const int n = static_cast<int>(contents->channels.size());
    const int m = static_cast<int>(contents->items.size());
    QPointer<SearchScreen> self(this);
    // Rows come from the database a block at a time, kept by record id for the page's life.
    auto read = std::make_shared<QHash<qint64, store::VideoEPGInfoEntity>>();
    list->setRows(n + m, [self, contents, n, m, read](int i, QWidget* p) -> QWidget* {
        if (!self) return nullptr;
        if (i < n) return self->_rows->channelRow(contents->channels[std::size_t(i)], p);
        // With 3 channels and 50 entries, row 2 is the last channel and row 40 is entry 37. That
        // entry lies in the block starting at 32, for which min(32, 50 - 32) = 18 records are
        // read.
        const std::size_t at = std::size_t(i - n);
        const qint64 id = contents->items.at(at).id;
        // Looked up by record id, not by position, so a record missing from a block does not shift
        // the ones after it.
        if (!read->contains(id)) {
            const std::size_t start = at / kRowBlock * kRowBlock;
            for (auto& row : self->_model->guideRows(contents->items, start,
                                                     std::min<std::size_t>(kRowBlock, m - start)))
                read->insert(row.id, std::move(row));
        }
        const auto it = read->constFind(id);
        if (it == read->constEnd()) return new QWidget(p);  // the record has gone
        return self->_rows->epgRow(*it, p);
    });
    return list;
}

SearchResultList* SearchScreen::currentPageList() const {
    // Gives null when the pager has no such page or the page is not a result list;
    // scrollToTimeline() checks for that.
    return qobject_cast<SearchResultList*>(_pager->page(_pager->currentPage()));
}

void SearchScreen::_refreshHotWords() {
    const QVariantMap& state = _scope.read(externalInformationProvider).value();
    // An empty list is set again at each refresh. This also covers the first call, where the state
    // and keyword may equal the initial members although nothing has been shown yet.
    if (state == _shownTrends && _model->keyword() == _shownTrendKeyword && _hotWords->count() > 0)
        return;
    _shownTrends = state;
    _shownTrendKeyword = _model->keyword();
    auto words = std::make_shared<const std::vector<HotWord>>(hotWordsOf(state, _model->keyword()));
    // Taken once for the whole set, so rows made later while scrolling count their times from the
    // same moment as the first ones.
    const QDateTime now = _now();
    QPointer<SearchScreen> self(this);
    _hotWords->setRows(static_cast<int>(words->size()),
                       [self, words, now](int i, QWidget* parent) -> QWidget* {
                           const HotWord& w = (*words)[std::size_t(i)];
                           auto* row = new SearchPlainRow(w.query, hotWordDetail(w, now), parent);
                           row->setObjectName(QStringLiteral("hotWordRow"));
                           row->setTwoLineTitle(true);
                           // The click handler keeps its own copy of the text and does not depend
                           // on the word list, which the next refresh may replace.
                           const QString query = w.query;
                           QObject::connect(row, &QAbstractButton::clicked, row, [self, query] {
                               if (self) self->hotWordTapped(query);
                           });
                           return row;
                       });
}

void SearchScreen::_refreshSuggestion() {
    bool show = false;
    SuggestionView view;
    // The suggestion is meant for a keyword that truly finds nothing. With a filter or genre set,
    // the empty result may come from that choice, and during a run the result is not final, so
    // neither case shows it.
    if (_params.isConnected && _model->allResultsEmpty() && !_model->keyword().isEmpty() &&
        _model->noFilterSet() && _model->epgGenre() < 0 && !_model->isSearching()) {
        view = _model->suggestView();
        show = view.visible;
    }
    _tabArea->setVisible(!show);
    _suggestion->setVisible(show);
    // The buttons are rebuilt only when the view differs from the one on show. _suggestionBuilt
    // covers the first time, when a default view could compare equal to _shownSuggestion.
    if (!show || (_suggestionBuilt && view == _shownSuggestion)) return;
    _shownSuggestion = view;
    _suggestionBuilt = true;
    auto* layout = static_cast<QVBoxLayout*>(_suggestion->layout());
    // takeAt() hands over the layout item but not its widget, so both are released here; the
    // stretch has no widget. The widgets go by deleteLater(), as one of them may still be
    // delivering a click.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != nullptr) item->widget()->deleteLater();
        delete item;
    }
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* card = new SuggestionCard(view.limitOver, false, 1.0, _suggestion);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    QPointer<SearchScreen> self(this);
    auto* buttons = new VerticalChoiceButtons(
        view.limitOver ? QStringList() : view.keywords,
        [self](const QString& word) {
            if (!self) return;
            // The tapped word starts a search whose refresh may remove these very buttons, so it
            // runs after the click has been handled.
            QMetaObject::invokeMethod(
                self,
                [self, word] {
                    if (self) self->_model->alternativeKeywordTapped(word);
                },
                Qt::QueuedConnection);
        },
        _suggestion);
    buttons->setFixedWidth(SuggestionCard::kDesktopMaxWidth);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SearchScreen::_later(std::function<void()> f) {
    // A chip's choice arrives from inside its menu, which the rebuild it causes replaces.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void SearchScreen::_refreshChips(bool remakeNow) {
    if (!_params.isConnected) return;
    const auto& m = *_model;
    // Each text gathers the state its chips are built from; an unchanged text means that row can
    // stay. With wave value 1, genre -1 and results in the first two waves, the first one begins
    // "1/-1/110/". A new value shown by a chip has to be added here, or the chip will go stale.
    const QString signatures[2] = {
        QStringLiteral("%1/%2/%3%4%5/%6")
            .arg(int(m.epgWave()))
            .arg(m.epgGenre())
            .arg(m.hasAnyResultEpgResult(BroadcastType::tr))
            .arg(m.hasAnyResultEpgResult(BroadcastType::bs))
            .arg(m.hasAnyResultEpgResult(BroadcastType::cs))
            // The day-time menu starts at the current hour.
            .arg(_now().toSecsSinceEpoch() / 3600),
        QStringLiteral("%1/%2/%3/%4/%5")
            .arg(int(m.contentWave()))
            .arg(m.contentGenre())
            .arg(m.contentYearMonth() ? m.contentYearMonth()->toString(Qt::ISODate) : QString())
            .arg(m.contentMinDate() ? m.contentMinDate()->toString(Qt::ISODate) : QString())
            .arg(m.contentMaxDate() ? m.contentMaxDate()->toString(Qt::ISODate) : QString())};
    bool later = false;
    for (int tab : {0, 1}) {
        if (_chipRows[tab] != nullptr && _chipSignatures[tab] == signatures[tab]) continue;
        // A row that exists is remade on the next turn: the end of a run changes the waves'
        // enables, and remaking the chips and their menus then would lengthen the turn that
        // shows the first page. The first rows are made at once.
        if (_chipRows[tab] != nullptr && !remakeNow) {
            // The old signature is left in place, so the queued pass still sees the difference. It
            // works out the signatures again and thus includes changes made in the meantime.
            later = true;
            continue;
        }
        _chipSignatures[tab] = signatures[tab];
        _setChipRow(tab, _chipRowFor(tab));
    }
    // One queued pass serves both tabs and repeated refreshes.
    if (later && !_chipsPending) {
        _chipsPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _chipsPending = false;
                _refreshChips(true);
            },
            Qt::QueuedConnection);
    }
}

void SearchScreen::_setChipRow(int tab, QWidget* row) {
    auto* holder = _chipArea->widget(tab);
    // The old row is deleted at once, so the holder never has two rows. A choice that leads here
    // must therefore come through _later(), or the chip would be destroyed inside its own
    // callback. The holder itself stays, which keeps the stack's indexes valid.
    delete _chipRows[tab];
    _chipRows[tab] = row;
    row->setParent(holder);
    static_cast<QHBoxLayout*>(holder->layout())->addWidget(row);
}

void SearchScreen::_refreshChannelStrip() {
    if (_channels == nullptr) return;
    // Starts from the strip's present parameters, which keeps the tap callbacks set in
    // _buildResultArea(); a new Params would drop them.
    HorizontalChannelList::Params p = _channels->params();
    p.channels = _model->allChannels();
    p.ensureVisibleTick = _model->channelEnsureVisibleTick();
    p.enabledKeys = _model->keysWithResults();
    p.showAll = true;
    p.allEnabled = _model->showAllPage();
    _channels->setParams(std::move(p));
}

QWidget* SearchScreen::_chipRowFor(int tab) {
    // Made without a parent; _setChipRow() puts it into the tab's holder, which then owns it.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chipRow%1").arg(tab));
    auto* hl = new QHBoxLayout(row);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(8);
    QPointer<SearchScreen> self(this);
    const auto& m = *_model;
    if (tab == 0) {
        // Tells the wave menu which waves have guide results; the recorded tab below uses the
        // default selector without such a map.
        std::map<BroadcastType, bool> enables;
        for (BroadcastType t : {BroadcastType::tr, BroadcastType::bs, BroadcastType::cs})
            enables[t] = m.hasAnyResultEpgResult(t);
        hl->addWidget(broadcastWaveFilterChip(
            m.epgWave(),
            [self](BroadcastType t) {
                // The screen is checked at the choice and again when the queued call runs, because
                // it may go away between the two.
                if (self)
                    self->_later([self, t] {
                        if (self) self->_model->waveChosen(t);
                    });
            },
            std::make_shared<BroadcastSelectorWithEnableMap>(enables, false), false, row));
        // A picked time only scrolls the results: the chip keeps reading "日時".
        hl->addWidget(dayTimeFilterChip(
            [self](const QDateTime& t) {
                // Called directly, not through _later(): scrolling sets no filter and so does not
                // remake this row.
                if (self) self->scrollToTimeline(t);
            },
            std::nullopt, _now(), row));
        hl->addWidget(genreFilterChip(
            m.epgGenre(),
            [self](qint64 g) {
                if (self)
                    self->_later([self, g] {
                        if (self) self->_model->setEpgGenre(g);
                    });
            },
            false, row));
    } else {
        hl->addWidget(broadcastWaveFilterChip(
            m.contentWave(),
            [self](BroadcastType t) {
                if (self)
                    self->_later([self, t] {
                        if (self) self->_model->setContentWave(t);
                    });
            },
            std::make_shared<BroadcastSelectorDefault>(), false, row));
        // The earliest and latest recording dates are passed in as the span for the months on
        // offer.
        hl->addWidget(yearMonthFilterChip(
            m.contentMinDate(), m.contentMaxDate(),
            [self](std::optional<QDate> month) {
                if (self)
                    self->_later([self, month] {
                        if (self) self->_model->setContentYearMonth(month);
                    });
            },
            m.contentYearMonth(), _now(), row));
        hl->addWidget(genreFilterChip(
            m.contentGenre(),
            [self](qint64 g) {
                if (self)
                    self->_later([self, g] {
                        if (self) self->_model->setContentGenre(g);
                    });
            },
            false, row));
    }
    hl->addStretch(1);
    return row;
}

// ---- actions ------------------------------------------------------------------------------

bool SearchScreen::handleBack() {
    // One press closes an open menu and a second one leaves the screen. The result tells whether a
    // menu was closed; it is false even when the navigator was asked to go back.
    if (ui::closeActiveMenu()) return true;
    if (Navigator* nav = Navigator::of(this)) nav->maybePop();
    return false;
}

void SearchScreen::onCancel() {
    if (_field != nullptr) _field->clearFocus();
    // With the focus on the screen itself, keyPressEvent() goes on receiving Escape.
    setFocus(Qt::OtherFocusReason);
    (void)_model->searchItemsByKeyword(_model->keyword());
}

void SearchScreen::clearPressed() {
    _clearHovered = false;
    // Emptying the field also empties the model's text through textChanged; the search below then
    // runs with no keyword.
    if (_field != nullptr) _field->clear();
    (void)_model->searchItemsByKeyword(QString());
    _refreshHeader();
    QPointer<SearchScreen> self(this);
    // The focus is dropped on the next turn, after the press has been handled, and only if the
    // screen is still there and visible.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_field != nullptr) self->_field->clearFocus();
    });
}

// Looks for the trend word among the channels, the recordings and the guide, then lets
// _hotWordCounted() choose what to offer. The channels are searched at once, the other two one
// after the other by futures.
Future<void> SearchScreen::hotWordTapped(const QString& query) {
    // A row without a text (bad trend data) would search everything: nothing to do.
    if (trimmedText(query).isEmpty()) return makeReadyFuture();
    // The half-width form serves the local lookups only; the dialog, the web search and the model
    // get the word as it was tapped.
    const QString half = store::toHalfWidth(query);
    const QDateTime now = _now();
    bool channels = false;
    auto& db = store::DatabaseService::instance();
    try {
        // A failure here is logged and counts as no channel found, so the other lookups still take
        // place.
        channels = !db.channels().search(store::searchWords(half), std::nullopt, now).empty();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("search: the channels cannot be searched: ") +
                      QString::fromUtf8(e.what()),
                  QStringLiteral("search"));
    }
    store::LocalSearchIndex* index = db.searchIndex();
    if (index == nullptr) {
        // Without a search index the channels alone decide.
        _hotWordCounted(query, channels, false);
        return makeReadyFuture();
    }
    // Made on the first tap and then kept, so later taps use the same searcher.
    if (!_tapSearcher) _tapSearcher = std::make_unique<store::LocalSearcher>(*index);
    store::ContentSearch contentQuery;
    contentQuery.text = half;
    // Carries the first answer to the last step, since each continuation receives only the result
    // of the search just before it.
    auto recordings = std::make_shared<bool>(false);
    return _tapSearcher->searchContentHits(contentQuery)
        .then(this,
              [this, half, now, recordings](const store::ContentHits& hits) {
                  *recordings = !hits->empty();
                  return _tapSearcher->searchGuideHits({half, std::nullopt, now});
              })
        .then(this,
              [this, query, channels, recordings](const store::GuideHits& hits) {
                  _hotWordCounted(query, channels || !hits->empty(), *recordings);
              })
        .onError([](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const store::SearchSuperseded&) {
            } catch (const std::exception& x) {
                Logger::e(QStringLiteral("search: a trend word cannot be searched: ") +
                              QString::fromUtf8(x.what()),
                          QStringLiteral("search"));
            } catch (...) {
            }
        });
}

void SearchScreen::_hotWordCounted(const QString& query, bool programmes, bool recordings) {
    // Nothing found locally leaves nothing to choose, so the web search opens without asking.
    if (!programmes && !recordings) {
        (void)openGoogleSearchExternal(query);
        return;
    }
    showSearchChoiceDialog(this, query + QStringLiteral(" が見つかりました。"))
        .then(this, [this, query, programmes](const std::optional<SearchChoice>& choice) {
            // A dialog closed without a choice leaves the screen as it was.
            if (!choice) return;
            if (*choice == SearchChoice::web) {
                (void)openGoogleSearchExternal(query);
                return;
            }
            if (_params.isConnected) {
                // The chosen channel is cleared before the search starts. Both steps need a
                // connection, because without one there is a single tab and these tab indexes do
                // not exist.
                _scope.read(selectedChannelIdProvider).set(std::nullopt);
                // Programmes win when both kinds were found; the recorded tab is opened only when
                // recordings are all there is.
                _tabs->animateTo(programmes ? kProgrammeTab : kRecordedTab);
            }
            (void)_model->searchItemsByKeyword(query);
        });
}

// Ends the editing after a submitted text as well as after a history entry, which also hides the
// cancel button through the focus change.
void SearchScreen::_afterHistorySearch() {
    if (_field != nullptr) _field->clearFocus();
    setFocus(Qt::OtherFocusReason);
}

void SearchScreen::scrollToTimeline(const QDateTime& t) {
    // Does nothing when the model has no target for the time, or when the current page has no
    // attached list to scroll.
    const auto target = _model->timelineTarget(t);
    if (!target) return;
    SearchResultList* list = currentPageList();
    if (list == nullptr || !list->isAttached()) return;
    list->scrollToRow(static_cast<int>(*target));
}

// ---- events -------------------------------------------------------------------------------

void SearchScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        (void)handleBack();
        // Accepting the key keeps it from reaching a parent widget, which could go back a second
        // time.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SearchScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The tab bar and the header widgets do not exist in the TV edition, so the two calls below
    // would use null pointers.
    if (_tvLayout != nullptr) return;
    // Tab widths are worked out from the window's width and the clear button is placed by hand, so
    // neither follows a resize by itself.
    _refreshTabs();
    _refreshHeader();
}

void SearchScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // ResultCover paints this same gradient for the same height; a change here has to be made
    // there too, or the cover will stand out.
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::search
