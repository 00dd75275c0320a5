#pragma once

#include <array>
#include <memory>

#include "controls/collapsible_panel.h"
#include "settings/setting_values.h"

namespace pictavor {

class APanel;
class CPanelDestination;
class CPanelEffects;
class CPanelRenaming;
class CPanelResizing;
class CPanelSource;

// The upper part of the main window: the settings panels stacked in a
// collapsible panel container. All five panels always exist and are loaded
// and stored; the reduced edition shows only the two folder panels.
class CView : public CCollapsiblePanelImpl {
    Q_OBJECT

  public:
    static constexpr int kPanelCount = 5;

    CView(bool fullFeatureSet, SettingValues& store, QWidget* parent = nullptr);
    ~CView() override;

    // Creates the panels, loads them from the store and adds the visible
    // ones with their stored collapsed states.
    void OnCreate();

    // Stores the collapsed states (Panel0..Panel4; a panel not shown counts
    // as collapsed), then every panel's controls.
    void SavePanels();
    // Loads every panel's controls from the store again (a preset applied).
    void LoadPanels();

    APanel& Panel(int index) const { return *m_panels.at(static_cast<std::size_t>(index)); }
    CPanelSource& SourcePanel() const;
    CPanelDestination& DestinationPanel() const;
    CPanelRenaming& RenamingPanel() const;
    CPanelResizing& ResizingPanel() const;
    CPanelEffects& EffectsPanel() const;

    bool m_bFullFeatureSet;

  signals:
    // A control of a panel was changed, by the user or by loading.
    void edited();

  private:
    void WatchEdits();

    SettingValues& m_store;
    std::array<APanel*, kPanelCount> m_panels{};  // children of the view
};

}  // namespace pictavor
