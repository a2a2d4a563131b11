/*
 * Builds the wizard's start page, ties its start button to the terms check box and fits the gaps
 * and the logo to the page's height. Ticking the box runs _setAgreed, which stores the flag and
 * marks the button valid; the button runs _start_, which tests the flag and picks the next page.
 * The constructor and textsToPrepare share the look functions, because usePreparedTexts gives a
 * prepared text only to a view with the same text, look and line mode. Each resize goes through
 * _applyScale.
 */
#include "setup/setup_begin.h"

#include "app/themes.h"
#include "app/wizard_window_size.h"
#include "setup/setup_korvane_begin.h"
#include "setup/setup_tv_begin.h"
#include "setup/setup_whether_to_connect_tuner.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

namespace {

// The texts below name no weight of their own, so they take the weight of the theme's body
// text style, as every such text of the app does: semi-bold.
constexpr int kBodyWeight = 600;

const QString kHeadline = QStringLiteral("テレビを楽しみながら\nポイントもたまる新体験");
const QString kIntro = QStringLiteral(
    "Zel（ゼル）はテレビを楽しみながら\nポイントもためられるアプリです\n\n視聴やいいねを通じて、\n"
    "毎日のテレビ時間がちょっとおトクに\n\n今すぐはじめて、あなたのテレビ習慣にプラスαを。");
const QString kTerms = QStringLiteral("利用規約");
const QString kAgree = QStringLiteral("に同意します");
const QString kStart = QStringLiteral("はじめる");
// What the page paints under its texts.
const QColor kPageBackground = Qt::black;

// This page's own texts: the first screen of a new user, drawn from the one CJK face without a
// fallback chain or shaping (see fixedTextFont). The page is made before it has a window, so
// its texts take the default theme.
ui::TextLook fixedLook(ui::TextLook look) {
    look.font = fixedTextFont(look.font);
    return look;
}
ui::TextLook headlineLook() {
    return fixedLook(SetupPage::textLook(defaultTheme(), ui::isTv() ? 34 : 24, 600));
}
ui::TextLook introLook() {
    return fixedLook(SetupPage::textLook(defaultTheme(), ui::isTv() ? 20 : 12, kBodyWeight));
}
ui::TextLook agreeLook() {
    return ui::TextLook{fixedTextFont(ui::styleFont(defaultTheme().textTheme.bodyMedium,
                                                    ui::isTv() ? 20 : 12, kBodyWeight)),
                        QColor(0xEC, 0xED, 0xEE), std::nullopt, std::nullopt, 0};
}
ui::TextLook termsLook() {
    const ThemeData& t = defaultTheme();
    QFont f = fixedTextFont(ui::styleFont(t.textTheme.bodyMedium, 12 * ui::exRatio(), kBodyWeight));
    f.setUnderline(true);
    return ui::TextLook{f, t.colorScheme.primary, std::nullopt, std::nullopt, 0};
}

// The underlined "利用規約" link.
class TermsLink final : public ui::InteractiveButton {
  public:
    explicit TermsLink(QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent),
          _label(new ui::TextView(kTerms, termsLook(), this)) {
        // The button's own text is not painted, as paintEvent below draws only the highlight; it
        // names the button for accessibility. The visible words come from the child label.
        setText(kTerms);
        setFont(_label->look().font);
        _label->setSingleLine(true);
        _label->setAlignment(Qt::AlignCenter);
        _label->setBackdrop(kPageBackground);
    }
    [[nodiscard]] ui::TextView* label() const { return _label; }
    [[nodiscard]] QSize sizeHint() const override { return _label->sizeHint() + QSize(4, 4); }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!isFocused() && !isHovered()) return;
        QPainter p(this);
        // A parent paints before its children, so this highlight lies under the label's text.
        p.fillRect(rect(), ui::argb(0x33FFFFFF));
    }
    // The label sits in no layout, so it has to be stretched over the button by hand.
    void resizeEvent(QResizeEvent*) override { _label->setGeometry(rect()); }
    void interactionChanged(InteractionChange change) override {
        // Focused or hovered, the link is lit: its text no longer stands on the page's black.
        _label->setBackdrop(isFocused() || isHovered() ? std::nullopt
                                                       : std::optional<QColor>(kPageBackground));
        ui::InteractiveButton::interactionChanged(change);
    }

  private:
    ui::TextView* _label;
};

}  // namespace

SetupCheckBox::SetupCheckBox(QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent) {
    setCheckable(true);
    setObjectName(QStringLiteral("checked-node"));
    setAccessibleName(QStringLiteral("利用規約に同意します"));
}

QSize SetupCheckBox::sizeHint() const {
    // 18 times 10/9 is 20, and the 8 leaves 4 pixels on each side of the box. With a ratio of 1
    // the widget is 28 pixels wide and high.
    const int side = qRound(18 * 10.0 / 9.0 * ui::exRatio()) + 8;
    return {side, side};
}

void SetupCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& t = ui::themeOf(this);
    const QColor primary = t.colorScheme.primary;
    // Takes off the 8 pixels that sizeHint added, so a 28-pixel widget gets a 20-pixel box. Using
    // the smaller dimension keeps the box square and inside the widget.
    const double side = std::min(width(), height()) - 8.0;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const bool active = isFocused() || isHovered();
    QColor frame = QColor(Qt::white);
    QColor fill = QColor(0, 0, 0, 0);
    QColor tick = t.colorScheme.surface;
    if (isChecked()) {
        frame = primary;
        fill = primary;
        if (ui::isTv() && !isFocused()) {
            frame = ui::argb(0xFF342E4C);
            fill = ui::argb(0xFF342E4C);
            tick = primary;
        }
    }
    // Focus or hover fills the box even while it is unticked. Its frame stays white then and no
    // tick is drawn, so the two states can still be told apart.
    if (active) fill = primary;
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlphaFactor(primary, 0.25));
        p.drawEllipse(box.center(), side, side);
    }
    QPainterPath path;
    path.addRoundedRect(box, 2, 2);
    p.fillPath(path, fill);
    p.setPen(QPen(frame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (isChecked()) {
        QPen pen(tick, std::max(2.0, side / 8));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // The tick's corners are fractions of the side. In a 20-pixel box they lie at (4.4, 10.4),
        // (8.4, 14.4) and (15.6, 6) from its top left corner.
        const QPointF a(box.left() + side * 0.22, box.top() + side * 0.52);
        const QPointF b(box.left() + side * 0.42, box.top() + side * 0.72);
        const QPointF c(box.left() + side * 0.78, box.top() + side * 0.30);
        p.drawPolyline(QList<QPointF>{a, b, c});
    }
}

// A height of 630 gives about 0.77 on the desktop and 0.58 on the TV. The desktop never scales up,
// while the TV does: 2160 gives 2.
double SetupBegin::layoutScale(double availableHeight, bool isTv) {
    if (isTv) return availableHeight / 1080.0;
    return availableHeight < 819 ? availableHeight / 819.0 : 1.0;
}

SetupBegin::SetupBegin(SetupEnvPtr env, std::optional<DiscoveredDevice> device, QWidget* parent)
    : SetupPage(std::move(env), ui::isTv() ? AppBar::none : AppBar::empty, {}, parent),
      _device(std::move(device)) {
    setObjectName(QStringLiteral("SetupBegin"));
    const bool tv = ui::isTv();
    // Both gaps are kept as members because _applyScale resizes them. The sizes given in this
    // constructor are those of scale 1 and hold until the first resize.
    column()->addSpacerItem(_topGap = new QSpacerItem(0, 50));
    _logoBox = new QWidget(this);
    auto* logoLayout = new QVBoxLayout(_logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    _logo = assetImage(QStringLiteral("images/Zel_large.svg"), QSize(116, tv ? 92 : 76), _logoBox);
    logoLayout->addWidget(_logo, 0, Qt::AlignCenter);
    _logoBox->setFixedSize(264, tv ? 226 : 188);
    addCentred(_logoBox);
    _headline = addText(kHeadline, headlineLook());
    _headline->setBackdrop(kPageBackground);
    column()->addSpacerItem(_midGap = new QSpacerItem(0, 40));
    _intro = addText(kIntro, introLook());
    _intro->setBackdrop(kPageBackground);

    _terms = new QWidget(this);
    auto* row = new QHBoxLayout(_terms);
    row->setContentsMargins(16, 40, 16, 40);
    row->setSpacing(4);
    _checkbox = new SetupCheckBox(_terms);
    connect(_checkbox, &QAbstractButton::toggled, this, [this](bool on) { _setAgreed(on); });
    _termsLink = new TermsLink(_terms);
    _termsLink->setObjectName(QStringLiteral("termsLink"));
    QPointer<SetupBegin> self(this);
    connect(_termsLink, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        (void)ui::showWebDialog(self, self->env()->settings.termsUrl,
                                ui::LaunchMode::platformDefault, QStringLiteral("利用規約"));
    });
    _agreeText = new ui::TextView(kAgree, agreeLook(), _terms);
    _agreeText->setSingleLine(true);
    _agreeText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _agreeText->setBackdrop(kPageBackground);
    row->addStretch();
    row->addWidget(_checkbox, 0, Qt::AlignVCenter);
    row->addWidget(_termsLink, 0, Qt::AlignVCenter);
    row->addWidget(_agreeText, 0, Qt::AlignVCenter);
    row->addStretch();
    column()->addWidget(_terms);

    // The last two arguments, no value and false, appear again in textsToPrepare. A change here
    // needs the same change there, or the prepared label no longer describes this button.
    _start = ui::commonButtonInSetup(
        this, kStart, [this] { _start_(); }, std::nullopt, false);
    _start->setObjectName(QStringLiteral("startButton"));
    _start->setPageBackdrop(kPageBackground);
    addCentred(_start);
    addGap(56);
    addStretch();

    // The env parameter was moved into the base class above and is empty by now, so the pointer is
    // read through the accessor. On the TV _sizer stays null.
    if (!tv) _sizer = new WizardWindowSizer(this->env()->window, this);
    // After the first frame the box has the focus.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_checkbox) self->_checkbox->setFocus(Qt::OtherFocusReason);
    });
}

// Works from the constants and look functions alone and touches no widget, so it needs no page.
// The line mode given for each text has to agree with what the constructor sets on its view.
ui::TextPreparer::Texts SetupBegin::textsToPrepare(qreal devicePixelRatio) {
    auto text = [devicePixelRatio](const QString& s, ui::TextLook look, bool single) {
        return std::make_shared<ui::PreparedText>(s, std::move(look), single, kPageBackground,
                                                  devicePixelRatio);
    };
    // The start button as it first shows: not yet valid, neither hovered nor focused.
    const ui::CommonButtonOptions start =
        ui::commonButtonOptions(ui::setupButtonOptions(std::nullopt, false));
    const AppEnv env = ui::env();
    // This label stands on the button, not directly on the page, so its backdrop combines the
    // page's black with the button's background colour.
    auto label = std::make_shared<ui::PreparedText>(
        kStart, ui::commonButtonLabelLook(defaultTheme(), start, {}, env, 1.0), true,
        ui::PreparedText::over(
            kPageBackground,
            ui::resolveCommonButtonColors(defaultTheme(), start, {}, env).background),
        devicePixelRatio);
    // In the order the page is painted.
    return {text(kHeadline, headlineLook(), false), text(kIntro, introLook(), false),
            text(kTerms, termsLook(), true), text(kAgree, agreeLook(), true), std::move(label)};
}

void SetupBegin::usePreparedTexts(const ui::TextPreparer::Prepared& texts) {
    for (const auto& prepared : texts) {
        // The cast holds because the constructor puts nothing but a TermsLink into _termsLink. It
        // is needed to reach label(), which the base type of the member does not have.
        for (ui::TextView* view : {_headline, _intro, static_cast<TermsLink*>(_termsLink)->label(),
                                   _agreeText, _start->labelView()}) {
            // A view whose text or look has changed since the preparation does not match and is
            // passed over, so it cannot show an outdated text.
            if (view != nullptr &&
                prepared->isFor(view->text(), view->look(), view->isSingleLine()))
                view->setPrepared(prepared);
        }
    }
}

void SetupBegin::_setAgreed(bool agreed) {
    _agreed = agreed;
    _start->setValid(agreed);
    _checkbox->update();
}

void SetupBegin::_start_() {
    // Tests the agreement itself instead of relying on the button's look, so no page opens without
    // it.
    if (!_agreed || !isMounted()) return;
    // A given tuner comes before the edition: a TV started with one also goes to that tuner's page
    // and not to SetupTvBegin.
    if (_device) {
        pushPage(new SetupKorvaneBegin(env(), *_device));
    } else if (ui::isTv()) {
        pushPage(new SetupTvBegin(env()));
    } else {
        pushPage(new SetupWhetherToConnectTuner(env()));
    }
}

void SetupBegin::resizeEvent(QResizeEvent* e) {
    SetupPage::resizeEvent(e);
    _applyScale();
}

void SetupBegin::_applyScale() {
    const bool tv = ui::isTv();
    // On the desktop a height of 630 gives a top gap of 38, a middle gap of 31, a logo height of
    // 58 and a logo box height of 145. The widths of 116 and 264 do not change.
    const double s = layoutScale(height(), tv);
    const bool small = !tv && height() < 819;
    _topGap->changeSize(0, qRound(50 * s));
    _midGap->changeSize(0, qRound(40 * s));
    _logo->setFixedSize(116, qRound((tv ? 92 : 76) * s));
    _logoBox->setFixedSize(264, qRound((tv ? 226 : 188) * s));
    // These margins switch in one step instead of scaling: on the desktop 819 gives 40 and 818
    // gives 10. The TV keeps 40 at any height.
    const int v = small ? 10 : 40;
    _terms->layout()->setContentsMargins(16, v, 16, v);
    // The layout does not notice a spacer's changeSize by itself, so its stored sizes are dropped
    // here.
    column()->invalidate();
}

}  // namespace korvane::setup
