/*
 * Turns ranking entries into genre chips that filter a list and into a card for one ranked
 * programme. A card starts with the vendor's data alone; start() or setEntry() leads to _lookUp(),
 * whose answer fills _related, then makes _programLikes, then repaints. Title and points come
 * straight from the entry, while the like row waits for _programLikes. Derived classes supply the
 * look-up, the likes and the menu rows through virtual methods, so the look-up must wait until
 * construction is over. A press shows the details, or on the TV opens or closes the action menu.
 */
#include "home/ranking_info_card.h"

#include "app/themes.h"
#include "connection/connection_providers.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "home/live_ranking.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/external_information.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"
#include "vendor/zeradeve_zudud.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace korvane::home {

using ui::PopupMenuOption;

namespace {

const QString kTag = QStringLiteral("ranking_info_card");
const QColor kGrey = QColor::fromRgba(0xFF7A7882);
const QColor kTitle = QColor::fromRgba(0xFFECEDEE);

// A genre chip's fill and text colours, the first state that holds winning.
struct GenreChipColors {
    QColor fill;
    QColor text;
};
// Focus beats hover and hover beats selection. A focused chip therefore looks the same selected or
// not, while a hovered one keeps two looks.
GenreChipColors genreChipColors(const QWidget* chip, bool focused, bool hovered, bool selected) {
    const ThemeData& theme = ui::themeOf(chip);
    if (focused) return {MyAppTheme::cmnColorAtvButtonAFocusedFill(), theme.colorScheme.surface};
    if (hovered)
        return selected
                   ? GenreChipColors{QColor::fromRgba(0xFF605687), MyAppTheme::colorBTWhite(theme)}
                   : GenreChipColors{QColor::fromRgba(0xFF414146), QColor::fromRgba(0xFFA2A4AA)};
    if (selected)
        return {ui::isDesktop() ? MyAppTheme::mainDarkColor(theme) : QColor::fromRgba(0xFF342E4C),
                ui::isTv() ? theme.colorScheme.primary : MyAppTheme::colorBTWhite(theme)};
    return {MyAppTheme::mainBackColor(theme), QColor::fromRgba(0xFFA2A4AA)};
}

// One genre chip: a rounded button with its label.
class GenreChipButton final : public ui::InteractiveButton {
  public:
    // Weight and width are fixed here from the selected flag, which has no setter, so
    // GenreChipRow::setChips() makes new buttons when the selection moves.
    GenreChipButton(const GenreChip& chip, bool selected, GenreChipRow::Look look, QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
          _selected(selected),
          _look(look) {
        setObjectName(QStringLiteral("genreChip"));
        setText(chip.label);
        setAccessibleName(chip.label);
        QFont f = font();
        if (look == GenreChipRow::Look::ranking) {
            f.setPixelSize(12);
            f.setWeight(selected ? QFont::Bold : QFont::Medium);
            setFont(f);
            setFixedSize(QFontMetrics(f).horizontalAdvance(chip.label) + 24 + 2, 29);
        } else {
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            f.setPixelSize(ui::isTv() ? 12 : 14);
            f.setWeight(ui::isTv() ? QFont::DemiBold : selected ? QFont::Bold : QFont::Normal);
            // The font is stored on the button because paintEvent() draws with font(), and the
            // width is measured with the same one. A 30 wide label gives 55 and is raised to 64; a
            // 50 wide one gives 75.
            setFont(f);
            // 12 of padding either side of the label, as high as the row.
            setFixedSize(std::max(64, QFontMetrics(f).horizontalAdvance(chip.label) + 24 + 1),
                         GenreChipRow::kGridHeight);
        }
        setCheckable(false);
    }
    [[nodiscard]] bool isSelectedChip() const { return _selected; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [bg, fg] = genreChipColors(this, isFocused(), isHovered(), _selected);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, bg);
        p.setPen(fg);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void interactionChanged(InteractionChange change) override {
        if (change == InteractionChange::focus && isFocused() && ui::isTv() &&
            _look == GenreChipRow::Look::grid)
            ui::scrollIntoView(this);
        update();
    }

  private:
    bool _selected;
    GenreChipRow::Look _look;
};

}  // namespace

// Index 0 gives rank1 and index 9 gives rank10; index 25 is held at rank10 and a negative index at
// rank1.
QString rankBadgePath(int index) {
    const int n = std::clamp(index + 1, 1, 10);
    return QStringLiteral("assets/icons/rank%1.svg").arg(n);
}

// Codes above 15 share the name of 15, so 20 reads like 15. A negative code is not looked up at
// all, and a code without a name falls back to the dash.
QString rankingGenreLabel(qint64 majorGenre) {
    if (majorGenre < 0) return QStringLiteral("-");
    return store::majorGenreName(std::min<qint64>(majorGenre, 15)).value_or(QStringLiteral("-"));
}

qint64 rankingGenreCode(const RankingInfo& entry) {
    return rowEpgInfo(entry).stream().krgenrecode();
}

std::unique_ptr<vendor::ProgramLikes> rankingEntryLikes(const RankingInfo& r) {
    vendor::RankingInfo row;
    row.epgInfo = rowEpgInfo(r);
    row.title = r.value(QStringLiteral("title")).toString();
    row.waveSource = rowWave(r);
    row.startEpoch = r.value(QStringLiteral("startEpoch")).toLongLong();
    row.endEpoch = r.value(QStringLiteral("endEpoch")).toLongLong();
    row.rank = r.value(QStringLiteral("rank")).toInt();
    row.count = rowCount(r);
    return std::make_unique<vendor::ProgramLikesRankingInfo>(row);
}

// Entries with the codes 3, 7, 3 give the chips for all, 3 and 7. The first chip takes part in the
// duplicate check too, so an entry whose code equals kAllGenres adds no chip.
QList<GenreChip> genreChipsOf(const QList<RankingInfo>& list) {
    QList<GenreChip> chips{{kAllGenres, QStringLiteral("すべて")}};
    for (const RankingInfo& e : list) {
        const int code = static_cast<int>(rankingGenreCode(e));
        const bool known = std::any_of(chips.begin(), chips.end(),
                                       [code](const GenreChip& c) { return c.value == code; });
        if (!known) chips.push_back({code, rankingGenreLabel(code)});
    }
    return chips;
}

QList<RankingInfo> filteredByGenre(const QList<RankingInfo>& list, int value) {
    if (value == kAllGenres) return list;
    QList<RankingInfo> out;
    for (const RankingInfo& e : list)
        if (rankingGenreCode(e) == value) out.push_back(e);
    return out;
}

// ---------------------------------------------------------------------------------------

GenreChipRow::GenreChipRow(std::function<void(int)> onSelected, Look look, QWidget* parent)
    : QWidget(parent), _onSelected(std::move(onSelected)), _look(look) {
    setObjectName(QStringLiteral("genreChipRow"));
    auto* row = new QHBoxLayout(this);
    if (look == Look::ranking) {
        row->setContentsMargins(16, 0, 8, 0);
        row->setSpacing(8);
    } else {
        // The first chip 16 in, the others 12 apart.
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        setFixedHeight(kGridHeight);
    }
}

void GenreChipRow::setChips(const QList<GenreChip>& chips, int selected) {
    // _built lets the first call through even when it asks for no chips and the default selection,
    // which would otherwise equal the initial state and return early.
    if (_built && chips == _chips && selected == _selected) return;
    _built = true;
    _chips = chips;
    _selected = selected;
    auto* row = static_cast<QHBoxLayout*>(layout());
    QWidget* focused = nullptr;
    // A chip's own click can lead back here through _onSelected, so the old buttons are hidden at
    // once but deleted only when control is back in the event loop; deleting the sender inside its
    // own signal could crash. Focus is read before hide(), which takes it away.
    for (auto* b : _buttons) {
        if (b->hasFocus()) focused = b;
        b->hide();
        b->deleteLater();
    }
    _buttons.clear();
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    int focusIndex = -1;
    for (int i = 0; i < chips.size(); ++i) {
        auto* b = new GenreChipButton(chips[i], chips[i].value == selected, _look, this);
        const int value = chips[i].value;
        connect(b, &QAbstractButton::clicked, this, [this, value] {
            if (_onSelected) _onSelected(value);
        });
        row->addWidget(b);
        _buttons << b;
        // Focus moves to the newly selected chip only if an old chip had it, so a rebuild does not
        // pull focus from elsewhere. If no chip carries the selected value, none is focused.
        if (focused && value == selected) focusIndex = i;
    }
    row->addStretch();
    if (focusIndex >= 0) _buttons[focusIndex]->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------

RankingInfoCardBase::RankingInfoCardBase(LiveCardContext context, RankingInfo entry, int index,
                                         QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _ctx(std::move(context)),
      _entry(std::move(entry)),
      _index(index) {
    setObjectName(QStringLiteral("RankingInfoCard"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Read once: the card keeps the mode it was made in.
    _tunerless = isTunerlessMode(_ctx.scope->read(krConnectionStateProvider).value());
    // One scale for the card's life, so that its size and its drawing agree.
    _ratio = ui::isTv() ? ui::sizeRatio(parent ? parent : this) : 1.0;
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &RankingInfoCardBase::_onPressed);
    // The menu callbacks hold a QPointer, which turns null when the card is destroyed, so a late
    // call returns instead of touching a dead card.
    QPointer<RankingInfoCardBase> self(this);
    _menu = ui::cmnPopupMenuButton<PopupMenuOption>(
        this,
        [self]() {
            QList<ui::PopupMenuEntry*> out;
            if (!self) return out;
            const ThemeData& theme = ui::themeOf(self);
            for (const PopupMenuOption o : self->menuOptions()) {
                const bool details = o == PopupMenuOption::showProgramDetails ||
                                     o == PopupMenuOption::showProgramDetailsWithError;
                auto d = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), !details);
                d.submenu = details || o == PopupMenuOption::checkOverlapped;
                out << ui::createPopupMenuItem(d, theme);
            }
            return out;
        },
        [self](PopupMenuOption o) {
            if (self) self->runOption(o);
        });
    _menu->setParent(this);
    if (tv()) {
        // On the TV a press opens _tvMenu instead, so this button stays hidden and resizeEvent()
        // does not place it.
        _menu->hide();
        _tvMenu = new ui::MenuController(this);
        // The first callback below takes the card out of the open-menu registry, the second puts
        // it in together with a way to close the menu. Both also repaint the card. Registering and
        // unregistering must stay paired on the same card pointer.
        ui::actionMenu(
            {}, [this](QWidget*, ui::MenuController*) -> QWidget* { return this; }, this, _tvMenu,
            [self] {
                if (!self) return;
                ui::unregisterOpenMenu(self.data());
                self->update();
            },
            [self] {
                if (!self) return;
                ui::registerOpenMenu(self.data(), [self] {
                    if (self && self->_tvMenu->isOpen()) self->_tvMenu->close();
                });
                self->update();
            });
        ui::wrapIfFirstForTv(_index == 0, _tvMenu, this);
    }
    connect(&_ctx.scope->read(programLikesProvider), &NotifierBase::changed, this,
            [this] { update(); });
}

// Defined here, where ProgramLikes is a complete type; the header only declares it, and the
// unique_ptr member cannot be destroyed without the full definition.
RankingInfoCardBase::~RankingInfoCardBase() = default;

bool RankingInfoCardBase::tv() const { return ui::isTv(); }

double RankingInfoCardBase::ratio() const { return _ratio; }

QSize RankingInfoCardBase::sizeHint() const {
    const double r = ratio();
    // The badge and the body both stand 16 below the card's top.
    return tv() ? QSize(qRound(530 * r), qRound(276 * r)) : QSize(351, 187);
}

// Kept out of the constructor because _lookUp() calls pure virtual methods, which can be reached
// only once the derived object is built.
void RankingInfoCardBase::start() { _lookUp(); }

void RankingInfoCardBase::setEntry(RankingInfo entry, int index) {
    // Compared before the move below. An entry that only changed its place keeps its look-up
    // result and is just redrawn with the new badge; one whose look-up is still running is looked
    // up again.
    const bool sameEntry = entry == _entry;
    _entry = std::move(entry);
    _index = index;
    if (sameEntry && _lookedUp) {
        update();
        return;
    }
    // A new entry: nothing of the previous one may stay (its like, its details, its
    // reservation), even if the new entry's look-up finds nothing.
    _related.reset();
    _programLikes.reset();
    _lookUp();
}

void RankingInfoCardBase::_lookUp() {
    // The callback captures this number. If entry A started as 1 and B as 2, A's late answer finds
    // 2 in the card and is dropped.
    const quint64 generation = ++_generation;
    _lookedUp = false;
    _related.reset();
    _programLikes.reset();
    update();
    QPointer<RankingInfoCardBase> self(this);
    auto done = [self, generation](std::optional<QVariantMap> found) {
        if (!self || self->_generation != generation) return;  // an older entry's answer
        self->_related = std::move(found);
        self->_lookedUp = true;
        // The order counts: _related is already set and the derived class has taken in the answer
        // by the time makeProgramLikes() runs, so the likes can be built from the counterpart.
        self->relatedContentsFound();
        self->_programLikes = self->makeProgramLikes();
        if (self->_programLikes) self->_programLikes->fetchProgramLikes(*self->_ctx.scope);
        self->update();
    };
    if (_tunerless) {
        done(std::nullopt);
        return;
    }
    // A failed future counts as no counterpart, so the card goes on with the ranking data alone
    // instead of staying in the waiting state.
    updateRelatedContents().subscribe([done](const Future<std::optional<QVariantMap>>& f) {
        done(f.hasValue() ? f.value() : std::nullopt);
    });
}

// Without _programLikes, which is the case until the look-up answers, the default state is
// returned. Otherwise each call, and so each repaint of the like row, asks for the likes again and
// then copies what is known at that moment.
LikeState RankingInfoCardBase::likeState() const {
    LikeState s;
    if (!_programLikes) return s;
    _programLikes->fetchProgramLikes(*_ctx.scope);
    s.isFetched = _programLikes->fetched;
    s.liked = _programLikes->liked;
    s.likes = _programLikes->likes;
    return s;
}

QString RankingInfoCardBase::likesKey() const {
    if (!_programLikes) return {};
    if (_programLikes->stateKey) return *_programLikes->stateKey;
    const auto p = _programLikes->programme();
    return p ? p->stateKey() : QString();
}

QString RankingInfoCardBase::pointsText() const {
    return QString::number(rowCount(_entry)) + QStringLiteral("pt");
}

QString RankingInfoCardBase::title() const {
    return _entry.value(QStringLiteral("title")).toString();
}

QString RankingInfoCardBase::timeText() const {
    // Instants either way, shown on Japan's wall clock whatever the machine's zone.
    QDateTime start, end;
    if (const auto t = relatedTimes()) {
        start = t->first;
        end = t->second;
    } else {
        start = QDateTime::fromSecsSinceEpoch(
            _entry.value(QStringLiteral("startEpoch")).toLongLong(), Qt::UTC);
        end = QDateTime::fromSecsSinceEpoch(_entry.value(QStringLiteral("endEpoch")).toLongLong(),
                                            Qt::UTC);
    }
    return store::formatProgramRange(KorvaneConverter::toJapanWallClock(start),
                                     KorvaneConverter::toJapanWallClock(end), tv(), true);
}

QString RankingInfoCardBase::genreLine() const {
    const QString label = itemGenreString();
    if (_related) {
        const QVariant name = _related->value(QStringLiteral("channel_name"));
        if (name.typeId() == QMetaType::QString)
            return name.toString() + QStringLiteral("  |  ") + label;
    }
    return label;
}

void RankingInfoCardBase::runOption(PopupMenuOption option) {
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            toggleLike();
            break;
        case PopupMenuOption::showProgramDetails:
        case PopupMenuOption::showProgramDetailsWithError:
            showProgramDetails();
            break;
        // Options not handled here go to the derived class. The base runOtherOption() does
        // nothing, so a new option in menuOptions() has no effect until one of the two handles it.
        default:
            runOtherOption(option);
            break;
    }
}

void RankingInfoCardBase::toggleLike() {
    if (!_programLikes) {
        Logger::e(QStringLiteral("[ranking_info_card] programLikes is null, internal error"), kTag);
        return;
    }
    // The hook decides when the context supplies one. Both the hooks object and the function in it
    // are tested, as either may be empty.
    const bool points = _ctx.hooks && _ctx.hooks->pointsSignedIn
                            ? _ctx.hooks->pointsSignedIn()
                            : vendor::ZeradeveZudud::didActivateTallymo();
    QPointer<RankingInfoCardBase> self(this);
    _programLikes->toggleLike(points, 5, QPointer<QObject>(this), *_ctx.scope, false)
        .subscribe([self](const auto&) {
            if (self) self->update();
        });
}

void RankingInfoCardBase::_onPressed() {
    if (!tv()) {
        showProgramDetails();
        return;
    }
    if (_tvMenu == nullptr) return;
    if (_tvMenu->isOpen()) {
        _tvMenu->close();
        return;
    }
    const ThemeData& theme = ui::themeOf(this);
    const bool liked = likeState().liked;
    const QList<PopupMenuOption> options = menuOptions();
    // Decides which row gets the focus: a reservation row if there is one, else the details row.
    // With like, details and createReservation in the list, the details row is passed over.
    const bool hasReservationRow =
        std::any_of(options.begin(), options.end(), [](PopupMenuOption o) {
            return o == PopupMenuOption::createReservation ||
                   o == PopupMenuOption::editReservation || o == PopupMenuOption::deleteReservation;
        });
    QPointer<RankingInfoCardBase> self(this);
    QList<QWidget*> rows;
    ui::ActionMenuItem* focus = nullptr;
    for (const PopupMenuOption o : options) {
        const bool likeRow = o == PopupMenuOption::like || o == PopupMenuOption::unlike;
        const bool details = o == PopupMenuOption::showProgramDetails ||
                             o == PopupMenuOption::showProgramDetailsWithError;
        ui::ActionMenuItem::Params p;
        p.screenSize = ui::screenSizeOf(this);
        p.theme = &theme;
        p.width = qRound(397 * ratio());
        p.autofocus = (details && !hasReservationRow) || o == PopupMenuOption::createReservation ||
                      o == PopupMenuOption::editReservation ||
                      o == PopupMenuOption::deleteReservation;
        if (likeRow && liked) p.accentColor = theme.colorScheme.primary;
        p.useAccent = likeRow && liked;
        ui::PopupMenuItemView view{ui::optionLabel(o), ui::getPopupMenuIconPath(o), !details,
                                   details || o == PopupMenuOption::checkOverlapped, true};
        p.builder = [view, &theme, self](bool highlighted) {
            return ui::createActionMenuItem(view, theme, highlighted, {}, self.data());
        };
        p.onPressed = [self, o] {
            if (!self) return;
            self->_tvMenu->close();
            self->runOption(o);
        };
        auto* row = new ui::ActionMenuItem(std::move(p));
        row->setObjectName(QStringLiteral("actionMenuRow"));
        row->setAccessibleName(view.label);
        if (row->autofocusRow() && focus == nullptr) focus = row;
        rows << row;
    }
    _tvMenu->popup()->setItems(rows);
    // The card is moved first, with a duration of zero, so that the menu opens with the card
    // already in place.
    ui::scrollIntoView(this, 0.35, std::chrono::milliseconds(0));
    _tvMenu->open();
    if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
}

void RankingInfoCardBase::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::focus && isFocused() && tv()) ui::scrollIntoView(this);
    update();
}

void RankingInfoCardBase::resizeEvent(QResizeEvent* e) {
    ui::InteractiveButton::resizeEvent(e);
    // In the 351 wide card the button spans 303 to 327. paintEvent() ends its text at 327 and
    // shortens the title by 24, so the title stops where the button starts; change these numbers
    // together.
    if (!tv()) _menu->setGeometry(width() - 24 - 24, 16 + 6, 24, 30);
}

void RankingInfoCardBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeData& theme = ui::themeOf(this);
    const bool isTv = tv();
    const double r = ratio();
    const QColor primary = theme.colorScheme.primary;
    const bool highlighted = isFocused() || isHovered();

    // The body, right of the badge's column, with its accent bar.
    const QRectF body(isTv ? 56 * r : 38, 16 * r, isTv ? 448 * r : 313, isTv ? 252 * r : 171);
    // Only the body and its text are enlarged, about the body's centre: at a ratio of 1 the width
    // of 448 grows by 11.2 on each side and ends at 515.2 in the 530 wide card.
    if (isTv && isFocused()) {
        p.translate(body.center());
        p.scale(1.05, 1.05);
        p.translate(-body.center());
    }
    p.fillRect(body, MyAppTheme::mainBackColor(theme));
    if (!highlighted) p.fillRect(QRectF(body.left(), body.top(), 3 * r, body.height()), primary);
    // Frame and accent bar exclude each other. The frame's pen is 4 wide and centred 2 outside the
    // body, so its inner edge meets the body's edge and covers no content.
    if (highlighted) {
        p.setPen(QPen(MyAppTheme::colorBTWhite(theme), 4 * r));
        p.setBrush(Qt::NoBrush);
        p.drawRect(body.adjusted(-2 * r, -2 * r, 2 * r, 2 * r));
    }

    const QRectF in = body.adjusted(20 * r, 10 * r, -24 * r, -16 * r);
    double y = in.top();
    QFont base = font();

    QFont pts = base;
    pts.setPixelSize(qRound((isTv ? 22 : 12) * r));
    p.setFont(pts);
    p.setPen(primary);
    const QFontMetricsF pm(pts);
    p.drawText(QRectF(in.left(), y, in.width(), pm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               pointsText());
    y += pm.height() + 14 * r;

    QFont tf = base;
    tf.setPixelSize(qRound((isTv ? 30 : 18) * r));
    tf.setWeight(QFont::Medium);
    p.setFont(tf);
    p.setPen(kTitle);
    const QFontMetricsF tm(tf);
    const double titleW = in.width() - (isTv ? 0 : 24);
    // Two lines at most, the second cut with an ellipsis.
    QString first = title();
    QString second;
    if (tm.horizontalAdvance(first) > titleW) {
        // Finds the longest start of the title that fits by dropping one character at a time,
        // without regard to word ends. At least one stays on the first line even if it is too
        // wide, which also ends the loop; the second line gets the rest.
        int cut = first.size();
        while (cut > 1 && tm.horizontalAdvance(first.left(cut)) > titleW) --cut;
        second = tm.elidedText(first.mid(cut), Qt::ElideRight, titleW);
        first = first.left(cut);
    }
    p.drawText(QRectF(in.left(), y, titleW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        p.drawText(QRectF(in.left(), y + tm.height(), titleW, tm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, second);

    QFont sf = base;
    sf.setPixelSize(qRound((isTv ? 22 : 12) * r));
    const QFontMetricsF sm(sf);
    QFont gf = sf;
    gf.setWeight(QFont::Medium);
    const double genreH = sm.height() * 1.3;
    // The lower rows are placed upwards from the bottom edge, so they keep their place whether the
    // title takes one line or two.
    const double genreTop = in.bottom() - genreH;
    // Like count, marks and air time share this condition: none of them is drawn until the look-up
    // has answered and made the likes.
    if (_programLikes) {
        const double rowTop = genreTop - (isTv ? 6 * r : 4) - std::max(16.0, sm.height());
        double x = in.left();
        ui::LikeBadgeStyle s;
        s.likedColor = primary;
        s.normalColor = kGrey;
        s.fontSize = 12;
        x += ui::LikeCountBadge::paint(p, QPointF(x, rowTop), s, likeState(), base) + 8;
        for (const QString& mark : contentsInfoLabel()) {
            const QPixmap icon = ui::svgPixmap(ui::assetFile(mark), QSize(16, 16));
            // A mark is 16 wide with 2 on either side, then a gap of 8: from x = 100 it is drawn
            // at 102 and the next starts at 128. The air time gets the width that is left.
            p.drawPixmap(QPointF(x + 2, rowTop), icon);
            x += 20 + 8;
        }
        p.setFont(sf);
        p.setPen(kGrey);
        p.drawText(QRectF(x, rowTop, in.right() - x, std::max(16.0, sm.height())),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(timeText(), Qt::ElideRight, in.right() - x));
    }
    p.setFont(gf);
    p.setPen(kGrey);
    p.drawText(QRectF(in.left(), genreTop, in.width(), genreH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(gf).elidedText(genreLine(), Qt::ElideRight, in.width()));

    // Undoes the enlargement so that the badge keeps its size and place on focus. The badge is
    // drawn last because it overlaps the body: off the TV it reaches 50 while the body starts at
    // 38.
    p.resetTransform();
    const int side = qRound((isTv ? 84 : 50) * r);
    const QPixmap badge = ui::tintedSvg(ui::assetFile(badgePath()), QSize(side, side),
                                        MyAppTheme::mainDarkColor(theme), devicePixelRatioF());
    p.drawPixmap(QRectF(0, 16 * r, side, side), badge, QRectF(badge.rect()));
}

}  // namespace korvane::home
