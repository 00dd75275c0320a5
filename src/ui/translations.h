#pragma once

#include <QLocale>
#include <QString>

#include <string_view>

namespace pictavor {

// Installs the translators of `locale` on the application, replacing those
// an earlier call installed: Qt's own texts (standard buttons, dialogs) from
// Qt's translations folder, and ours from the resources. A language we do
// not ship falls back to English, whose file holds the plural forms.
void InstallTranslations(const QLocale& locale);

// A display text of a core table (marked there with PICTAVOR_DISPLAY_TEXT),
// translated under `context`.
QString TranslatedTableText(const char* context, std::u16string_view text);

}  // namespace pictavor
