/*
 * Builds one scrolling column of card, warning, missions and rows, then fills in the balance
 * asynchronously. The constructor lays everything out without a balance and queues
 * loadPointInfo(), which runs again when the app returns to the front. A usable answer goes
 * through heldPointsOf() into _held, and _apply() carries it to the card, the warning and the
 * reset line. _loadsStarted numbers the loads, so a late answer cannot overwrite a newer one. A
 * failed or unreadable answer leaves the last balance on show.
 */
#include "points/mission_clear_page.h"

#include "app/navigation/navigator.h"
#include "core/logger.h"
#include "core/providers.h"
#include "points/account_info_page.h"
#include "points/clear_history_page.h"
#include "points/focusable_list_row.h"
#include "points/mission_item.h"
#include "points/points_card.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/ui_env.h"
#include "vendor/daily_operation_limiter.h"
#include "vendor/dazovare_helper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane::points {

namespace {
const QString kTag = QStringLiteral("dazovare");

// Reads this product's figure from one of the maps inside the reply. A value that does not convert
// to a map becomes an empty map, so it ends as none, just like a missing product. Only numeric
// types count: a string of digits is none too.
std::optional<qint64> productEntry(const QVariant& map) {
    const QVariant v = map.toMap().value(vendor::kProductId);
    if (!v.isValid()) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double: {
            const double d = v.toDouble();
            // A double counts only when it is whole: 300.0 gives 300, while 300.5 becomes 300 in
            // the cast, no longer equals the original and gives none.
            if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
            return static_cast<qint64>(d);
        }
        default:
            return std::nullopt;
    }
}
}  // namespace

std::optional<qint64> MissionClearPage::heldPointsOf(const QVariantMap& reply) {
    const auto acquired = productEntry(reply.value(QStringLiteral("acquiredRights")));
    const auto exchanged = productEntry(reply.value(QStringLiteral("acquiredPointsPerProduct")));
    // One missing figure makes the whole balance unknown instead of 0. With both present, 700
    // acquired and 250 exchanged give 450.
    if (!acquired || !exchanged) return std::nullopt;
    if (*exchanged > *acquired) {
        Logger::trace(QStringLiteral("points balance: exchanged %1 above acquired %2, shown as 0")
                          .arg(*exchanged)
                          .arg(*acquired),
                      kTag);
        return 0;
    }
    return *acquired - *exchanged;
}

QString MissionClearPage::resetLineText(std::chrono::milliseconds left) {
    // Seconds are cut off, not rounded: 5,430,000 ms is 90 whole minutes and reads as 1 hour 30
    // minutes. A negative duration reads as 0 hours 0 minutes.
    const qint64 minutes = std::max<qint64>(0, left.count()) / 60000;
    return QStringLiteral("00:00に更新 （あと%1時間%2分）").arg(minutes / 60).arg(minutes % 60);
}

MissionClearPage::MissionClearPage(PointsEnvPtr env, QWidget* parent)
    : PointsPage(std::move(env), {Frame::header, kPointsTitle, 810, true}, parent) {
    // The env argument has been moved into the base class by now, so the scope has to come from
    // _env.
    ProviderScope& scope = *_env->scope;
    const double k = r();
    _scroll = new QScrollArea(body());
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* inner = new QWidget();
    inner->setObjectName(QStringLiteral("missionsInner"));
    inner->setStyleSheet(QStringLiteral("#missionsInner { background: transparent; }"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, static_cast<int>(24 * k), 0, 0);
    column->setSpacing(static_cast<int>(16 * k));
    _scroll->setWidget(inner);
    content()->addWidget(_scroll);

    // The card starts with no held points; _apply() supplies them once a balance has been read.
    _card = new PointsCard(std::nullopt, kHeldPointsCap, k, inner);
    column->addWidget(_card);
    _capWarning = label(QStringLiteral("⚠ ") + kCapWarning, 12 * k, 500, ui::argb(0xFFF0625D),
                        Qt::AlignLeft | Qt::AlignVCenter);
    _capWarning->setParent(inner);
    // Room for two lines of text plus 2 pixels, so a narrow page cannot let the warning push the
    // missions far down.
    _capWarning->setMaximumHeight(_capWarning->fontMetrics().lineSpacing() * 2 + 2);
    _capWarning->hide();
    column->addWidget(_capWarning);

    // The missions block: the logo with its two lines beside it.
    auto* head = new QHBoxLayout();
    head->setSpacing(static_cast<int>(16 * k));
    auto* logo = label(QStringLiteral("DAILY\nMISSION"), 20 * k, 800, ui::argb(0xFFDBDB46),
                       Qt::AlignLeft | Qt::AlignVCenter, false);
    logo->setParent(inner);
    head->addWidget(logo);
    auto* lines = new QVBoxLayout();
    auto* pitch = label(QStringLiteral("毎日のテレビ時間が、そのままポイントに！"), 14 * k, 600,
                        Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    pitch->setParent(inner);
    lines->addWidget(pitch);
    _resetLine =
        label(QString(), 12 * k, 500, ui::argb(0xFFA2A4AA), Qt::AlignLeft | Qt::AlignVCenter);
    _resetLine->setParent(inner);
    lines->addWidget(_resetLine);
    head->addLayout(lines, 1);
    column->addLayout(head);
    // Needs _resetLine, so it comes after the label is made. No timer runs here: the text is
    // renewed again only when a balance is applied or a caller asks for it.
    refreshResetLine();

    struct Mission {
        QString id;
        int points;
        std::optional<QString> note;
    };
    const Mission missions[2] = {
        {vendor::kMissionLikeProgram, 5, std::nullopt},
        {vendor::kMissionLikeProgramEngaged, 10, QStringLiteral("クラウド録画の番組を再生")}};
    for (int i = 0; i < 2; ++i) {
        // An id without an entry still gets its card, only with an empty title.
        const auto entry = vendor::getDazovareMission(missions[i].id);
        MissionItem::Params p;
        p.actionId = missions[i].id;
        p.title = entry ? entry->title : QString();
        p.points = missions[i].points;
        p.bonusNote = missions[i].note;
        // The tap handler keeps its own copy of the id, since it runs long after this loop has
        // ended.
        const QString id = missions[i].id;
        p.onTap = [this, id] { _openDescription(id); };
        if (i == 0) {
            // Focus coming back to the first mission scrolls to the very top, which brings the
            // balance card above it into view again.
            p.onFocusChange = [this](bool on) {
                if (on) _scroll->verticalScrollBar()->setValue(0);
            };
        }
        _missions[i] = new MissionItem(scope, std::move(p), k, inner);
        _missions[i]->setObjectName(QStringLiteral("mission-%1").arg(i));
        column->addWidget(_missions[i]);
    }

    // The rows to the history and the account pages.
    auto makeRow = [&](const QString& text, bool first, bool last) {
        // Both rows share this look: the text on the left and an arrow on the right. The third
        // argument marks the last row of the group for FocusableListRow.
        auto* row = new FocusableListRow(static_cast<int>(64 * k), false, last, k, inner);
        (void)first;
        row->row()->addWidget(
            label(text, 15 * k, 600, Qt::white, Qt::AlignLeft | Qt::AlignVCenter));
        row->row()->addWidget(label(QStringLiteral("›"), 22 * k, 600, Qt::white,
                                    Qt::AlignRight | Qt::AlignVCenter, false));
        return row;
    };
    column->addSpacing(static_cast<int>(8 * k));
    _historyRow = makeRow(QStringLiteral("ポイントの獲得履歴"), true, false);
    column->addWidget(_historyRow);
    _accountRow = makeRow(QStringLiteral("アカウント情報"), false, true);
    column->addWidget(_accountRow);
    column->addStretch();
    // Focus is cleared before the new page is pushed. Without a Navigator around this page the tap
    // does nothing more.
    _historyRow->setOnTap([this] {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        if (Navigator* nav = Navigator::of(this))
            nav->push(new ClearHistoryPage(_env), {QStringLiteral("/points/history"), {}});
    });
    _accountRow->setOnTap([this] {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        if (Navigator* nav = Navigator::of(this))
            nav->push(new AccountInfoPage(_env), {QStringLiteral("/points/account"), {}});
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &MissionClearPage::_onApplicationState);
    // Queued, so the first load starts from the event loop after the constructor has finished, and
    // not at all if the page is gone by then.
    QPointer<MissionClearPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->loadPointInfo();
        },
        Qt::QueuedConnection);
}

MissionClearPage::~MissionClearPage() = default;

void MissionClearPage::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    // Only the first show on a TV moves the focus to the first mission; later shows leave it where
    // it is. The call is queued so that it runs after the show event has been handled.
    if (tv() && !_focusedOnce) {
        _focusedOnce = true;
        QPointer<MissionItem> first(_missions[0]);
        QMetaObject::invokeMethod(
            this,
            [first] {
                if (first) first->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

void MissionClearPage::refreshResetLine() {
    _resetLine->setText(resetLineText(vendor::DailyOperationLimiter::timeUntilReset()));
}

void MissionClearPage::loadPointInfo() {
    _env->scope->read(pointHistoryModelProvider).fetchHistory();
    // Each load remembers its own number. If load 2 starts before load 1 is answered, the answer
    // to load 1 finds 1 against 2 and is dropped, whatever it holds.
    const int number = ++_loadsStarted;
    vendor::ZeradeveZudud::getPointInfoFromDovApp().whenDone(
        this, [this, number](const Future<std::optional<QVariantMap>>& f) {
            // Counted before the check for staleness, so dropped and failed answers are included.
            ++_loadsAnswered;
            // An older load answering after a newer one started is dropped.
            if (number != _loadsStarted) return;
            std::optional<QVariantMap> reply;
            // result() throws when the load failed; that is treated like an empty reply, and _held
            // and the card stay as they were.
            try {
                reply = f.result();
            } catch (...) {
                reply.reset();
            }
            if (!reply) return;
            if (auto held = heldPointsOf(*reply)) {
                _held = held;
                _apply();
            }
        });
}

// The warning appears at the cap itself: 499 points hide it, 500 show it. An unknown balance hides
// it as well.
void MissionClearPage::_apply() {
    _card->setHeldPoints(_held);
    _capWarning->setVisible(_held && *_held >= kHeldPointsCap);
    refreshResetLine();
}

// Looks the mission up again by id at the time of the tap; without an entry the dialog opens with
// empty texts. Its result is not used.
void MissionClearPage::_openDescription(const QString& actionId) {
    const auto entry = vendor::getDazovareMission(actionId);
    ui::DialogMessage1TextOptions o;
    o.buttonState = ui::CommonButtonState::dazovare;
    o.closeButtonLabel = QStringLiteral("OK");
    (void)ui::dialogMessage1Text(this, entry ? entry->description : QString(),
                                 entry ? entry->title : QString(), o);
}

void MissionClearPage::_onApplicationState(Qt::ApplicationState state) {
    // Back from being hidden or suspended, not from a focus lost to another window.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        _wasAway = true;
        return;
    }
    // _wasAway survives states in between, so suspended, inactive, active still reloads. Clearing
    // it here gives one load per return, and an active state without an absence gives none.
    if (state == Qt::ApplicationActive && _wasAway) {
        _wasAway = false;
        loadPointInfo();
    }
}

}  // namespace korvane::points
