#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <string_view>
#include <vector>

#include "controls/dialog_resize.h"
#include "ui/colour_button.h"
#include "ui/quality_box.h"
#include "ui/rename_menu.h"
#include "ui/ui_setting.h"

class QComboBox;
class QLabel;

namespace pictavor {

class UpDownControl;

// Background of every settings panel.
inline const QColor PANEL_BACK_COLOR{240, 241, 245};

// Control ids of the panels.
namespace control_id {
inline constexpr int kSourcePath = 1000;
inline constexpr int kSourceBrowse = 1001;
inline constexpr int kSourceNavigate = 1032;
inline constexpr int kDestPath = 1002;
inline constexpr int kDestBrowse = 1003;
inline constexpr int kDestNavigate = 1033;
inline constexpr int kNavigateAfterConversion = 1034;
inline constexpr int kFormat = 1004;
inline constexpr int kRenameCommand = 1029;
inline constexpr int kRenameMenu = 1018;
inline constexpr int kFileNameUppercase = 1040;
inline constexpr int kResizeType = 1005;
inline constexpr int kPercentage = 1011;
inline constexpr int kPercentageArrows = 1012;
inline constexpr int kWidth = 1006;
inline constexpr int kWidthArrows = 1009;
inline constexpr int kHeight = 1007;
inline constexpr int kHeightArrows = 1010;
inline constexpr int kBpp = 1030;
inline constexpr int kNormalize = 1027;
inline constexpr int kNegative = 1025;
inline constexpr int kGrayScale = 1026;
inline constexpr int kMirror = 1038;
inline constexpr int kFlip = 1039;
inline constexpr int kAutoOrient = 1043;
inline constexpr int kColourToSrgb = 1044;
inline constexpr int kBackgroundColour = 1045;
inline constexpr int kResizeFilter = 1046;
inline constexpr int kQuality = 1047;
inline constexpr int kExistingFiles = 1048;
inline constexpr int kKeepMetadata = 1049;
inline constexpr int kRemoveLocation = 1050;
inline constexpr int kReadFromSubfolders = 1051;
inline constexpr int kSaveFolderStructure = 1052;
}  // namespace control_id

// A settings panel: a child dialog laid out as its template, painted in the
// panel colour, whose controls are bound to settings of the store. It is not
// visible when created; the panel container shows it.
class APanel : public QWidget, public SettingsContainer {
    Q_OBJECT

  public:
    APanel(const QString& title, int widthUnits, int heightUnits, SettingValues& store,
           QWidget* parent);
    ~APanel() override;

    const std::u16string& Title() const { return title_; }

  protected:
    // Gives the combo box to its setting, attaches it and lists the labels.
    void AttachCombo(ComboBoxSetting& setting, QComboBox* combo, std::u16string_view name,
                     const QStringList& labels);

  private:
    std::u16string title_;
    CNoFlickerDialogResize
        resize_;  // the size rules every panel dialog carries; it holds no controls
};

class CPanelSource : public APanel {
    Q_OBJECT

  public:
    CPanelSource(SettingValues& store, QWidget* parent);

    void ToControls() override;
    // Says beside the folder box why a run could not read it, and gives the
    // box the focus; the text goes once the box is edited.
    void ShowFolderProblem(const QString& problem);
    QString FolderProblem() const;

  private:
    // "Recreate folder structure" means something only with subfolders.
    void UpdateStructureBox();

    // A cut folder text would name another folder: the run refuses a path
    // too long for the platform instead.
    TextBoxSetting m_sourcePath{0};
    CheckBoxSetting m_readFromSubfolders;
    CheckBoxSetting m_saveFolderStructure;
    QLabel* m_problem = nullptr;
};

class CPanelDestination : public APanel {
    Q_OBJECT

  public:
    CPanelDestination(SettingValues& store, QWidget* parent);

    void ToControls() override;

  private:
    // "Remove location" means something only while metadata is kept.
    void UpdateLocationBox();

    TextBoxSetting m_destPath{0};  // never cut, as the source folder
    CheckBoxSetting m_navigateAfterConversion;
    ComboBoxSetting m_format;
    QualitySetting m_quality;
    ComboBoxSetting m_existingFiles;
    CheckBoxSetting m_autoOrient{true};  // ticked: KeepStoredOrientation clear
    CheckBoxSetting m_colourToSrgb;
    ColourButtonSetting m_backgroundColour;
    CheckBoxSetting m_keepMetadata;
    CheckBoxSetting m_removeLocation;
};

class CPanelRenaming : public APanel {
    Q_OBJECT

  public:
    CPanelRenaming(SettingValues& store, QWidget* parent);

    CRenameMenu& RenameMenu() { return m_renameMenu; }

  private:
    TextBoxSetting m_renameCommand;
    CheckBoxSetting m_fileNameUppercase;
    CRenameMenu m_renameMenu;
};

class CPanelResizing : public APanel {
    Q_OBJECT

  public:
    CPanelResizing(SettingValues& store, QWidget* parent);

    void ToControls() override;
    // Enables the number boxes (and their arrows) that the selected resize
    // type uses and hands their numbers to that resize strategy.
    void UpdateResizeControls();

  private:
    IntBoxSetting m_width;
    IntBoxSetting m_height;
    IntBoxSetting m_percentage;
    ComboBoxSetting m_resizeType;
    ComboBoxSetting m_resizeFilter;
    UpDownControl* m_upDownWidth = nullptr;
    UpDownControl* m_upDownHeight = nullptr;
    UpDownControl* m_upDownPercentage = nullptr;
};

class CPanelEffects : public APanel {
    Q_OBJECT

  public:
    CPanelEffects(SettingValues& store, QWidget* parent);

  private:
    CheckBoxSetting m_grayScale;
    CheckBoxSetting m_normalize;
    CheckBoxSetting m_negative;
    CheckBoxSetting m_mirror;
    CheckBoxSetting m_flip;
    ComboBoxSetting m_bpp;
};

}  // namespace pictavor
