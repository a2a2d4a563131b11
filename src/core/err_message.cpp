/*
 * Holds the table of error entries and maps numeric codes and HTTP error replies onto it. Each
 * entry is a function returning one shared object, and the name list in the header feeds both the
 * declarations and the lookup list, so a lookup hands out the same object as the named function.
 * An HTTP reply is first reduced to a code and an optional sub-code; looking up the entry and
 * storing the sub-code in it are separate steps left to the caller. Because entries are shared and
 * can be changed, a stored sub-code is seen by all holders of that entry, and nothing here locks
 * them.
 */
#include "core/err_message.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace korvane {

// A new entry starts without a sub-code. The code is 64 bits wide so that values such as
// 0x8002F024 stay positive; the same bits sign-extended from a negative 32-bit integer would not
// compare equal.
ErrorMessageBase::ErrorMessageBase(ErrorKind kind, QString title, QString detail, std::int64_t code,
                                   int priority, ErrorLevel level)
    : _kind(kind),
      _title(std::move(title)),
      _detail(std::move(detail)),
      _code(code),
      _priority(priority),
      _level(level) {}

QString ErrorMessageBase::subCodeString() const {
    if (!_subCode) return {};
    // The cast to unsigned comes before the widening, so a sub-code of -1 prints as FFFFFFFF and
    // not as sixteen digits. A sub-code of 26 gives "エラーコード(1A)".
    return QStringLiteral("エラーコード(") +
           QString::number(static_cast<qulonglong>(static_cast<unsigned>(*_subCode)), 16)
               .toUpper() +
           QLatin1Char(')');
}

QString ErrorMessageBase::toString() const {
    // The number is not padded: code 0x20001 ends in "(0x20001)" and errNone, which has no title,
    // gives just "(0x0)".
    return _title + QStringLiteral("(0x") +
           QString::number(static_cast<qulonglong>(_code), 16).toUpper() + QLatin1Char(')');
}

size_t qHash(const ErrorMessageBase& e, size_t seed) {
    return qHashMulti(seed, e.title(), e.code());
}

namespace {

using K = ErrorKind;
using L = ErrorLevel;

// Texts used by more than one entry or built from a common part. They are initialised from top to
// bottom, so a string made from another must stand below it. Entries copy them when first created,
// so an entry that uses one must not be called before the static initialisation of this file has
// run. Changing a text here changes every entry that uses it: this pair serves all five E203
// entries, which differ only in name and code.
const QString kE203 = QStringLiteral("現在放送されていません。");
const QString kE203Detail = QStringLiteral("コード：E203");
// Ends with a line break so that the bracketed codes appended to it start on a line of their own.
const QString kCasCall = QStringLiteral("ご覧のチャンネルのカスタマーセンターへご連絡ください。\n");
const QString kCasUnusable = QStringLiteral("このB-CASカードは利用できません。");
const QString kCasUnusableDetail = kCasCall + QStringLiteral("【コード：A106 / コード：A107】");
const QString kCasExchange = QStringLiteral("B-CASカードの交換が必要です。");
const QString kCasExchangeDetail = kCasCall + QStringLiteral("【コード：6400 / コード：6581】");
const QString kNotContracted = QStringLiteral("このチャンネルは契約されていません。");
const QString kNotContractedDetail = kCasCall + QStringLiteral("【コード：A103】");
// Shared by a tuner entry of level fatal (0x8002F000) and a client entry of level normal
// (0x30001), so the text alone does not tell the two apart.
const QString kCasInsert = QStringLiteral("B-CASカードを正しく装着してください。");
const QString kCasInsertDetail =
    QStringLiteral("B-CASカードを装着して、チューナの電源を入れ直してください。");
const QString kCannotStart = QStringLiteral("視聴開始できませんでした");
// Says that viewing is being stopped. The entry errPlayerVideoErrOccurred has its own title in the
// past tense and does not use this one.
const QString kStopping = QStringLiteral("視聴を停止します");
// Left open on purpose: the entry that uses it must append the hex digits and the closing bracket.
// For 0x9000000F the addition is "f)", so the text ends in "(0xf)". These digits are typed by hand
// and do not follow a change of the entry's code.
const QString kBackHome = QStringLiteral("ホーム画面に戻って、視聴を再開してください。(0x");
const QString kCannotView = QStringLiteral("視聴できません");
const QString kRecordCannotStart = QStringLiteral("録画を開始できません");
const QString kRsvFailed = QStringLiteral("予約の登録に失敗しました");

}  // namespace

// Each entry is created on first use and lives for the process.
#define KORVANE_ENTRY(name, kind, code, prio, level, title, detail)        \
    ErrorMessageBase& name() {                                             \
        static ErrorMessageBase e(kind, title, detail, code, prio, level); \
        return e;                                                          \
    }

// Arguments run name, kind, code, priority, level, title, detail, which is not the order of the
// constructor. A new entry needs its definition here and its name in KORVANE_ERROR_ENTRIES:
// without the name getErr cannot find it, and without the definition the program does not link.
// Codes must stay distinct, since the lookup stops at the first match. Some entries have an empty
// title and detail, so code that shows them must cope with having no text. This first entry makes
// code 0 a known one, so looking it up does not give errUnknown.
KORVANE_ENTRY(errNone, K::tuner, 0x00000000, -1, L::normal, QString(), QString())
KORVANE_ENTRY(rsvErrCloudRecProhibited, K::tuner, 0x8002F024, 0, L::normal,
              QStringLiteral("このチャンネルはクラウドに録画できません"),
              QStringLiteral("放送局の制限により、クラウドストレージへの録画ができません。録画番組"
                             "の保存先をハードディスク(HDD/SSD)に変更してください。"))
KORVANE_ENTRY(rsvErrEventOver, K::tuner, 0x80020001, 0, L::normal,
              QStringLiteral("予約が上限に達したため、登録できません"),
              QStringLiteral("予約の登録が上限（100件）に達しているため、新しい予約を登録できません"
                             "。他の予約を削除すると、新しい予約を登録できます。"))
KORVANE_ENTRY(rsvErrPastEndTime, K::tuner, 0x8002000B, 0, L::normal,
              QStringLiteral("番組の終了時刻を過ぎているため、登録できません。"), QString())
KORVANE_ENTRY(rsvErrPriorToEPGRsv, K::tuner, 0x8002000A, 0, L::normal,
              QStringLiteral("もうすぐ始まる録画予約があるため、録画を開始できませんでした。"),
              QString())
KORVANE_ENTRY(
    rsvErrNoStorage, K::tuner, 0x800200C9, 0, L::normal,
    QStringLiteral(
        "録画保存先が未登録、もしくは契約期限が切れているため、録画を開始できませんでした。"),
    QString())
KORVANE_ENTRY(rsvErrStorageFull, K::tuner, 0x800200CB, 0, L::normal,
              QStringLiteral("録画保存先の容量が不足しているため、録画を開始できませんでした。"),
              QString())
KORVANE_ENTRY(rsvErrTitleNumMax, K::tuner, 0x800200CD, 0, L::normal,
              QStringLiteral("録画可能件数を超過しているため、録画を開始できませんでした。"),
              QString())
KORVANE_ENTRY(rsvErrCloudCacheFull, K::tuner, 0x800200CF, 0, L::normal,
              QStringLiteral("通信速度低下などの理由により、録画を開始できませんでした。"),
              QString())
KORVANE_ENTRY(havErrorCommon, K::tuner, 0x80000001, 0, L::normal,
              QStringLiteral("エラーが発生しました"), QString())
KORVANE_ENTRY(rsvErrCanNotSet, K::tuner, 0x80020008, 0, L::normal, kRsvFailed, QString())
KORVANE_ENTRY(rsvErrCanNotGetEpg, K::tuner, 0x8002000C, 0, L::normal, kRsvFailed, QString())
KORVANE_ENTRY(errAribE201, K::tuner, 0x8002E210, 255, L::normal, QString(), QString())
KORVANE_ENTRY(
    errAribE202, K::tuner, 0x8002E220, 1, L::normal, QStringLiteral("信号が受信できません。"),
    QStringLiteral(
        "天候が悪いか、アンテナ線の接続状態に問題がある可能性があります。\nコード : E202"))
KORVANE_ENTRY(errAribE203, K::tuner, 0x8002E230, 3, L::normal, kE203, kE203Detail)
KORVANE_ENTRY(errAribE203PAT, K::tuner, 0x8002E231, 3, L::normal, kE203, kE203Detail)
KORVANE_ENTRY(errAribE203NIT, K::tuner, 0x8002E232, 3, L::normal, kE203, kE203Detail)
KORVANE_ENTRY(errAribE203PMT, K::tuner, 0x8002E233, 3, L::normal, kE203, kE203Detail)
KORVANE_ENTRY(errAribE203NULL, K::tuner, 0x8002E234, 3, L::normal, kE203, kE203Detail)
KORVANE_ENTRY(errAribE204, K::tuner, 0x8002E240, 3, L::fatal, QString(), QString())
KORVANE_ENTRY(errAribCasNotInsert, K::tuner, 0x8002F000, 255, L::fatal, kCasInsert,
              kCasInsertDetail)
KORVANE_ENTRY(errAribCasUnavailCard, K::tuner, 0x8002F001, 255, L::fatal, QString(), QString())
KORVANE_ENTRY(
    errAribCasInvalidCard, K::tuner, 0x8002F002, 255, L::fatal,
    QStringLiteral("このB-CASカードは使用できません。"),
    QStringLiteral(
        "正しいB-CASカードを装着して、チューナの電源を入れ直してください。\n【コード：EC01】"))
KORVANE_ENTRY(errAribCasError, K::tuner, 0x8002F003, 255, L::fatal,
              QStringLiteral("このB-CASカードは使用できません。"),
              kCasCall + QStringLiteral("【コード：A1FF / コード：A102】"))
KORVANE_ENTRY(errAribCasExchange, K::tuner, 0x8002F005, 255, L::fatal, kCasExchange,
              kCasExchangeDetail)
KORVANE_ENTRY(errAribCasInvalidId, K::tuner, 0x8002F007, 255, L::fatal,
              QStringLiteral("このB-CASカードではご覧になることができません。"),
              kCasCall + QStringLiteral("【コード：EC02】"))
KORVANE_ENTRY(errAribCasMulfunc, K::tuner, 0x8002F008, 255, L::fatal, kCasExchange,
              kCasExchangeDetail)
KORVANE_ENTRY(errAribCasUnusable, K::tuner, 0x8002F009, 255, L::fatal, kCasUnusable,
              kCasUnusableDetail)
KORVANE_ENTRY(errAribCasSecurityECM, K::tuner, 0x8002F00A, 255, L::fatal, kCasUnusable,
              kCasUnusableDetail)
KORVANE_ENTRY(errAribCasSecurityEMM, K::tuner, 0x8002F00B, 255, L::fatal, kCasUnusable,
              kCasUnusableDetail)
KORVANE_ENTRY(errAribCasSecurityEMG, K::tuner, 0x8002F00C, 255, L::fatal, kCasUnusable,
              kCasUnusableDetail)
KORVANE_ENTRY(errAribCasDescramble, K::tuner, 0x8002F00D, 255, L::fatal, kCasUnusable,
              kCasUnusableDetail)
KORVANE_ENTRY(errAribCasNokwCharged, K::tuner, 0x8002F010, 255, L::normal, kNotContracted,
              kNotContractedDetail)
KORVANE_ENTRY(errAribCasNokwProtected, K::tuner, 0x8002F011, 255, L::normal, kNotContracted,
              kNotContractedDetail)
KORVANE_ENTRY(errAribCasOutside, K::tuner, 0x8002F012, 255, L::normal,
              QStringLiteral("このチャンネルはご覧いただけません。"),
              kCasCall + QStringLiteral("【コード：8301 / コード：8501 / コード：8901】"))
KORVANE_ENTRY(errAribCasExpired, K::tuner, 0x8002F013, 255, L::normal,
              QStringLiteral("契約期限が切れています。"),
              kCasCall + QStringLiteral("【コード：8302 / コード：8502 / コード：8902】"))
KORVANE_ENTRY(errAribCasRestricted, K::tuner, 0x8002F014, 255, L::normal,
              QStringLiteral("このチャンネルは視聴条件により、ご覧いただけません。"),
              kCasCall + QStringLiteral("【コード：8303 / コード：8503 / コード：8903】"))
KORVANE_ENTRY(errRestartPlay, K::tuner, 0x8002F021, 0, L::restartImeediately, QString(), QString())
KORVANE_ENTRY(
    errParentalRestricted, K::tuner, 0x8002F023, 255, L::normal,
    QStringLiteral("年齢制限により視聴が制限されています"),
    QStringLiteral("この番組は年齢制限されています。視聴するには、暗証番号の入力が必要です。"))
KORVANE_ENTRY(
    errCloudRecDownloadOver, K::client, 0x90000000, 255, L::fatal,
    QStringLiteral("今月の残り再生時間がありません。"),
    QStringLiteral(
        "プランの変更をご検討ください。プランは、設定のクラウドストレージの登録から変更可能です。"))
KORVANE_ENTRY(errRemoteProhibit, K::client, 0x90000001, 255, L::fatal,
              QStringLiteral("このチャンネルは宅外で視聴できません"),
              QStringLiteral("放送局の制限により、宅外から視聴できません。\n他のチャンネルに切り換"
                             "えてお楽しみください。"))
KORVANE_ENTRY(
    errUnregisterDevice, K::client, 0x90000002, 255, L::fatal, kCannotView,
    QStringLiteral(
        "この端末のチューナーへの登録が有効でないため、以下の機能を利用できません。\n\n・宅外からテ"
        "レビ番組を見る（リモート視聴）\n・クラウドストレージに保存した録画番組を見る\n\nこれらの機"
        "能を使うには、宅内でチューナーに接続してから、設定で登録してください。"))
KORVANE_ENTRY(
    errRegisterExpired, K::client, 0x90000003, 255, L::fatal, kCannotView,
    QStringLiteral(
        "この端末のチューナーへの登録の有効期限が過ぎているため、以下の機能を利用できません。\n\n・"
        "宅外からテレビ番組を見る（リモート視聴）\n・クラウドストレージに保存した録画番組を見る\n\n"
        "これらの機能を使うには、宅内でチューナーに接続してください。"))
KORVANE_ENTRY(errSessionOver, K::client, 0x90000004, 255, L::fatal, kCannotStart,
              QStringLiteral("別の端末が視聴しています"))
KORVANE_ENTRY(errHeartbeatFail, K::client, 0x90000006, 0, L::fatal,
              QStringLiteral("エラーが発生しました"), QStringLiteral("エラーコード(6)"))
KORVANE_ENTRY(
    errCloudUnsbscribed, K::client, 0x9000000B, 255, L::fatal,
    QStringLiteral("クラウド録画の登録が必要です。"),
    QStringLiteral("設定のクラウドストレージの登録からアカウントの登録を行なってください。"))
KORVANE_ENTRY(errPlayerInternalErr, K::client, 0x9000FFFF, 0, L::fatal, kCannotStart, QString())
KORVANE_ENTRY(
    errCloudUploadNotStart, K::client, 0x9000000C, 255, L::fatal,
    QStringLiteral("この番組を再生できません"),
    QStringLiteral("クラウドへのアップロードが開始されていない、または通信状況により再生できない場"
                   "合があります。\n\n1. "
                   "クラウドストレージの容量がいっぱい\n保存が完了していない可能性があります。他の"
                   "番組を削除するか、契約プランの変更で容量を増やしてください。\n\n2. "
                   "ネットワーク通信が不安定\n時間をおいて、もう一度お試しください。"))
KORVANE_ENTRY(errTunerDisconnected, K::client, 0x9000000D, 255, L::fatal,
              QStringLiteral("チューナが切断されました"),
              QStringLiteral("再接続後、視聴を再開してください"))
KORVANE_ENTRY(errPlayerInitializeFail, K::client, 0x9000000E, 255, L::fatal, kCannotStart,
              QStringLiteral("視聴を再開してください(0xe)"))
KORVANE_ENTRY(errPlayerPipStartFail, K::client, 0x9000000F, 255, L::fatal, kStopping,
              kBackHome + QStringLiteral("f)"))
KORVANE_ENTRY(errPlayerPipForceEnded, K::client, 0x90000010, 255, L::fatal, kStopping,
              kBackHome + QStringLiteral("10)"))
KORVANE_ENTRY(errPlayerVideoErrOccurred, K::client, 0x90000011, 255, L::fatal,
              QStringLiteral("視聴を停止しました"),
              QStringLiteral("通信状況の悪化などの理由で視聴が停止しました。ホーム画面に戻って、視"
                             "聴を再開してください。"))
KORVANE_ENTRY(
    errCanNotStartRecordNoStorage, K::client, 0x20001, 0, L::normal, kRecordCannotStart,
    QStringLiteral(
        "録画の保存先が登録されていません。ハードディスクかクラウドストレージを登録してください。"))
KORVANE_ENTRY(
    errCanNotStartRecordNeedInitialize, K::client, 0x20002, 0, L::normal, kRecordCannotStart,
    QStringLiteral(
        "新しいハードディスクが見つかりました。録画するには、ハードディスクの登録をしてください。"))
KORVANE_ENTRY(errCanNotStartRecordCloudExpired, K::client, 0x20003, 0, L::normal,
              kRecordCannotStart,
              QStringLiteral("クラウド録画の契約が切れているため、クラウド録画が利用できません。継"
                             "続利用する場合は、有料プランをご契約ください。"))
KORVANE_ENTRY(errCanNotStartRecordCommon, K::client, 0x2FFFF, 0, L::normal,
              QStringLiteral("録画が開始できません"), QString())
KORVANE_ENTRY(errCasErrNotEnable, K::client, 0x30001, 0, L::normal, kCasInsert, kCasInsertDetail)
KORVANE_ENTRY(errUnknown, K::tuner, 0xFFFFFFFF, 0, L::normal, QStringLiteral("不明なエラー"),
              QString())

#undef KORVANE_ENTRY

const std::vector<ErrorMessageBase*>& errList() {
// Expands each name to the address of its entry followed by a comma; the comma left after the last
// one is allowed in a braced list.
#define KORVANE_LIST_ENTRY(name) &name(),
    // Built on the first call, which also creates every listed entry. The pointers own nothing and
    // stay valid because the entries are static objects.
    static const std::vector<ErrorMessageBase*> list = {KORVANE_ERROR_ENTRIES(KORVANE_LIST_ENTRY)};
#undef KORVANE_LIST_ENTRY
    return list;
}

// A linear search through the table. For example, 0x8002E231 gives errAribE203PAT, while
// 0x90000005 has no entry and falls through to errUnknown.
ErrorMessageBase& getErr(std::int64_t code) {
    for (ErrorMessageBase* e : errList()) {
        if (e->code() == code) return *e;
    }
    // The entry returned here carries its own code 0xFFFFFFFF, so a caller that wants to report
    // the code it asked for must keep it. A sub-code set on it is shared by all unlisted codes.
    return errUnknown();
}

// Two fallbacks are kept apart: kInternal when the body cannot be read as a JSON object, and
// kUnknown when it can but its error text and status are not a known pair. Through getErr the
// first leads to errPlayerInternalErr and the second to errUnknown. The sub-code is only returned,
// not stored in any entry.
std::pair<std::int64_t, std::optional<int>> parseApiHTTPErr(int status, const QString& body) {
    constexpr std::int64_t kInternal = 0x9000FFFF;
    constexpr std::int64_t kUnknown = 0xFFFFFFFF;
    // Sorts out empty bodies, HTML pages and JSON arrays before any parsing. The trimming serves
    // this test only; the parser gets the body as it came.
    if (!body.trimmed().startsWith(QLatin1Char('{'))) return {kInternal, std::nullopt};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
    // Catches text that starts like an object but is broken, such as a reply cut off in the
    // middle.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {kInternal, std::nullopt};
    // A missing key gives an undefined value, so the string test below covers both "{}" and an
    // error that is null, a number or an object. All of them end as kUnknown.
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (!error.isString()) return {kUnknown, std::nullopt};
    const QString text = error.toString();
    // The texts are compared exactly, including case and the spelling seen here; correcting a
    // letter would send the reply to kUnknown.
    if (text == QLatin1String("Forbidden simulataneous connections")) {
        // Text and status must agree: with 403 this is the code of errSessionOver, while the same
        // text with 500 gives kUnknown. The two checks below work alike for errUnregisterDevice
        // and errRemoteProhibit. The codes are repeated as numbers, so they must be changed
        // together with the table.
        return {status == 403 ? 0x90000004 : kUnknown, std::nullopt};
    }
    if (text == QLatin1String("Forbidden unauthorized client access")) {
        return {status == 403 ? 0x90000002 : kUnknown, std::nullopt};
    }
    if (text == QLatin1String("Forbidden prohibited channel access")) {
        return {status == 403 ? 0x90000001 : kUnknown, std::nullopt};
    }
    if (text == QLatin1String("Conflict channel list")) {
        // The only case that returns a sub-code. Once the caller has set it on the entry,
        // subCodeString gives "エラーコード(5)", which tells this conflict from an unreadable body with
        // the same main code.
        if (status == 409) return {kInternal, 5};
        return {kUnknown, std::nullopt};
    }
    return {kUnknown, std::nullopt};
}

}  // namespace korvane
