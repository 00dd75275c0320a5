/*
 * Swaps the application's translators when the language is set, and translates texts held in
 * tables. InstallTranslations first removes what an earlier call added, then loads Qt's texts and
 * ours. A property marks our translators, and the application object as their parent makes them
 * findable for the next removal.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include <string>

namespace pictavor {

namespace {

constexpr char kInstalledByUs[] = "pictavorTranslator";

void RemoveOurTranslators() {
    // The application object must exist by now, as it is used without a check.
    QCoreApplication* app = QCoreApplication::instance();
    for (QTranslator* translator : app->findChildren<QTranslator*>()) {
        if (translator->property(kInstalledByUs).toBool()) {
            QCoreApplication::removeTranslator(translator);
            // Deletion waits for the event loop, but the translator has already stopped serving
            // texts.
            translator->deleteLater();
        }
    }
}

// The translator is owned by the application object, which outlives every
// window that shows its texts.
void Install(std::unique_ptr<QTranslator> translator) {
    translator->setProperty(kInstalledByUs, true);
    QCoreApplication::installTranslator(translator.get());
    // Ownership passes from the unique_ptr to the application here; without this parent
    // RemoveOurTranslators would not find the translator.
    translator.release()->setParent(QCoreApplication::instance());
}

std::unique_ptr<QTranslator> Loaded(const QLocale& locale, const QString& name,
                                    const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // For de_AT this looks for name_de_AT before the shorter name_de.
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        return nullptr;
    }
    return translator;
}

}  // namespace

void InstallTranslations(const QLocale& locale) {
    RemoveOurTranslators();
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (auto qt = Loaded(locale, QStringLiteral("qtbase"), qtFolder)) {
        Install(std::move(qt));
    }
    const QString ourFolder = QStringLiteral(":/i18n");
    auto ours = Loaded(locale, QStringLiteral("pictavor"), ourFolder);
    if (ours == nullptr) {
        ours = Loaded(QLocale(QLocale::English), QStringLiteral("pictavor"), ourFolder);
    }
    // Installed after Qt's translator, ours is searched first, since Qt asks the latest one first.
    if (ours != nullptr) {
        Install(std::move(ours));
    }
}

QString TranslatedTableText(const char* context, std::u16string_view text) {
    // translate() expects UTF-8 and returns the source text itself when it finds no translation.
    const QByteArray source = QString::fromStdU16String(std::u16string(text)).toUtf8();
    return QCoreApplication::translate(context, source.constData());
}

}  // namespace pictavor
