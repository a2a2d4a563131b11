#pragma once

// The controls bar's values and rules that need no widget: the menu states and the bar's
// buttons, the time texts, the settings menu's labels, columns and sheet heights, the
// geometric choice of the next settings entry, the live header's content, the seek keys'
// steps, the viewer count and when the programme information may open.

#include "core/state/provider_scope.h"
#include "player/player_screen_state.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane {

// The menus of the bar (MenuState, shared with the screen): like and rec are bound to icon
// buttons and open no menu.

// The bar's buttons in their order.
enum class BottomSetting { like, rec, setting, chapter, info };
[[nodiscard]] QString bottomSettingName(BottomSetting s);
// The severity of an error entry is core's ErrorLevel (core/err_message.h).

// What the bar shows depends on the kind of stream.
enum class StreamKind { live, recording, chase, highlight };

// Whole seconds as "m:ss" under an hour and "h:mm:ss" from an hour; negative gets a "-".
[[nodiscard]] QString formatHms(qint64 seconds);
// A position or chapter start: "0:07", "05:30", "1:02:03", "10:02:03".
[[nodiscard]] QString formatDuration(qint64 ms);
// The playback speed without a trailing ".0": 1, 1.5, 0.5, 2.
[[nodiscard]] QString playbackSpeedString(double speed);

// ---- settings menu ------------------------------------------------------------------

// "プレミアム" 0, "ライト" 2, "エコ" 3, else "スタンダード".
[[nodiscard]] QString qualityName(int index);
// "画質（宅外）" from outside, else "画質" and seven spaces.
[[nodiscard]] QString qualityEntryLabel(bool outside);
// "第２音声" for track 1, "第１音声" for any other.
[[nodiscard]] QString audioTrackName(int index);
[[nodiscard]] QString speedEntryLabel(double speed);
[[nodiscard]] QString highlightEntryLabel(bool on);
// The preference key the quality of this connection kind is stored under.
[[nodiscard]] QString qualityPreferenceKey(bool outside);

// How the menu's columns are laid out for the width it has.
struct SettingsColumns {
    int columns = 3;       // 3, or 2 with the captions and audio in one column
    bool scrolls = false;  // the row scrolls sideways (no closing spacer)
    double columnWidth = 200;
    double gap = 24;
};
[[nodiscard]] SettingsColumns settingsColumnsFor(double width, bool tv, double sizeRatio);

// Heights of the sheets for a screen height h, and whether their rows scroll.
struct SheetHeight {
    double height = 0;
    bool scrolls = false;
};
[[nodiscard]] SheetHeight qualitySheetHeight(double h, int rows);
[[nodiscard]] SheetHeight audioSheetHeight(double h);
[[nodiscard]] SheetHeight subtitleSheetHeight(double h);
// The speed and highlight sheets are as tall as their content (header 44, rows 56).
[[nodiscard]] SheetHeight speedSheetHeight(double h);
[[nodiscard]] SheetHeight highlightSheetHeight(double h);

// ---- focus ------------------------------------------------------------------------------

enum class ArrowKey { left, right, up, down };
[[nodiscard]] std::optional<ArrowKey> arrowKeyOf(int qtKey);
// The index of the best entry in the direction from `from` among `rects` (screen
// rectangles by node index; an empty rectangle is an entry not built): strictly beyond by
// more than 1 px, the offset across the travel counting double, the lower index on a tie.
[[nodiscard]] std::optional<int> nearestSettingNode(const QList<QRectF>& rects, int from,
                                                    ArrowKey key);
// The same along one axis for the rows of a sheet (vertical centres by row).
[[nodiscard]] std::optional<int> nearestSheetRow(const QList<double>& centres, int from,
                                                 ArrowKey key);

// ---- seek bar -----------------------------------------------------------------------------

// The live window: 180 s from outside, 600 s on the LAN.
[[nodiscard]] qint64 liveWindowMs(bool outside);

struct LiveHeaderModel {
    std::optional<QString> behindText;  // "-0:10" once 10 s or more behind
    bool backToLive = false;            // the back-to-live button (or the TV's symbol)
    int jumpBackSeconds = 0;            // 120 or 300 while a jump-back button shows, else 0
};
[[nodiscard]] LiveHeaderModel liveHeaderModel(qint64 windowStartMs, qint64 windowEndMs,
                                              qint64 targetMs, bool outside, bool tv);
// Where a jump back by `seconds` lands: clamped into the window.
[[nodiscard]] qint64 jumpBackTarget(qint64 windowStartMs, qint64 windowEndMs, int seconds);

// One arrow press on the slider: live 5 s or 15 s (repeat) in ms, recordings 15 s or 30 s
// in s; negative to the left.
[[nodiscard]] double sliderKeyStep(bool live, bool repeat, bool left);

// The viewer count of the item in the present-programmes ranking (none without a row).
[[nodiscard]] std::optional<qint64> viewerCountOf(const QMap<QString, QList<QVariantMap>>& ranking,
                                                  const QVariantMap& item);
// Live: disabled while the watched point (now minus the distance behind the edge) is not
// after the programme's start; always enabled for recordings.
[[nodiscard]] bool programInfoEnabled(bool live, bool hasController,
                                      std::optional<qint64> programmeStartMs, qint64 nowMs,
                                      qint64 behindEdgeMs);

}  // namespace korvane
