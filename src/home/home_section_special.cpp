/*
 * Shows a band with logo, keyword chips and a carousel for the first special list, limited to
 * programmes of today and tomorrow in Japan. rebuild() leads from provider state to widgets: it
 * filters and sorts the programmes, derives the keywords, narrows by the selected one and replaces
 * chips and cards. A chip click stores its index and rebuilds; a card click or a carousel index
 * ends in _open, which converts the guide entry and calls the showDetail hook. Without a list the
 * band collapses, and while the list's search runs a spinner stands in for chips and carousel.
 */
#include "home/home_section_special.h"

#include "app/style.h"
#include "app/themes.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "home/simple_carousel.h"
#include "home/special_item_card.h"
#include "reservations/item_detail_opener.h"
#include "store/guide/special_list_provider.h"
#include "tuner/tuner_providers.h"
#include "ui/cached_svg.h"
#include "ui/desktop_scroll.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/icons.h"
#include "ui/interactive_button.h"
#include "ui/loading_indicator.h"
#include "ui/scroll_into_view.h"
#include "ui/ui_env.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>

namespace korvane::home {

namespace {

const QString kTag = QStringLiteral("special");

// The start from the guide match, or none when any link to it is missing; callers then fall back
// on the list's own startTime.
std::optional<QDateTime> matchedStart(const store::SpecialProgram& p) {
    if (p.epgInfo && p.epgInfo->epgBase && p.epgInfo->epgBase->scheduledStartTime)
        return p.epgInfo->epgBase->scheduledStartTime;
    return std::nullopt;
}

std::optional<QDateTime> matchedEnd(const store::SpecialProgram& p) {
    if (p.epgInfo && p.epgInfo->epgBase && p.epgInfo->epgBase->scheduledEndTime)
        return p.epgInfo->epgBase->scheduledEndTime;
    return std::nullopt;
}

// The Japan calendar date of a time: one written without an offset is already Japan time.
QDate japanDate(const QDateTime& t) {
    if (t.timeSpec() == Qt::LocalTime) return t.date();
    // The date can differ from the one written: 15:30 UTC is already 00:30 of the next day in
    // Japan.
    return KorvaneConverter::toJapanWallClock(t).date();
}

// One keyword chip: a stadium, filled by its state.
class KeywordChip final : public ui::InteractiveButton {
  public:
    KeywordChip(const QString& text, bool selected, QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
          _selected(selected) {
        setObjectName(QStringLiteral("specialKeywordChip"));
        setText(text);
        setAccessibleName(text);
        setCheckable(false);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        setFont(f);
        const QFontMetrics fm(f);
        const int h = ui::isDesktop() ? 30 : fm.height() + 16;
        // The text gets 12 pixels on either side. The size is fixed here, as a chip's text does
        // not change after this.
        setFixedSize(fm.horizontalAdvance(text) + 24, h);
    }
    [[nodiscard]] bool selected() const { return _selected; }

  protected:
    void interactionChanged(InteractionChange change) override {
        // On TV the focus can move to a chip that is scrolled out of the row, so the chip brings
        // itself into view.
        if (change == InteractionChange::focus && isFocused() && ui::isTv())
            ui::scrollIntoView(this);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& theme = ui::themeOf(this);
        const QColor primary = theme.colorScheme.primary;
        const QColor surface = theme.colorScheme.surface;
        const bool tv = ui::isTv();
        QColor fill;
        QColor text;
        // The first match wins: TV focus goes before hover, and hover before the plain selected
        // look.
        if (tv && isFocused()) {
            fill = MyAppTheme::cmnColorAtvButtonAFocusedFill();
            text = surface;
        } else if (isHovered() && _selected) {
            fill = QColor::fromRgba(0xFFD1C7FF);
            text = surface;
        } else if (isHovered()) {
            fill = QColor::fromRgba(0xFF202122);
            text = MyAppTheme::colorBTWhite(theme);
        } else if (_selected && tv) {
            fill = QColor::fromRgba(0xFF342E4C);
            text = primary;
        } else if (_selected) {
            fill = primary;
            text = surface;
        } else {
            fill = surface;
            text = QColor::fromRgba(0xFFA2A4AA);
        }
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, fill);
        if (tv) {
            p.setPen(QPen(_selected ? primary : QColor(Qt::black), 1));
            p.drawPath(path);
        }
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, this->text());
    }

  private:
    // Set once: a new selection gives new chips in _buildChips, it does not alter this one.
    bool _selected;
};

}  // namespace

QList<store::SpecialProgram> buildSpecialFilteredList(const QList<store::SpecialProgram>& programs,
                                                      const QDateTime& now) {
    // Calendar dates in Japan: a programme a week ahead or a week ago is on the same weekday
    // but not today or tomorrow.
    const QDate today = KorvaneConverter::toJapanWallClock(now).date();
    const QDate tomorrow = today.addDays(1);
    QList<store::SpecialProgram> kept;
    for (const auto& p : programs) {
        // The guide's start goes before the list's, so a programme that was moved to another day
        // is judged by its new date.
        const QDate day = japanDate(matchedStart(p).value_or(p.startTime));
        if (day != today && day != tomorrow) continue;
        // A programme ending at 21:00 is dropped at 21:00 sharp. One without a known end stays for
        // as long as its date fits.
        if (const auto end = matchedEnd(p); end && !(now < *end)) continue;
        kept << p;
    }
    // Programmes with a guide start come first, by that start, then the rest by the list's start.
    // The stable sort keeps the list's order for equal times.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        const auto sa = matchedStart(a);
        const auto sb = matchedStart(b);
        // Just one of the two has a guide start: that one goes first, whatever the times are.
        if (sa.has_value() != sb.has_value()) return sa.has_value();
        if (sa) return *sa < *sb;
        return a.startTime < b.startTime;
    });
    return kept;
}

// Entry 0 stands for all programmes; the keywords follow in order of first appearance. Programmes
// with A, B and with B, C give the first entry, then A, B, C.
QStringList buildSpecialKeywordList(const QList<store::SpecialProgram>& filtered) {
    QStringList out{QStringLiteral("すべて")};
    for (const auto& p : filtered)
        for (const QString& k : p.keywords)
            if (!out.contains(k)) out << k;
    return out;
}

QList<store::SpecialProgram> specialShownPrograms(const QList<store::SpecialProgram>& filtered,
                                                  const QStringList& keywords, int index) {
    // An index outside the keyword list gives an empty result instead of a read past its end.
    if (index < 0 || index >= keywords.size()) return {};
    // Entry 0 is not a keyword of any programme's own, so it must not reach the comparison below.
    if (index == 0) return filtered;
    QList<store::SpecialProgram> out;
    for (const auto& p : filtered)
        if (p.keywords.contains(keywords[index])) out << p;
    return out;
}

HomeSectionSpecial::HomeSectionSpecial(LiveCardContext context, std::function<void()> onDown,
                                       QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)), _onDown(std::move(onDown)) {
    setObjectName(QStringLiteral("HomeSectionSpecial"));
    _background = QPixmap(ui::assetFile(QStringLiteral("assets/images/wahtsnew_background.png")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _band = new QWidget(this);
    _band->setObjectName(QStringLiteral("specialBand"));
    outer->addWidget(_band);
    auto* col = new QVBoxLayout(_band);
    col->setContentsMargins(0, 36, 0, 36);
    col->setSpacing(0);

    _header = new QWidget(_band);
    _header->setObjectName(QStringLiteral("specialHeader"));
    _logo = new ui::CachedSvg(QString(), nullptr, _header);
    _logo->setObjectName(QStringLiteral("specialLogo"));
    _description = new QLabel(_header);
    _description->setObjectName(QStringLiteral("specialDescription"));
    QFont df = _description->font();
    df.setPixelSize(10);
    df.setWeight(QFont::Medium);
    _description->setFont(df);
    QPalette pal = _description->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFFECEDEE));
    _description->setPalette(pal);
    // The logo's size is known only once it has loaded, so the fixed size is set again then.
    connect(_logo, &ui::CachedSvg::loaded, this, [this] {
        _logo->setFixedSize(_logo->sizeHint());
        _logo->update();
    });
    col->addWidget(_header);

    _loading = new QWidget(_band);
    _loading->setObjectName(QStringLiteral("specialLoading"));
    _loading->setFixedHeight(200);
    auto* ll = new QVBoxLayout(_loading);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new ui::Spinner(32, 3, ui::themeOf(this).colorScheme.primary, _loading), 0,
                  Qt::AlignCenter);
    col->addWidget(_loading);

    col->addSpacing(24);
    _chipBox = new QWidget;
    _chipBox->setAutoFillBackground(false);
    auto* chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setAutoFillBackground(false);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setWidget(_chipBox);
    // setWidget() turns the box's background fill on, so it is turned off again here; otherwise
    // the box would cover the band's picture.
    _chipBox->setAutoFillBackground(false);
    chipScroll->setFixedHeight(46);
    _chipRow = new ui::HorizontalScrollButtons(chipScroll, std::nullopt,
                                               QColor::fromRgba(0xFF342874), _band);
    _chipRow->setObjectName(QStringLiteral("specialChips"));
    _chipRow->setFixedHeight(46);
    auto* cl = new QHBoxLayout(_chipBox);
    cl->setContentsMargins(16, 0, 0, 0);
    cl->setSpacing(12);
    // The stretch stays last and pushes the chips to the left; _buildChips inserts them before it.
    cl->addStretch();
    col->addWidget(_chipRow);
    col->addSpacing(34);
    _carousel = new SimpleCarousel([this](int i) { openProgram(i); }, _onDown, _band);
    col->addWidget(_carousel);

    auto& controller = _ctx.scope->read(store::specialListController);
    connect(&controller, &NotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
}

// isHidden() reads the widget's own flag, so the answer also holds while the section is not on
// screen, when isVisible() would be false.
bool HomeSectionSpecial::showsLoading() const { return !_collapsed && !_loading->isHidden(); }

void HomeSectionSpecial::rebuild() {
    ++_builds;
    const store::SpecialListState& state = _ctx.scope->read(store::specialListController).value();
    const bool collapsed = state.lists.isEmpty();
    // Compared before _collapsed is overwritten, so this runs only on the step from collapsed to
    // shown.
    if (_collapsed && !collapsed) ui::reensureFocusVisible();
    _collapsed = collapsed;
    _band->setVisible(!collapsed);
    if (collapsed) {
        // Emptied as well, so that openProgram finds nothing to open while the band is collapsed.
        _keywords.clear();
        _shown.clear();
        _carousel->setItems({});
        return;
    }
    const store::SpecialList& list = state.lists.first();
    _buildHeader(list);
    const bool loading = !list.searchCompleted();
    _loading->setVisible(loading);
    _chipRow->setVisible(!loading);
    _carousel->setVisible(!loading);
    // The header is already up to date here. Chips and cards of an earlier build stay as they are,
    // but hidden, until the search is complete.
    if (loading) return;
    const auto filtered = buildSpecialFilteredList(
        list.programs, _ctx.clock ? _ctx.clock->now() : QDateTime::currentDateTimeUtc());
    // The order matters: the keywords come from the filtered programmes, and _selected is an index
    // into these keywords.
    _keywords = buildSpecialKeywordList(filtered);
    _shown = specialShownPrograms(filtered, _keywords, _selected);
    _buildChips();
    const bool tunerless = isTunerlessMode(_ctx.scope->read(krConnectionStateProvider).value());
    QList<QWidget*> pages;
    for (int i = 0; i < _shown.size(); ++i) {
        // The card's own click opens its programme, while the card is still there.
        auto self = std::make_shared<QPointer<QWidget>>();
        // The callback needs the card it is being passed to, so it gets a holder that is filled
        // once the card exists. The programme is captured by value because _shown is replaced at
        // the next rebuild.
        auto* card = new SpecialItemCard(_shown[i], tunerless, [this, program = _shown[i], self] {
            if (*self) _open(program, *self);
        });
        *self = card;
        pages << card;
    }
    _carousel->setItems(pages);
}

void HomeSectionSpecial::_buildHeader(const store::SpecialList& list) {
    const QString name = ui::SvgIconCache::shared().fileNameOfUrl(list.logoUrl);
    // Set only when it differs, as this also runs on every rebuild and on a change between wide
    // and narrow.
    if (name != _logo->fileName()) {
        _logo->setFileName(name);
        _logo->setFixedSize(_logo->sizeHint());
    }
    _description->setText(list.description);
    // A widget takes a new layout only when it has none. Deleting the old one leaves the logo and
    // the description alive, as they are children of _header.
    delete _header->layout();
    const bool wide = Style::isWideLayout(width());
    _description->setWordWrap(!wide);
    if (wide) {
        auto* l = new QHBoxLayout(_header);
        l->setContentsMargins(16, 0, 0, 0);
        l->setSpacing(40);
        l->addWidget(_logo, 0, Qt::AlignTop);
        auto* d = new QVBoxLayout;
        d->setContentsMargins(0, 4, 0, 0);
        d->addWidget(_description);
        d->addStretch();
        l->addLayout(d, 1);
    } else {
        auto* l = new QVBoxLayout(_header);
        l->setContentsMargins(16, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(_logo, 0, Qt::AlignLeft);
        l->addWidget(_description, 0, Qt::AlignLeft);
    }
}

void HomeSectionSpecial::_buildChips() {
    auto* l = static_cast<QHBoxLayout*>(_chipBox->layout());
    for (auto* c : std::as_const(_chips)) {
        c->hide();
        // Not deleted at once: the click that led here may come from one of these chips, whose
        // signal is still running. Hiding takes it off the screen meanwhile.
        c->deleteLater();
    }
    _chips.clear();
    for (int i = 0; i < _keywords.size(); ++i) {
        auto* chip = new KeywordChip(_keywords[i], i == _selected, _chipBox);
        connect(chip, &QAbstractButton::clicked, this, [this, i] { onKeywordSelected(i); });
        l->insertWidget(i, chip, 0, Qt::AlignVCenter);
        _chips << chip;
    }
}

void HomeSectionSpecial::onKeywordSelected(int index) {
    _selected = index;
    rebuild();
    // The chip that was chosen has just been replaced, so on TV its successor takes the focus. The
    // size test covers a rebuild that left fewer chips.
    if (index < _chips.size() && ui::isTv()) _chips[index]->setFocus();
}

void HomeSectionSpecial::openProgram(int index) {
    if (index < 0 || index >= _shown.size()) return;
    // The section itself is the context here, where a click on a card passes the card.
    _open(_shown[index], this);
}

void HomeSectionSpecial::_open(const store::SpecialProgram& program, QWidget* context) {
    // Without a guide match there is nothing to convert, so the click has no effect.
    if (!program.epgInfo) return;
    QPointer<QWidget> guard(context);
    // Copied out so that the callback does not need `this`, which may be gone when the conversion
    // ends.
    const LiveCardHooks* hooks = _ctx.hooks;
    _ctx.scope->read(reservations::itemDetailOpenerProvider)
        .convertToLiveProgramInfo(*program.epgInfo)
        .subscribe([guard, hooks](const Future<QVariantMap>& f) {
            // Opened only while the card or the section is still there.
            if (!guard || !f.hasValue() || !hooks || !hooks->showDetail) return;
            hooks->showDetail(LiveDetailKind::channelProgram, f.value(), std::nullopt, guard);
        });
}

void HomeSectionSpecial::paintEvent(QPaintEvent*) {
    if (_collapsed) return;
    QPainter p(this);
    // Black goes under the picture, which is stretched to the band; if the picture did not load,
    // the black remains.
    p.fillRect(_band->geometry(), Qt::black);
    if (!_background.isNull()) p.drawPixmap(_band->geometry(), _background);
}

void HomeSectionSpecial::resizeEvent(QResizeEvent* e) {
    // The header's arrangement depends on the width alone, so it is rebuilt just when a resize
    // crosses the wide limit.
    const bool wasWide = Style::isWideLayout(e->oldSize().width());
    QWidget::resizeEvent(e);
    // _collapsed has to be tested first: first() needs a list, and a collapsed band has none.
    if (!_collapsed && wasWide != Style::isWideLayout(width()))
        _buildHeader(_ctx.scope->read(store::specialListController).value().lists.first());
}

}  // namespace korvane::home
