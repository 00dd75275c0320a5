// Test main for widget suites: one QApplication for the whole run, on Qt's
// offscreen platform unless the caller chose another, speaking English.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/translations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The suites check the English texts, as an English locale shows them.
    pictavor::InstallTranslations(QLocale(QLocale::English));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
