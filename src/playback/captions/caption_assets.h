#pragma once

// The caption fonts and built-in sounds, staged out of the app's assets into files the
// native side can open. They go to a per-user folder of mode 0700 (never a shared
// temporary folder, where another user could plant a file of the same name); each file is
// written to a temporary name and renamed, and written again when its size differs from
// the asset's, so a truncated copy is mended.

#include <QString>
#include <QStringList>

namespace korvane::captions {

inline const QStringList kFontAssets{QStringLiteral("assets/fonts/B62_RGothic.ttf"),
                                     QStringLiteral("assets/fonts/B62_Gothic.ttf")};
inline constexpr int kSoundCount = 14;
// "assets/subtitle_sounds/rom00.m4a" .. "rom13.m4a"; empty outside the table.
[[nodiscard]] QString soundAsset(int soundId);

// The staging root: "captions" in the user's cache folder (the setting "captions/staging_dir"
// over it), created with mode 0700.
[[nodiscard]] QString stagingRoot();
// "<root>/subtitle_fonts" or "<root>/subtitle_sounds", created 0700.
[[nodiscard]] QString stagingFolder(const QString& name);

// Copies the asset at `assetFile` (an absolute path) to `<folder>/<its file name>` unless a
// file of the same size is there; returns the staged path, or empty with `error`.
[[nodiscard]] QString stageFile(const QString& assetFile, const QString& folder, QString* error);

// The absolute path of an asset ("assets/..."), or empty when it is missing.
[[nodiscard]] QString assetFile(const QString& asset);

}  // namespace korvane::captions
