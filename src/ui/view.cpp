/*
 * Builds the settings panels, fills them from the store and saves them back. OnCreate makes and
 * loads the panels, starts watching their controls and then adds those the edition shows. From
 * then on an edit in any watched control is passed on as the edited signal, while SavePanels and
 * LoadPanels copy values between the controls and the store. A panel's position ties together its
 * object, its collapsed flag and its accessor.
 */
#include "ui/view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "resources/artwork.h"
#include "settings/setting_catalogue.h"
#include "ui/panels.h"

namespace pictavor {

namespace {

// Must follow the order of m_panels, since both are read with the same index.
constexpr std::array<std::u16string_view, CView::kPanelCount> kCollapsedSettings = {
    setting::kPanel0, setting::kPanel1, setting::kPanel2, setting::kPanel3, setting::kPanel4};

// Panels that the reduced edition shows; the full edition shows all five.
constexpr int kReducedPanelCount = 2;

}  // namespace

CView::CView(bool fullFeatureSet, SettingValues& store, QWidget* parent)
    : CCollapsiblePanelImpl(parent), m_bFullFeatureSet(fullFeatureSet), m_store(store) {
    setAccessibleName(QStringLiteral("Settings"));
}

CView::~CView() = default;

void CView::OnCreate() {
    m_hImages.emplace(LoadBitmapResource(kBitmapPanelImages), kPanelImageWidth,
                      QColor::fromRgb(kPanelImagesMaskRgb));
    RecalcHeaders();
    if (IsDarkPalette(palette())) {
        UsePaletteColours(palette());
    }

    // All the panels are created in either edition, so the settings of those not shown are still
    // loaded and saved. The accessors at the end of the file depend on this order.
    m_panels = {new CPanelSource(m_store, this), new CPanelDestination(m_store, this),
                new CPanelRenaming(m_store, this), new CPanelResizing(m_store, this),
                new CPanelEffects(m_store, this)};
    for (APanel* panel : m_panels) {
        panel->ToControls();
    }
    // Connected after the first loading, so that filling the controls does not count as an edit. A
    // later LoadPanels does emit edited for the values it changes.
    WatchEdits();

    // Both editions keep the scroll bar: the two folder panels with their
    // save choices are taller than the reduced edition's window as well.
    update();

    m_hIconCollapsed = LoadIconResource(kIconPanelCollapsed);
    m_hIconExpanded = LoadIconResource(kIconPanelExpanded);
    m_bOwnIcons = true;

    const int shown = m_bFullFeatureSet ? kPanelCount : kReducedPanelCount;
    for (int index = 0; index < shown; ++index) {
        AddPanel(m_panels[index], m_panels[index]->Title());
    }
    for (int index = 0; index < shown; ++index) {
        // The store holds "collapsed" and the panel takes "expanded", hence the negation here and
        // in SavePanels.
        ExpandPanel(index, !m_store.Flag(kCollapsedSettings[index]), false);
    }
}

// Reaches only controls that exist at the time of the call; one added to a panel later needs its
// own connection.
void CView::WatchEdits() {
    for (APanel* panel : m_panels) {
        // The search goes through all levels, so it also finds the line edit inside a spin box.
        // One change there can emit edited more than once, and receivers must bear repeats.
        for (auto* box : panel->findChildren<QLineEdit*>()) {
            connect(box, &QLineEdit::textChanged, this, &CView::edited);
        }
        for (auto* combo : panel->findChildren<QComboBox*>()) {
            connect(combo, &QComboBox::currentIndexChanged, this, &CView::edited);
        }
        for (auto* button : panel->findChildren<QAbstractButton*>()) {
            // Only checkable buttons emit toggled, so a press of a plain push button is no edit.
            connect(button, &QAbstractButton::toggled, this, &CView::edited);
        }
        for (auto* spin : panel->findChildren<QSpinBox*>()) {
            connect(spin, &QSpinBox::valueChanged, this, &CView::edited);
        }
        for (auto* colour : panel->findChildren<ColourButton*>()) {
            connect(colour, &ColourButton::colourChanged, this, &CView::edited);
        }
    }
}

void CView::SavePanels() {
    for (int index = 0; index < kPanelCount; ++index) {
        // The count is tested first, because the reduced edition adds just panels 0 and 1; the
        // others are stored as collapsed without being asked.
        const bool expanded = index < GetPanelCount() && IsPanelExpanded(index);
        m_store.Flag(kCollapsedSettings[index], !expanded);
    }
    for (APanel* panel : m_panels) {
        if (panel != nullptr) {
            panel->FromControls();
        }
    }
}

void CView::LoadPanels() {
    for (APanel* panel : m_panels) {
        if (panel != nullptr) {
            panel->ToControls();
        }
    }
}

CPanelSource& CView::SourcePanel() const {
    // static_cast checks nothing at run time: the number here must match the place of this panel
    // type in OnCreate's list, and the same holds for the accessors below.
    return static_cast<CPanelSource&>(Panel(0));
}
CPanelDestination& CView::DestinationPanel() const {
    return static_cast<CPanelDestination&>(Panel(1));
}
CPanelRenaming& CView::RenamingPanel() const {
    return static_cast<CPanelRenaming&>(Panel(2));
}
CPanelResizing& CView::ResizingPanel() const {
    return static_cast<CPanelResizing&>(Panel(3));
}
CPanelEffects& CView::EffectsPanel() const {
    return static_cast<CPanelEffects&>(Panel(4));
}

}  // namespace pictavor
