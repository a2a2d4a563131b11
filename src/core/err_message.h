#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace korvane {

enum class ErrorLevel { fatal, normal, restartImeediately };

// Tuner entries stand for codes the tuner reports (and for "no error" and the generic
// entry); client entries for codes the app raises itself.
enum class ErrorKind { tuner, client };

// One entry of the error table. Entries are process-wide objects created on first use;
// the only thing that ever changes is the sub-code of the latest notice of that code.
class ErrorMessageBase {
  public:
    ErrorMessageBase(ErrorKind kind, QString title, QString detail, std::int64_t code, int priority,
                     ErrorLevel level);

    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] const QString& detail() const { return _detail; }
    [[nodiscard]] std::int64_t code() const { return _code; }
    [[nodiscard]] int priority() const { return _priority; }
    [[nodiscard]] ErrorLevel level() const { return _level; }
    [[nodiscard]] ErrorKind kind() const { return _kind; }
    [[nodiscard]] std::optional<int> subCode() const { return _subCode; }
    void setSubCode(std::optional<int> subCode) { _subCode = subCode; }

    // "エラーコード(<sub-code in upper-case hex>)", or empty without a sub-code.
    [[nodiscard]] QString subCodeString() const;
    // title + "(0x" + code in upper-case hex + ")".
    [[nodiscard]] QString toString() const;

    // Entries are equal when their codes are.
    friend bool operator==(const ErrorMessageBase& a, const ErrorMessageBase& b) {
        return a._code == b._code;
    }

  private:
    ErrorKind _kind;
    QString _title;
    QString _detail;
    std::int64_t _code;
    int _priority;
    ErrorLevel _level;
    std::optional<int> _subCode;
};

[[nodiscard]] size_t qHash(const ErrorMessageBase& e, size_t seed = 0);

// The named entries of the table, in table order.
// clang-format off
#define KORVANE_ERROR_ENTRIES(X)                                                      \
    X(errNone) X(rsvErrCloudRecProhibited) X(rsvErrEventOver) X(rsvErrPastEndTime)    \
    X(rsvErrPriorToEPGRsv) X(rsvErrNoStorage) X(rsvErrStorageFull) X(rsvErrTitleNumMax) \
    X(rsvErrCloudCacheFull) X(havErrorCommon) X(rsvErrCanNotSet) X(rsvErrCanNotGetEpg)  \
    X(errAribE201) X(errAribE202) X(errAribE203) X(errAribE203PAT) X(errAribE203NIT)    \
    X(errAribE203PMT) X(errAribE203NULL) X(errAribE204) X(errAribCasNotInsert)          \
    X(errAribCasUnavailCard) X(errAribCasInvalidCard) X(errAribCasError)                \
    X(errAribCasExchange) X(errAribCasInvalidId) X(errAribCasMulfunc)                   \
    X(errAribCasUnusable) X(errAribCasSecurityECM) X(errAribCasSecurityEMM)             \
    X(errAribCasSecurityEMG) X(errAribCasDescramble) X(errAribCasNokwCharged)           \
    X(errAribCasNokwProtected) X(errAribCasOutside) X(errAribCasExpired)                \
    X(errAribCasRestricted) X(errRestartPlay) X(errParentalRestricted)                  \
    X(errCloudRecDownloadOver) X(errRemoteProhibit) X(errUnregisterDevice)              \
    X(errRegisterExpired) X(errSessionOver) X(errHeartbeatFail) X(errCloudUnsbscribed)  \
    X(errPlayerInternalErr) X(errCloudUploadNotStart) X(errTunerDisconnected)           \
    X(errPlayerInitializeFail) X(errPlayerPipStartFail) X(errPlayerPipForceEnded)       \
    X(errPlayerVideoErrOccurred) X(errCanNotStartRecordNoStorage)                       \
    X(errCanNotStartRecordNeedInitialize) X(errCanNotStartRecordCloudExpired)           \
    X(errCanNotStartRecordCommon) X(errCasErrNotEnable)
// clang-format on

#define KORVANE_DECLARE_ERROR(name) [[nodiscard]] ErrorMessageBase& name();
KORVANE_ERROR_ENTRIES(KORVANE_DECLARE_ERROR)
#undef KORVANE_DECLARE_ERROR

// The generic entry for every code the table does not hold (0xFFFFFFFF, not in the list).
[[nodiscard]] ErrorMessageBase& errUnknown();

// The entries in table order (errUnknown excluded).
[[nodiscard]] const std::vector<ErrorMessageBase*>& errList();

// The entry of a code, or errUnknown. Never fails.
[[nodiscard]] ErrorMessageBase& getErr(std::int64_t code);

// Reads an error reply of the tuner's session endpoints: (code, sub-code).
[[nodiscard]] std::pair<std::int64_t, std::optional<int>> parseApiHTTPErr(int status,
                                                                          const QString& body);

}  // namespace korvane
