/*
 * Makes the three kinds of result rows, handing each the same shared context, and gives the one
 * height that the lists lay them out with.
 */
#include "search/search_rows.h"

#include "search/channel_row_tile.h"
#include "search/content_row_tile.h"
#include "search/epg_row_tile.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvane::search {

QWidget* SearchRows::channelRow(const store::Channel& channel, QWidget* parent) {
    return new ChannelRowTile(_ctx, channel, parent);
}

QWidget* SearchRows::epgRow(const store::VideoEPGInfoEntity& item, QWidget* parent) {
    return new EpgRowTile(_ctx, item, parent);
}

QWidget* SearchRows::contentRow(const store::Content& content, QWidget* parent) {
    return new ContentRowTile(_ctx, content, parent);
}

// The TV height is 150 scaled by the primary screen's width, with 1920 assumed when there is no
// screen.
int SearchRows::rowHeight() const {
    if (!_ctx->tv) return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double r = ui::sizeRatio(screen ? screen->size().width() : 1920);
    return qRound(150 * r);
}

}  // namespace korvane::search
