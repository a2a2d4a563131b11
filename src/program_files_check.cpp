/*
 * Looks up the program's own files and prints one line for each lookup. One Checker gathers the
 * outcome: file() and module() reduce a lookup to a path or an empty string, and report() prints
 * it and clears allFound on a miss. A miss does not stop the run, so the output names each missing
 * file at once.
 */
#include "program_files_check.h"

#include "app/assets.h"
#include "core/app_config.h"
#include "core/program_files.h"
#include "host/app_module.h"
#include "host/captions/subtitle_engine.h"
#include "host/credential_store.h"
#include "host/web_engine_view.h"
#include "playback/captions/caption_assets.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace korvane {

namespace {

struct Checker {
    std::FILE* out;
    bool allFound = true;

    // An empty `found` means missing; `lookedFor` is printed only then.
    void report(const char* what, const QString& found, const QString& lookedFor) {
        if (found.isEmpty()) {
            allFound = false;
            std::fprintf(out, "missing %s: %s\n", what, qPrintable(lookedFor));
        } else {
            // The canonical path has its symbolic links resolved; it is empty for a path that does
            // not exist, and then the path is printed as it was given.
            const QString canonical = QFileInfo(found).canonicalFilePath();
            std::fprintf(out, "found %s: %s\n", what,
                         qPrintable(canonical.isEmpty() ? found : canonical));
        }
    }
    void file(const char* what, const QString& path) {
        report(what, QFileInfo(path).isFile() ? path : QString(), path);
    }
    void module(const char* what, const QString& name) {
        QString found;
        // The first candidate that is a file wins. Bare names without a slash are passed over,
        // because isFile() would test them against the working directory.
        for (const QString& candidate : host::appModuleCandidates(name))
            if (found.isEmpty() && candidate.contains(QLatin1Char('/')) &&
                QFileInfo(candidate).isFile())
                found = candidate;
        report(what, found, host::appModuleCandidates(name).join(QStringLiteral(", ")));
    }
};

}  // namespace

bool checkProgramFiles(std::FILE* out) {
    Checker check{out};
    // The shell's mark stands for the folder that the install copies whole.
    check.file("assets", assetPath(QStringLiteral("icons/pc_ic_zel.svg")));
    // assetFile() takes the whole name but assetPath() gets it without its first seven characters,
    // so each name needs a prefix of exactly that length. The sounds below follow the same rule.
    for (const QString& font : captions::kFontAssets)
        check.report("caption font", captions::assetFile(font), assetPath(font.mid(7)));
    for (int id = 0; id < captions::kSoundCount; ++id) {
        const QString sound = captions::soundAsset(id);
        check.report("caption sound", captions::assetFile(sound), assetPath(sound.mid(7)));
    }
    // The engine as the player opens it: by the configured name, its entry points resolved.
    host::VosketaLibrary engine(host::VosketaLibrary::configuredName());
    try {
        Dl_info info{};
        // The function is never called, so its real signature does not matter; dladdr() needs only
        // the address to name the library file that it was loaded from.
        void* create = reinterpret_cast<void*>(engine.fn<void()>("sub_engine_create"));
        check.report("caption engine",
                     dladdr(create, &info) != 0 && info.dli_fname != nullptr
                         ? QString::fromLocal8Bit(info.dli_fname)
                         : host::VosketaLibrary::configuredName(),
                     {});
    } catch (const host::SubtitleEngineError& e) {
        // The error's text stands where the path looked for would be, and the checks below still
        // run.
        check.report("caption engine", {}, QString::fromStdString(e.what()));
    }
    check.module("web engine module",
                 AppConfig::instance().string(host::settingkeys::webEngineModule,
                                              host::kDefaultWebEngineModule));
    check.module("keychain module", host::kDefaultKeychainModule);
    check.file("licence list", programDataPath(QStringLiteral("licenses.json")));
    return check.allFound;
}

}  // namespace korvane
