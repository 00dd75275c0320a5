// Renders the program's windows to PNG files in the folder given as the
// first argument, so that their look can be checked by eye.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyleFactory>

#include <cstdio>

#include "settings/setting_catalogue.h"
#include "settings/setting_values.h"
#include "ui/view.h"

namespace {

bool Save(const QPixmap& pixmap, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "ui_demo: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void FillSettings(pictavor::SettingValues& store) {
    using namespace pictavor::setting;
    pictavor::EnterCatalogue(store);
    for (auto panel : {kPanel0, kPanel1, kPanel2, kPanel3, kPanel4}) {
        store.Flag(panel, false);
    }
    store.Text(kSourcePath, u"/home/ann/Pictures/Holiday 2026");
    store.Text(kDestPath, u"/home/ann/Pictures/Holiday 2026/converted");
    store.Number(kFormat, 4);
    store.Number(kResizeType, 5);
    store.Number(kWidth, 1920);
    store.Number(kHeight, 1080);
    store.Flag(kNormalize, true);
}

QPixmap RenderView(bool full, bool collapseRenaming, int height) {
    pictavor::SettingValues store;
    FillSettings(store);
    store.Flag(pictavor::setting::kPanel2, collapseRenaming);
    pictavor::CView view(full, store);
    view.OnCreate();
    view.resize(700, height);
    view.show();
    return view.grab();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "ui_demo: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    bool ok = Save(RenderView(false, false, 275), dir, "view_reduced.png");
    ok = Save(RenderView(true, true, 560), dir, "view_full.png") && ok;
    return ok ? 0 : 1;
}
