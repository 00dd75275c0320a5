#pragma once

#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace pictavor::testing {

// Writes one picture of a screenshot program into `dir` and prints its path.
inline bool SaveScreenshot(const QPixmap& pixmap, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace pictavor::testing
