/*
 * Builds the page that starts a setup by phone or tablet: an introduction, two cards with QR codes
 * for the app stores, and a button that pushes HandoffWaitScreen. Sizes follow the ratio that
 * HandoffPageColumn passes to the registered callbacks. Each card creates its code view and hands
 * it back through a pointer to a page member, so the cards must exist before those members are
 * used.
 */
#include "setup/setup_tv_begin.h"

#include "app/navigation/navigator.h"
#include "setup/handoff_page_column.h"
#include "setup/handoff_wait_screen.h"
#include "setup/setup_page.h"
#include "ui/common_button.h"
#include "ui/qr_code_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

namespace {

const QString kIntro = QStringLiteral(
    "スマホ／タブレットのアプリから\n接続設定を送信して設定を行います。\n\nまずはスマホ／タブレット"
    "の「Zel」\nアプリを準備して次に進んでください。");

// A store card: the store's badge at the left, the QR code of the app's page at the right.
class StoreCard final : public QWidget {
  public:
    // Writes the new view to *code, which must not be null. The ratio callback keeps plain
    // pointers to the card and its children, so the card has to live as long as the column goes on
    // calling it.
    StoreCard(HandoffPageColumn* column, const QString& badge, QSizeF badgeSize, const QString& url,
              ui::QrCodeView** code)
        : QWidget(column) {
        auto* row = new QHBoxLayout(this);
        QWidget* image = assetImage(badge, badgeSize.toSize(), this);
        row->addWidget(image, 0, Qt::AlignVCenter);
        row->addStretch();
        // A version 4 code has 33 x 33 modules and at low correction holds 78 bytes in byte mode;
        // a longer URL would need a higher version.
        ui::QrCodeOptions options;
        options.version = 4;
        options.correction = ui::QrErrorCorrection::low;
        *code = new ui::QrCodeView(url, 120, options, this);
        row->addWidget(*code, 0, Qt::AlignVCenter);
        // The callback captures the view itself, not the address of the caller's member.
        ui::QrCodeView* qr = *code;
        // All sizes derive from the unscaled ones, so repeated calls do not add up rounding
        // errors: r = 0.5 gives a padding of 10, a badge of 90 x 30, a code of 60 and a card width
        // of 210.
        column->onRatio([this, row, image, badgeSize, qr](double r) {
            const int pad = qRound(20 * r);
            row->setContentsMargins(pad, pad, pad, pad);
            image->setFixedSize((badgeSize * r).toSize());
            qr->setFixedSize(qRound(120 * r), qRound(120 * r));
            setFixedWidth(qRound(420 * r));
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x26, 0x26, 0x2B));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

}  // namespace

SetupTvBegin::SetupTvBegin(SetupEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QString(), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("SetupTvBegin"));
    setTvTopGap(true);
    const bool tv = ui::isTv();
    auto* body = new HandoffPageColumn(this);
    body->addGap(tv ? 8 : 16);
    body->addText(QStringLiteral("かんたんセットアップ"), tv ? 32 : 22, 600);
    body->addGap(24);
    body->addText(kIntro, tv ? 20 : 13);
    body->addGap(32);
    auto* cards = new QWidget(body);
    auto* cardsColumn = new QVBoxLayout(cards);
    cardsColumn->setContentsMargins(0, 0, 0, 0);
    cardsColumn->addWidget(
        new StoreCard(
            body, QStringLiteral("images/Download_on_the_App_Store_Badge_JP_RGB_blk_100317.svg"),
            QSizeF(180, 60), _env->settings.appStoreUrl, &_appStore),
        0, Qt::AlignHCenter);
    cardsColumn->addWidget(
        new StoreCard(body, QStringLiteral("images/GetItOnGooglePlay_Badge_Web_color_Japanese.png"),
                      QSizeF(180, 60), _env->settings.googlePlayUrl, &_googlePlay),
        0, Qt::AlignHCenter);
    body->onRatio([cardsColumn](double r) { cardsColumn->setSpacing(qRound(16 * r)); });
    body->addWidget(cards, {});
    // Both pointers were filled by the StoreCard constructors above.
    _appStore->setObjectName(QStringLiteral("appStoreCode"));
    _googlePlay->setObjectName(QStringLiteral("googlePlayCode"));
    body->addStretch();
    QPointer<SetupTvBegin> self(this);
    _next = ui::commonButtonInSetup(body, QStringLiteral("次へ"), [self] {
        if (self) self->_next_();
    });
    _next->setObjectName(QStringLiteral("nextButton"));
    body->addWidget(_next);
    body->addGap(56);
    setBody(body);
    // After the first frame "次へ" has the focus.
    QTimer::singleShot(0, this, [self] {
        if (self && self->_next) self->_next->setFocus(Qt::OtherFocusReason);
    });
}

// The button's lambda checks that the page still exists; this check also stops the push when the
// page exists but is not mounted.
void SetupTvBegin::_next_() {
    if (!isMounted()) return;
    Navigator::of(this)->push(new HandoffWaitScreen(_env));
}

}  // namespace korvane::setup
