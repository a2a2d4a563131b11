#pragma once

// The vendor's special lists: curated programme lists, each programme named by title, start
// time, keywords and genre, resolved against the local programme guide.

#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace korvane::store {

// A list or programme object with a missing or mistyped field.
class SpecialListFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SpecialProgram {
    QString name;
    QString nameShort;
    QDateTime startTime;
    QStringList keywords;
    QList<qint64> genreCodes;
    std::optional<VideoEPGInfoEntity> epgInfo;
    bool searched = false;

    // Throws SpecialListFormatError. A "start_time" that is no date-time gives `now`.
    [[nodiscard]] static SpecialProgram from(
        const QVariantMap& object, const QDateTime& now = QDateTime::currentDateTimeUtc());
};

struct SpecialList {
    QString description;
    QString logoUrl;
    QList<SpecialProgram> programs;

    // Throws SpecialListFormatError; programme entries that are not objects are skipped.
    [[nodiscard]] static SpecialList from(const QVariantMap& object,
                                          const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Every programme was looked up (a list without programmes is complete).
    [[nodiscard]] bool searchCompleted() const;
};

}  // namespace korvane::store
