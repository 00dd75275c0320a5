/*
 * Fills the menu of the presets button and carries out its entries: applying, saving, renaming and
 * deleting named sets of settings. The entries are built anew each time the menu opens, from the
 * names then stored. The Ask methods hold the dialogs and checks, then call the public methods,
 * which show no dialogs and can be used on their own. Each operation builds its own Registry from
 * the settings file's path, so SetContext has to come before the first use.
 */
#include "ui/preset_menu.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "platform/registry.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"
#include "ui/view.h"

namespace pictavor {

namespace {

QString Shown(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// "&" marks a mnemonic in a menu entry: a preset's own is doubled.
QString MenuText(const std::u16string& name) {
    return Shown(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// The button is parent of both this object and the menu, so both go with it. The menu stays empty
// until aboutToShow first runs Rebuild.
PresetMenu::PresetMenu(QPushButton* button) : QObject(button), button_(button) {
    menu_ = new QMenu(button);
    menu_->setAccessibleName(tr("Presets"));
    button->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &PresetMenu::Rebuild);
}

PresetMenu::~PresetMenu() = default;

void PresetMenu::SetContext(SettingValues* store, CView* view, std::filesystem::path hive,
                            std::function<void()> saveSettings) {
    // The store and view are kept as plain pointers and must stay alive while the menu is in use.
    // Without a store, SaveAs and Apply do nothing; without a view, they work on the store alone.
    store_ = store;
    view_ = view;
    hive_ = std::move(hive);
    saveSettings_ = std::move(saveSettings);
}

std::vector<std::u16string> PresetMenu::Names() {
    Registry registry(hive_);
    return PresetStore(registry, kProductPath).Names();
}

bool PresetMenu::SaveAs(const std::u16string& name) {
    if (store_ == nullptr) {
        return false;
    }
    if (view_ != nullptr) {
        // Brings the store up to date with the controls, since the preset is written from the
        // store.
        view_->SavePanels();
    }
    Registry registry(hive_);
    return PresetStore(registry, kProductPath).Save(name, *store_);
}

AppliedPreset PresetMenu::Apply(const std::u16string& name) {
    if (store_ == nullptr) {
        return {};
    }
    if (view_ != nullptr) {
        view_->SavePanels();  // the folders and panel states stay as shown
    }
    Registry registry(hive_);
    AppliedPreset result = PresetStore(registry, kProductPath).Apply(name, *store_);
    // An unknown name stops here, before the panels are reloaded, the settings saved or the signal
    // sent.
    if (!result.found) {
        return result;
    }
    if (view_ != nullptr && !view_->m_bFullFeatureSet) {
        // Has to follow Apply, which may have overwritten these values, and precede LoadPanels and
        // the save, so that panels and file both get the final ones.
        PutBackForcedValues(*store_);
    }
    if (view_ != nullptr) {
        view_->LoadPanels();
    }
    if (saveSettings_) {
        saveSettings_();
    }
    QStringList unknown;
    for (const std::u16string& setting : result.unknown) {
        unknown << Shown(setting);
    }
    // The two-argument arg() replaces both places in one pass, so a preset name containing "%2" is
    // not itself filled in.
    const QString note =
        unknown.isEmpty() ? QString()
                          : tr("Preset \"%1\" holds settings this version does not know: %2. They "
                               "were left out.")
                                .arg(Shown(name), unknown.join(QStringLiteral(", ")));
    emit applied(Shown(name), note);
    return result;
}

bool PresetMenu::Rename(const std::u16string& from, const std::u16string& to) {
    Registry registry(hive_);
    return PresetStore(registry, kProductPath).Rename(from, to);
}

bool PresetMenu::Delete(const std::u16string& name) {
    Registry registry(hive_);
    return PresetStore(registry, kProductPath).Delete(name);
}

QWidget* PresetMenu::DialogParent() const {
    // The QPointer turns null once the button is gone; a dialog then simply has no parent.
    return button_ ? button_->window() : nullptr;
}

bool PresetMenu::NameAccepted(const std::u16string& name) const {
    const std::string problem = PresetNameProblem(name);
    if (!problem.empty()) {
        QMessageBox::warning(DialogParent(), QStringLiteral("Pictavor"),
                             QString::fromStdString(problem));
    }
    return problem.empty();
}

void PresetMenu::Rebuild() {
    menu_->clear();
    const std::vector<std::u16string> names = Names();
    for (const std::u16string& name : names) {
        QAction* apply = menu_->addAction(MenuText(name));
        apply->setToolTip(tr("Apply the preset \"%1\"").arg(Shown(name)));
        // The name is captured by copy because the list is local to Rebuild and gone by the time
        // an entry is chosen.
        connect(apply, &QAction::triggered, this, [this, name] { Apply(name); });
    }
    if (names.empty()) {
        menu_->addAction(tr("No presets yet"))->setEnabled(false);
    }
    menu_->addSeparator();
    connect(menu_->addAction(tr("&Save as preset...")), &QAction::triggered, this,
            &PresetMenu::AskSaveAs);
    QMenu* rename = menu_->addMenu(tr("&Rename preset"));
    QMenu* remove = menu_->addMenu(tr("&Delete preset"));
    rename->setEnabled(!names.empty());
    remove->setEnabled(!names.empty());
    for (const std::u16string& name : names) {
        connect(rename->addAction(MenuText(name)), &QAction::triggered, this,
                [this, name] { AskRename(name); });
        connect(remove->addAction(MenuText(name)), &QAction::triggered, this,
                [this, name] { AskDelete(name); });
    }
}

void PresetMenu::AskSaveAs() {
    bool ok = false;
    const QString name =
        QInputDialog::getText(DialogParent(), tr("Save as preset"), tr("Name of the preset:"),
                              QLineEdit::Normal, {}, &ok)
            .trimmed();
    // Only cancelling ends here; an empty name confirmed with OK goes on to NameAccepted.
    if (!ok) {
        return;
    }
    const std::u16string text = name.toStdU16String();
    if (!NameAccepted(text)) {
        return;
    }
    Registry registry(hive_);
    // The question is asked only when the name is taken, and any answer but Yes keeps the old
    // preset. SaveAs itself does not ask, so other callers must check first.
    if (PresetStore(registry, kProductPath).Exists(text) &&
        QMessageBox::question(DialogParent(), QStringLiteral("Pictavor"),
                              tr("Replace the preset \"%1\"?").arg(name)) != QMessageBox::Yes) {
        return;
    }
    if (!SaveAs(text)) {
        QMessageBox::warning(DialogParent(), QStringLiteral("Pictavor"),
                             tr("The preset could not be saved."));
    }
}

void PresetMenu::AskRename(const std::u16string& from) {
    bool ok = false;
    const QString name = QInputDialog::getText(DialogParent(), tr("Rename preset"), tr("New name:"),
                                               QLineEdit::Normal, Shown(from), &ok)
                             .trimmed();
    // Confirming the old name unchanged counts as nothing to do, not as a clash with itself.
    if (!ok || name.toStdU16String() == from) {
        return;
    }
    const std::u16string to = name.toStdU16String();
    if (!NameAccepted(to)) {
        return;
    }
    if (!Rename(from, to)) {
        QMessageBox::warning(DialogParent(), QStringLiteral("Pictavor"),
                             tr("The preset could not be renamed: is \"%1\" taken?").arg(name));
    }
}

void PresetMenu::AskDelete(const std::u16string& name) {
    if (QMessageBox::question(DialogParent(), QStringLiteral("Pictavor"),
                              tr("Delete the preset \"%1\"?").arg(Shown(name))) ==
        QMessageBox::Yes) {
        Delete(name);
    }
}

}  // namespace pictavor
