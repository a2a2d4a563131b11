/*
 * Turns a recording's failure bits into Japanese sentences and draws one status line for such a
 * sentence. The wording lives in one constant table, which is walked from top to bottom, so the
 * table order is the order in which the reader sees the causes. The status line does not use the
 * table: it takes a finished text and an error flag, and builds its icon and text once, in the
 * constructor.
 */
#include "reservations/record_state.h"

#include "app/assets.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include "reservations/svg_icon.h"

#include <array>

namespace korvane::reservations {

namespace {

struct Cause {
    std::uint32_t bit;
    const char* cancelled;       // the recording was not made
    const char* cancelledCloud;  // the same for the cloud store (null: as above)
    const char* partial;         // an existing recording was interrupted or partly made
    // Null here works as above: the text in `partial` is used for the cloud store too.
    const char* partialCloud;
};

// The causes in the order their texts are listed.
constexpr std::array<Cause, 14> kCauses{{
    {0x2, "HDD容量不足のため、録画を中止しました。",
     "クラウドストレージ容量不足のため、録画を中止しました。",
     "HDD容量不足のため、録画を中断しました。",
     "クラウドストレージ容量不足のため、録画を中断しました。"},
    {0x1,
     "予約重複、もしくは番組編成変更などの理由により予定された番組が行われなかったため、録画を中止"
     "しました。",
     nullptr, "予約重複、もしくは番組編成変更などの理由により、番組の一部のみ録画されています。",
     nullptr},
    {0x20, "録画禁止番組のため、録画を中止しました。", nullptr,
     "録画禁止番組のため、録画を中断しました。", nullptr},
    {0x200, "録画可能時間超過のため、録画を中断しました。", nullptr,
     "録画可能時間超過のため、録画を中断しました。", nullptr},
    {0x100, "CASエラーのため、録画を中止しました。", nullptr,
     "CASエラーのため、録画できませんでした。", nullptr},
    {0x40, "未契約番組のため、録画を中止しました。", nullptr,
     "未契約番組があります。未契約番組部分は録画できません。", nullptr},
    {0x80, "信号の受信不良のため、録画できませんでした。", nullptr,
     "信号の受信不良のため、録画できませんでした。", nullptr},
    {0x4, "HDDが存在しないため、録画を中止しました。",
     "ストレージ契約期限切れのため、録画を中止しました。",
     "HDDが存在しないため、録画を中止しました。",
     "ストレージ契約期限切れのため、番組の一部のみ録画されています。"},
    {0x2000, "通信速度低下などの理由により録画を中止しました。", nullptr,
     "通信速度低下などの理由により録画を中断しました。", nullptr},
    {0x4000, "クラウドストレージへの録画が禁止されているチャンネルのため録画を中止しました。",
     nullptr, "クラウドストレージへの録画が禁止されているチャンネルのため録画を中止しました。",
     nullptr},
    {0x8, "録画最大数を超えるため、録画を中止しました。", nullptr,
     "録画最大数を超えるため、録画を中止しました。", nullptr},
    {0x80000000u, "問題が発生したため、録画を中止しました。", nullptr,
     "問題が発生したため、録画を中断しました。", nullptr},
    {0x400, "録画停止操作が行われたため、録画を中止しました。", nullptr,
     "録画停止操作が行われたため、録画を中断しました。", nullptr},
    {0x10, "予約番組未放送のため、録画を中止しました。", nullptr,
     "放送中の番組がなくなったため、録画を中断しました。", nullptr},
}};

}  // namespace

// Example: bits 0x3 for a cloud reservation that was not made give two texts, first the cloud
// wording of 0x2, then the common wording of 0x1, which has no cloud text.
QStringList recordMessageForRS(std::uint32_t failBits, bool cloud, bool partial) {
    QStringList out;
    for (const Cause& c : kCauses) {
        if ((failBits & c.bit) == 0) continue;
        const char* text = partial ? c.partial : c.cancelled;
        const char* cloudText = partial ? c.partialCloud : c.cancelledCloud;
        if (cloud && cloudText) text = cloudText;
        out << QString::fromUtf8(text);
    }
    return out;
}

RecordStateMessage::RecordStateMessage(bool isError, const QString& message, QWidget* parent)
    : QWidget(parent), _isError(isError), _message(message) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (isError) {
        // The check for a set environment comes first, so appEnv() is not asked before it exists;
        // the ordinary icon is used then.
        const bool tvLike = appEnvIsSet() && appEnv().isTv;
        auto* icon = new SvgIcon(tvLike ? QStringLiteral("icons/ic_tv_rec_error.svg")
                                        : QStringLiteral("icons/icon_rec_error.svg"),
                                 this);
        icon->setObjectName(QStringLiteral("recordStateErrorIcon"));
        icon->setFixedSize(20, 20);
        // Top alignment keeps the icon beside the first line when the message takes two.
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    row->addSpacing(5);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 2, 0, 0);
    const ThemeData& theme = defaultTheme();
    ui::TextLook look;
    look.font = ui::styleFont(theme.textTheme.bodyMedium, 12, 700);
    look.color = isError ? theme.colorScheme.error : QColor::fromRgba(0xFF8A7ECB);
    look.lineHeight = 1.3;
    auto* text = new ui::TextView(message, look, this);
    text->setObjectName(QStringLiteral("recordStateText"));
    // Two lines of 12 px at 1.3 make 31.2, plus 1 and cut to 32. This must follow the font size
    // and line height set above, or the second line is clipped.
    text->setMaximumHeight(static_cast<int>(12 * 1.3 * 2 + 1));
    column->addWidget(text);
    row->addLayout(column, 1);
}

}  // namespace korvane::reservations
