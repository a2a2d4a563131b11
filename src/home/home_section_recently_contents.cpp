#include "home/home_section_recently_contents.h"

#include "store/recordings/content_list_helper.h"

namespace korvane::home {

HomeSectionRecentlyContents::HomeSectionRecentlyContents(Params params, QWidget* parent)
    : HomeSectionContentRow(std::move(params), LargeContentCardVariant::large,
                            QStringLiteral("最近の録画"), parent) {
    setObjectName(QStringLiteral("HomeSectionRecentlyContents"));
}

QList<QVariantMap> HomeSectionRecentlyContents::filteredList(const QList<QVariantMap>& all) const {
    return store::content_list_helper::recentlyRecordedList(all);
}

}  // namespace korvane::home
