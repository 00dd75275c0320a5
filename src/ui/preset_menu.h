#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/presets.h"

class QMenu;
class QPushButton;
class QWidget;

namespace pictavor {

class CView;
class SettingValues;

// The "Presets" button's menu: the saved presets (choosing one applies it),
// then "Save as preset...", "Rename preset" and "Delete preset". Presets are
// kept in the settings file; they hold the panels' settings except the
// folders.
class PresetMenu : public QObject {
    Q_OBJECT

  public:
    explicit PresetMenu(QPushButton* button);
    ~PresetMenu() override;

    // Set by the main frame before use: the store the panels are bound to,
    // the panels, the settings file and what writes the store to it.
    void SetContext(SettingValues* store, CView* view, std::filesystem::path hive,
                    std::function<void()> saveSettings);

    QMenu* Menu() const { return menu_; }

    // What the menu's entries do, without their dialogs.
    std::vector<std::u16string> Names();
    // Stores the panels' settings under `name`.
    bool SaveAs(const std::u16string& name);
    // Applies the preset to the store and the panels and saves the store.
    AppliedPreset Apply(const std::u16string& name);
    bool Rename(const std::u16string& from, const std::u16string& to);
    bool Delete(const std::u16string& name);

  signals:
    // A preset was applied; `note` names what it held that is unknown here
    // (empty when nothing was left out).
    void applied(const QString& name, const QString& note);

  private:
    void Rebuild();
    void AskSaveAs();
    void AskRename(const std::u16string& from);
    void AskDelete(const std::u16string& name);
    QWidget* DialogParent() const;
    // False, having said why, for a name no preset may have.
    bool NameAccepted(const std::u16string& name) const;

    QPointer<QPushButton> button_;
    QMenu* menu_ = nullptr;  // owned by the button
    SettingValues* store_ = nullptr;
    CView* view_ = nullptr;
    std::filesystem::path hive_;
    std::function<void()> saveSettings_;
};

}  // namespace pictavor
