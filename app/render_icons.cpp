// Writes the application icon at the icon theme's sizes, 16 to 512 pixels:
// <folder>/<N>x<N>/apps/pictavor.png. Run at build time. The scalable icon
// is drawn by hand in app/pictavor.svg from the same shapes.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

#include "resources/artwork.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictavor-render-icons FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder) ||
            !pictavor::ApplicationIconPixmap(size).save(folder + QStringLiteral("/pictavor.png"))) {
            std::fprintf(stderr, "pictavor-render-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
