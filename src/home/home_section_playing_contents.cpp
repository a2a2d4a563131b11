/*
 * Configures the shared content row with compact cards and its own title, and supplies the filter
 * that narrows all recordings to those currentlyWatchingList() returns, adding no state.
 */
#include "home/home_section_playing_contents.h"

#include "store/recordings/content_list_helper.h"

namespace korvane::home {

HomeSectionPlayingContents::HomeSectionPlayingContents(Params params, QWidget* parent)
    : HomeSectionContentRow(std::move(params), LargeContentCardVariant::compact,
                            QStringLiteral("視聴中の番組"), parent) {
    setObjectName(QStringLiteral("HomeSectionPlayingContents"));
}

QList<QVariantMap> HomeSectionPlayingContents::filteredList(const QList<QVariantMap>& all) const {
    return store::content_list_helper::currentlyWatchingList(all);
}

}  // namespace korvane::home
