/*
 * Builds the settings panels and ties their controls to stored settings. A panel's constructor
 * attaches its text boxes and check boxes to settings by control id, builds the controls under the
 * same ids, and connects signals where one control governs another. Combos work the other way
 * round: they are built first and then handed to AttachCombo. The source, destination and resizing
 * panels extend ToControls, so that after the base class has run they bring their dependent
 * controls into line. Controls are looked up by id later, so an id must stay the same in both
 * places.
 */
#include "ui/panels.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/collapsible_panel.h"
#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/resizer_table.h"
#include "settings/setting_catalogue.h"
#include "ui/dialog_template.h"
#include "ui/folder_chooser.h"
#include "ui/folder_edit.h"
#include "ui/number_box.h"

namespace pictavor {

namespace {

namespace id = control_id;

// The view is copied into a string first, because fromStdU16String takes a std::u16string and not
// a view.
QString Text(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text));
}

// The labels of a choice table, in row order.
template <typename Table, typename LabelOf>
std::vector<std::u16string_view> LabelsOf(const Table& table, LabelOf labelOf) {
    // The list holds views, not copies, so the label texts must outlive it. AttachCombo turns them
    // into QStrings while the list is still alive.
    std::vector<std::u16string_view> labels;
    for (std::size_t row = 0; row < table.Count(); ++row) {
        labels.push_back(labelOf(table.Row(row)));
    }
    return labels;
}

std::vector<std::u16string_view> FormatLabels() {
    return LabelsOf(FormatTable::Instance(), [](const FormatEntry& row) { return row.Label; });
}

// Row order must be kept: UpdateResizeControls uses the combo's index as the row number in
// ResizerTable.
std::vector<std::u16string_view> ResizeLabels() {
    return LabelsOf(ResizerTable::Instance(), [](const Resizer& row) { return row.Label(); });
}

std::vector<std::u16string_view> DepthLabels() {
    return LabelsOf(DepthTable::Instance(), [](const DepthEntry& row) { return row.Label; });
}

// A label names the control after it for screen readers and for its
// mnemonic-less focus: the label's text without the colon.
void NameByLabel(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    QString name = label->text();
    // One trailing colon is cut, so "Quality:" names its control "Quality"; a label without a
    // colon is used whole.
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    control->setAccessibleName(name);
}

// The folder row shared by the Source and Destination panels: the edit box,
// "..." and "Navigate".
void BuildFolderRow(DialogBuilder& build, APanel& panel, TextBoxSetting& setting, int editId,
                    int browseId, int navigateId, const QString& what) {
    // The caller attaches the setting under this same editId; a different id here would leave the
    // box and its setting unconnected.
    FolderEdit* edit = build.FolderBox(editId, {7, 7, 299, 14});
    // Named apart from the panel's title bar, which a screen reader lists too.
    edit->setAccessibleName(QStringLiteral("%1 path").arg(what));
    QPushButton* browse = build.Button(browseId, QStringLiteral("..."), {307, 7, 18, 14});
    browse->setAccessibleName(QStringLiteral("Choose %1").arg(what));
    browse->setAccessibleDescription(QStringLiteral("Browse for the %1").arg(what.toLower()));
    browse->setToolTip(browse->accessibleDescription());
    QPushButton* navigate = build.Button(navigateId, QStringLiteral("Navigate"), {326, 7, 50, 14});
    navigate->setAccessibleName(QStringLiteral("Navigate to the %1").arg(what.toLower()));
    navigate->setAccessibleDescription(
        QStringLiteral("Open the %1 in the file manager").arg(what.toLower()));
    // The lambdas hold references, so the panel and the setting must outlive the buttons' use.
    // Both callers pass a member of the panel itself, and the panel as context ends the
    // connections when it is destroyed.
    QObject::connect(browse, &QPushButton::clicked, &panel,
                     [&panel, &setting] { BrowseFolderInto(&panel, setting); });
    QObject::connect(navigate, &QPushButton::clicked, &panel,
                     [&setting] { NavigateToFolder(setting); });
}

// The check box `dependent` means something only while `owner` is checked.
void EnableWhileChecked(const QWidget* panel, int owner, int dependent) {
    // Neither lookup is checked for null, so both boxes must exist before the first call. Only the
    // enabled state changes: a dependent box that is greyed out keeps its tick, which shows again
    // unchanged when the owner is ticked.
    FindControlAs<QCheckBox>(panel, dependent)
        ->setEnabled(FindControlAs<QCheckBox>(panel, owner)->isChecked());
}

}  // namespace

// Prepares the frame common to the panels: hidden at first, in the dialog font, and sized from
// dialog units. Derived constructors add their controls afterwards.
APanel::APanel(std::u16string_view title, int widthUnits, int heightUnits, SettingValues& store,
               QWidget* parent)
    : QWidget(parent), SettingsContainer(this, store), title_(title), resize_(this) {
    setVisible(false);
    setFont(DialogFont());
    setAccessibleName(Text(title));
    setAutoFillBackground(true);
    // A dark theme keeps its own window colour: under the light panel colour
    // its light text would vanish.
    if (!IsDarkPalette(palette())) {
        // Works on a copy of the palette; nothing changes on screen until setPalette hands it
        // back.
        QPalette colours = palette();
        colours.setColor(QPalette::Window, PANEL_BACK_COLOR);
        // Disabled number boxes are painted like the panel, enabled ones keep
        // the window colour of edit boxes.
        colours.setColor(QPalette::Disabled, QPalette::Base, PANEL_BACK_COLOR);
        setPalette(colours);
    }
    // The units are measured from the panel's font, so setFont has to come earlier; with another
    // font the panel's size would not fit it.
    const DialogUnits units(font());
    resize(units.X(widthUnits), units.Y(heightUnits));
}

APanel::~APanel() = default;

// Takes the id from the combo, so the combo must already be built. Items are added in the order of
// the labels, which makes a label's position its index: in "Replace", "Skip", "Keep both", Skip is
// 1. Reordering a list therefore changes which index a choice has.
void APanel::AttachCombo(ComboBoxSetting& setting, QComboBox* combo, std::u16string_view name,
                         const std::vector<std::u16string_view>& labels) {
    setting.SetComboBox(combo);
    setting.Attach(*this, ControlId(combo), name);
    for (std::u16string_view label : labels) {
        combo->addItem(Text(label));
    }
}

CPanelSource::CPanelSource(SettingValues& store, QWidget* parent)
    : APanel(u"Source Folder", 383, 42, store, parent) {
    // These settings are attached by id before their controls exist; the controls built below must
    // carry the same ids.
    m_sourcePath.Attach(*this, id::kSourcePath, setting::kSourcePath);
    m_readFromSubfolders.Attach(*this, id::kReadFromSubfolders, setting::kReadFromSubfolders);
    m_saveFolderStructure.Attach(*this, id::kSaveFolderStructure, setting::kSaveFolderStructure);
    DialogBuilder build(this);
    BuildFolderRow(build, *this, m_sourcePath, id::kSourcePath, id::kSourceBrowse,
                   id::kSourceNavigate, QStringLiteral("Source Folder"));
    QCheckBox* subfolders = build.CheckBox(id::kReadFromSubfolders,
                                           QStringLiteral("Include subfolders"), {7, 26, 80, 10});
    subfolders->setToolTip(QStringLiteral(
        "Also convert the files of every subfolder (links to folders are not followed, and "
        "a destination inside the source folder is left out)"));
    // The hint is repeated as the accessible description, so it reaches people who use a screen
    // reader and never hover over the box.
    subfolders->setAccessibleDescription(subfolders->toolTip());
    QCheckBox* structure = build.CheckBox(
        id::kSaveFolderStructure, QStringLiteral("Recreate folder structure"), {96, 26, 110, 10});
    structure->setToolTip(
        QStringLiteral("Put each subfolder's outputs into the same subfolder of the destination; "
                       "otherwise all go into the destination folder itself"));
    structure->setAccessibleDescription(structure->toolTip());
    // toggled reports changes made by code as well as by clicks, so the dependent box follows
    // both.
    connect(subfolders, &QCheckBox::toggled, this, &CPanelSource::UpdateStructureBox);

    // Empty until ShowFolderProblem fills it; it shares the row with the check boxes, to their
    // right.
    m_problem = build.Label(QString(), {215, 27, 161, 9});
    m_problem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette warning = m_problem->palette();
    // Light red on a dark theme and dark red on the light panel colour, so the message contrasts
    // with its background either way.
    warning.setColor(QPalette::WindowText,
                     IsDarkPalette(palette()) ? QColor(255, 128, 128) : QColor(176, 0, 32));
    m_problem->setPalette(warning);
    auto* box = FindControlAs<QLineEdit>(this, id::kSourcePath);
    // Typing in the box clears the message. The empty text takes the branch of ShowFolderProblem
    // that leaves focus alone, so typing is not disturbed.
    connect(box, &QLineEdit::textEdited, this, [this] { ShowFolderProblem({}); });
}

// Shows a problem with the source folder, or clears it when the text is empty. The same text goes
// to the label for the eye and to the edit box's description for screen readers. Only a real
// problem moves the focus to the box and sends the accessibility event, after the description is
// in place.
void CPanelSource::ShowFolderProblem(const QString& problem) {
    m_problem->setText(problem);
    auto* box = FindControlAs<QLineEdit>(this, id::kSourcePath);
    box->setAccessibleDescription(problem);
    if (!problem.isEmpty()) {
        box->setFocus(Qt::OtherFocusReason);
        QAccessibleEvent changed(box, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString CPanelSource::FolderProblem() const {
    // The label holds the only copy of the message, so an empty result means that no problem is
    // showing.
    return m_problem->text();
}

// The explicit update is needed because toggled fires only on a change: if the subfolder box is
// unticked and stays so, no signal comes and the structure box would keep its initial enabled
// state.
void CPanelSource::ToControls() {
    APanel::ToControls();
    UpdateStructureBox();
}

void CPanelSource::UpdateStructureBox() {
    EnableWhileChecked(this, id::kReadFromSubfolders, id::kSaveFolderStructure);
}

CPanelDestination::CPanelDestination(SettingValues& store, QWidget* parent)
    : APanel(u"Destination Folder", 353, 104, store, parent) {
    m_destPath.Attach(*this, id::kDestPath, setting::kDestPath);
    m_navigateAfterConversion.Attach(*this, id::kNavigateAfterConversion,
                                     setting::kNavigateAfterConversion);
    DialogBuilder build(this);
    BuildFolderRow(build, *this, m_destPath, id::kDestPath, id::kDestBrowse, id::kDestNavigate,
                   QStringLiteral("Destination Folder"));
    build.CheckBox(id::kNavigateAfterConversion,
                   QStringLiteral("Navigate to destination folder after conversion"),
                   {180, 27, 166, 10});
    QLabel* label = build.Label(QStringLiteral("Destination Format:"), {7, 29, 64, 8});
    QComboBox* format = build.Combo(id::kFormat, {72, 25, 98, 91});
    NameByLabel(label, format);
    AttachCombo(m_format, format, setting::kFormat, FormatLabels());

    QLabel* qualityLabel = build.Label(QStringLiteral("Quality:"), {7, 46, 40, 8});
    auto* quality = build.Place(new QualityBox(this), id::kQuality, {72, 43, 60, 14});
    NameByLabel(qualityLabel, quality);
    // The quality setting is given the format combo as well as its own box, so the format row has
    // to be built first.
    m_quality.Attach(*this, quality, format);
    QLabel* existingLabel = build.Label(QStringLiteral("When a file exists:"), {180, 46, 64, 8});
    QComboBox* existing = build.Combo(id::kExistingFiles, {246, 43, 80, 60});
    NameByLabel(existingLabel, existing);
    existing->setToolTip(QStringLiteral(
        "Replace an output file that exists, skip the picture, or keep both by saving "
        "\"name (1)\", \"name (2)\", ..."));
    existing->setAccessibleDescription(existing->toolTip());
    // In ExistingOutput order.
    AttachCombo(m_existingFiles, existing, setting::kExistingFiles,
                {u"Replace", u"Skip", u"Keep both"});

    m_autoOrient.Attach(*this, id::kAutoOrient, setting::kKeepStoredOrientation);
    m_colourToSrgb.Attach(*this, id::kColourToSrgb, setting::kColourToSrgb);
    m_backgroundColour.Attach(*this, id::kBackgroundColour, setting::kBackgroundColour);
    QCheckBox* upright =
        build.CheckBox(id::kAutoOrient, QStringLiteral("Turn photos upright"), {7, 62, 82, 10});
    upright->setToolTip(
        QStringLiteral("Turn the pixels as the photo's EXIF orientation says it is shown"));
    upright->setAccessibleDescription(upright->toolTip());
    QCheckBox* srgb = build.CheckBox(id::kColourToSrgb, QStringLiteral("Convert colours to sRGB"),
                                     {96, 62, 96, 10});
    srgb->setToolTip(QStringLiteral(
        "Convert every picture to sRGB and save it without its colour profile; otherwise "
        "only pictures whose format cannot carry their profile are converted"));
    srgb->setAccessibleDescription(srgb->toolTip());
    QLabel* backgroundLabel = build.Label(QStringLiteral("Background:"), {210, 63, 42, 8});
    auto* background =
        build.Place(new ColourButton(this), id::kBackgroundColour, {254, 60, 72, 14});
    // A colour button has no caption set here, so its accessible name, "Background", comes from
    // the label.
    NameByLabel(backgroundLabel, background);
    background->setToolTip(QStringLiteral(
        "What transparent parts become in formats without transparency (JPEG, PCX, ...)"));

    m_keepMetadata.Attach(*this, id::kKeepMetadata, setting::kKeepMetadata);
    m_removeLocation.Attach(*this, id::kRemoveLocation, setting::kRemoveLocation);
    QCheckBox* keep =
        build.CheckBox(id::kKeepMetadata, QStringLiteral("Keep metadata"), {7, 78, 82, 10});
    keep->setToolTip(
        QStringLiteral("Keep the photos' EXIF (date, camera, position), XMP and colour profile"));
    keep->setAccessibleDescription(keep->toolTip());
    // Starts at 17 where "Keep metadata" starts at 7: the indent shows that this box depends on
    // the one above it.
    QCheckBox* location = build.CheckBox(
        id::kRemoveLocation, QStringLiteral("Remove location (GPS)"), {17, 90, 100, 10});
    location->setToolTip(
        QStringLiteral("Leave out only where the photo was taken; the rest is kept"));
    location->setAccessibleDescription(location->toolTip());
    connect(keep, &QCheckBox::toggled, this, &CPanelDestination::UpdateLocationBox);
}

// Refreshes the location box by hand for the same reason as in CPanelSource: an unchanged "Keep
// metadata" box sends no toggled signal.
void CPanelDestination::ToControls() {
    APanel::ToControls();
    UpdateLocationBox();
}

// Removing only the location has a meaning while the other metadata is kept, so the box is greyed
// out otherwise; its tick is left as it was.
void CPanelDestination::UpdateLocationBox() {
    EnableWhileChecked(this, id::kKeepMetadata, id::kRemoveLocation);
}

CPanelRenaming::CPanelRenaming(SettingValues& store, QWidget* parent)
    : APanel(u"Renaming", 336, 43, store, parent), m_renameMenu(this) {
    m_renameCommand.Attach(*this, id::kRenameCommand, setting::kRenameCommand);
    m_fileNameUppercase.Attach(*this, id::kFileNameUppercase, setting::kFileNameUppercase);
    DialogBuilder build(this);
    QLineEdit* edit = build.Edit(id::kRenameCommand, {8, 7, 351, 14});
    edit->setAccessibleName(QStringLiteral("Output file name template"));
    edit->setAccessibleDescription(
        QStringLiteral("Names of the outputs; the button beside it inserts fields"));
    QPushButton* menu = build.Button(id::kRenameMenu, QStringLiteral("..."), {358, 7, 18, 14});
    menu->setAccessibleName(QStringLiteral("Insert name token"));
    menu->setAccessibleDescription(
        QStringLiteral("Choose a token to insert into the file name template"));
    menu->setToolTip(menu->accessibleDescription());
    build.CheckBox(id::kFileNameUppercase, QStringLiteral("Set uppercase for result file name"),
                   {8, 25, 200, 10});
    // The menu works on the edit box and its button together, so it is attached once both have
    // been built.
    m_renameMenu.Attach(edit, menu);
}

CPanelResizing::CPanelResizing(SettingValues& store, QWidget* parent)
    : APanel(u"Resize Options", 336, 72, store, parent) {
    m_width.Attach(*this, id::kWidth, setting::kWidth);
    m_height.Attach(*this, id::kHeight, setting::kHeight);
    m_percentage.Attach(*this, id::kPercentage, setting::kPercentage);
    DialogBuilder build(this);
    QLabel* typeLabel = build.Label(QStringLiteral("Resize Type:"), {7, 10, 42, 8});
    QComboBox* type = build.Combo(id::kResizeType, {53, 7, 96, 74});
    NameByLabel(typeLabel, type);
    QLabel* percentageLabel = build.Label(QStringLiteral("Percentage:"), {7, 35, 40, 8});
    NumberBox* percentage = build.Number(id::kPercentage, {53, 30, 40, 14});
    NameByLabel(percentageLabel, percentage);
    // The arrows come after NameByLabel because UpDownControl copies the box's name when
    // constructed: here "Increase Percentage" and "Decrease Percentage". The width and height rows
    // keep the same order.
    m_upDownPercentage = build.UpDown(id::kPercentageArrows, percentage, {93, 30, 11, 14});
    QLabel* widthLabel = build.Label(QStringLiteral("Width:"), {167, 12, 22, 8});
    NumberBox* width = build.Number(id::kWidth, {213, 7, 40, 14});
    NameByLabel(widthLabel, width);
    m_upDownWidth = build.UpDown(id::kWidthArrows, width, {253, 7, 11, 14});
    QLabel* heightLabel = build.Label(QStringLiteral("Height:"), {167, 37, 24, 8});
    NumberBox* height = build.Number(id::kHeight, {213, 32, 40, 14});
    NameByLabel(heightLabel, height);
    m_upDownHeight = build.UpDown(id::kHeightArrows, height, {253, 32, 11, 14});

    // One range serves pixels and percent alike. It binds the arrows and not the keyboard: a typed
    // 20000 stays until an arrow is used, and then becomes 10000.
    for (UpDownControl* arrows : {m_upDownWidth, m_upDownHeight, m_upDownPercentage}) {
        arrows->SetRange(1, 10000);
    }
    AttachCombo(m_resizeType, type, setting::kResizeType, ResizeLabels());
    QLabel* filterLabel = build.Label(QStringLiteral("Resampling:"), {7, 55, 42, 8});
    QComboBox* filter = build.Combo(id::kResizeFilter, {53, 52, 96, 40});
    NameByLabel(filterLabel, filter);
    filter->setToolTip(
        QStringLiteral("Nearest neighbour keeps exact pixels; Smooth (Lanczos) averages them, so "
                       "reduced photos are not jagged"));
    // In ResizeFilter order.
    AttachCombo(m_resizeFilter, filter, setting::kResizeFilter, {u"Nearest neighbour", u"Smooth"});
    // Connected after the combo is filled: the first item added moves the index from -1 to 0, and
    // that change needs no answer while the panel is still being built. ToControls does the first
    // update.
    connect(type, &QComboBox::currentIndexChanged, this, &CPanelResizing::UpdateResizeControls);
}

// The index signal stays silent when the row does not change, for instance when it is 0 before and
// after, so the number boxes are updated here in any case.
void CPanelResizing::ToControls() {
    APanel::ToControls();
    UpdateResizeControls();
}

// Lets the chosen resize type decide which numbers can be edited. The combo's index picks the row,
// the row receives the three numbers, and its Uses methods then switch each box on or off.
void CPanelResizing::UpdateResizeControls() {
    auto* type = FindControlAs<QComboBox>(this, id::kResizeType);
    auto* width = FindControlAs<NumberBox>(this, id::kWidth);
    auto* height = FindControlAs<NumberBox>(this, id::kHeight);
    auto* percentage = FindControlAs<NumberBox>(this, id::kPercentage);
    // With no type selected the index is -1, which as an unsigned row number would be huge; the
    // boxes then keep their present state.
    if (type == nullptr || type->currentIndex() < 0) {
        return;
    }
    // This is a reference into the one shared table, so the numbers set below stay with the row
    // after the method returns.
    Resizer& row = ResizerTable::Instance().Row(static_cast<std::size_t>(type->currentIndex()));
    // The order is width, height, percentage, and a text that is not a number counts as 0: "800",
    // an empty box and "50" give 800, 0 and 50.
    row.SetParameters(
        {width->Value().value_or(0), height->Value().value_or(0), percentage->Value().value_or(0)});
    // Box and arrows are separate widgets and must be switched together. Step also checks the
    // arrows' own state, and a disabled box keeps its number.
    width->setEnabled(row.UsesWidth());
    m_upDownWidth->setEnabled(row.UsesWidth());
    height->setEnabled(row.UsesHeight());
    m_upDownHeight->setEnabled(row.UsesHeight());
    percentage->setEnabled(row.UsesPercentage());
    m_upDownPercentage->setEnabled(row.UsesPercentage());
}

CPanelEffects::CPanelEffects(SettingValues& store, QWidget* parent)
    : APanel(u"Effects", 378, 43, store, parent) {
    m_grayScale.Attach(*this, id::kGrayScale, setting::kGrayScale);
    m_normalize.Attach(*this, id::kNormalize, setting::kNormalize);
    m_negative.Attach(*this, id::kNegative, setting::kNegative);
    m_mirror.Attach(*this, id::kMirror, setting::kMirror);
    m_flip.Attach(*this, id::kFlip, setting::kFlip);
    // No box here governs another, so this panel connects no signals and needs no ToControls of
    // its own.
    DialogBuilder build(this);
    QLabel* label = build.Label(QStringLiteral("Set Color Depth:"), {7, 10, 54, 8});
    QComboBox* depth = build.Combo(id::kBpp, {77, 7, 74, 98});
    NameByLabel(label, depth);
    build.CheckBox(id::kNormalize, QStringLiteral("Normalize contrast"), {77, 25, 74, 10});
    build.CheckBox(id::kNegative, QStringLiteral("Create negative"), {187, 7, 74, 10});
    build.CheckBox(id::kGrayScale, QStringLiteral("Gray Scaling"), {187, 25, 74, 10});
    build.CheckBox(id::kMirror, QStringLiteral("Mirror effect"), {297, 7, 74, 10});
    build.CheckBox(id::kFlip, QStringLiteral("Flip effect"), {297, 25, 74, 10});
    // The items follow the rows of DepthTable, so the combo's index is a row number there.
    AttachCombo(m_bpp, depth, setting::kBpp, DepthLabels());
}

}  // namespace pictavor
