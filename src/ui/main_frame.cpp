/*
 * Takes the main window from creation to close. OnCreate starts the job processor, loads the
 * settings into the store and builds the view and the control panel; until it has run, both child
 * pointers are null, so ShowSourceFolder, View and ControlPanel must come after it. On the way out
 * closeEvent decides whether a running conversion is cancelled first, and OnClose carries the
 * panels' values through the store into the hive.
 */
#include "ui/main_frame.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/registry.h"
#include "resources/artwork.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"
#include "ui/control_panel.h"
#include "ui/dialog_template.h"
#include "ui/panels.h"
#include "ui/placement.h"
#include "ui/view.h"

namespace pictavor {

namespace {

// The lower strip: 100 pixels less the bar that separates it from the view.
constexpr int kBottomStripHeight = 100;
constexpr int kSeparatorHeight = 4;

}  // namespace

CMainFrame::CMainFrame(std::u16string title, bool fullFeatureSet, SettingsPlace place)
    : m_title(std::move(title)),
      m_bFullFeatureSet(fullFeatureSet),
      m_store(place.store != nullptr ? place.store : &SettingValues::Global()),
      m_hive(place.hive.empty() ? Registry::DefaultHivePath() : std::move(place.hive)) {
    setWindowIcon(LoadIconResource(kIconApplication));
    // Equal minimum and maximum widths fix the width, so the user can change only the height.
    setMinimumSize(kWidth, kMinHeight);
    setMaximumSize(kWidth, kMaxHeight);
    resize(kWidth, kMaxHeight);
}

CMainFrame::~CMainFrame() {
    // The windows are gone or hidden by now; the running file completes and
    // nothing queued starts. Progress it still sends finds no one waiting.
    m_processor.Stop();
}

void CMainFrame::OnCreate() {
    m_processor.Start();
    // The order matters: the catalogue is entered before loading, and the forced values go in last
    // because loading would overwrite them.
    EnterCatalogue(*m_store);
    Registry registry(m_hive);
    LoadSettings(*m_store, registry, kProductPath);
    if (!m_bFullFeatureSet) {
        PutBackForcedValues(*m_store);
    }

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSeparatorHeight);
    m_view = new CView(m_bFullFeatureSet, *m_store, client);
    m_view->OnCreate();
    layout->addWidget(m_view, 1);

    m_controlPanel = new ControlPanelDlg(client);
    m_controlPanel->SetView(m_view);
    m_controlPanel->SetProcessor(&m_processor);
    m_controlPanel->SetSettings(m_store, [this] { SaveSettingsToHive(); });
    m_controlPanel->Presets().SetContext(m_store, m_view, m_hive, [this] { SaveSettingsToHive(); });
    // The strip's 100 pixels are 96 of panel and 4 of layout spacing, so at the full height of 375
    // the view gets 275.
    m_controlPanel->setFixedHeight(kBottomStripHeight - kSeparatorHeight);
    layout->addWidget(m_controlPanel, 0);
    setCentralWidget(client);

    setWindowTitle(QString::fromStdU16String(m_title));
}

void CMainFrame::ShowSourceFolder(const std::u16string& folder) {
    if (auto* box = FindControlAs<QLineEdit>(&m_view->Panel(0), control_id::kSourcePath)) {
        box->setText(QString::fromStdU16String(folder));
    }
}

void CMainFrame::ShowWithPlacement(std::uint32_t showCommand) {
    Registry registry(m_hive);
    RestoreWindowPlacement(*this, showCommand, registry);
}

void CMainFrame::OnClose() {
    // The panels go into the store before the store goes into the hive; the other way round the
    // last edits would be lost.
    if (m_view != nullptr) {
        m_view->SavePanels();
    }
    SaveSettingsToHive();
    Registry registry(m_hive);
    WriteWindowPlacement(CaptureWindowPlacement(*this), registry, PlacementKeyPath());
}

void CMainFrame::CloseWithoutAsking() {
    m_closeWithoutAsking = true;
    close();
}

// During a run the first close is refused and the question opens. Choosing to close sets
// m_closeWithoutAsking and calls close() again, which comes back here, cancels the run and saves.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_controlPanel != nullptr && m_controlPanel->IsRunning()) {
        if (!m_closeWithoutAsking) {
            event->ignore();
            AskBeforeClosingARun();
            return;
        }
        m_controlPanel->OnCancel();
    }
    OnClose();
    event->accept();
}

// Closing would end the run: the user says whether that is meant. Keeping
// on converting is the default, so a stray Enter loses nothing.
void CMainFrame::AskBeforeClosingARun() {
    // The QPointer turns null once the closed box is deleted, so a second attempt raises the open
    // question and a later one builds a new box.
    if (m_closeQuestion) {
        m_closeQuestion->raise();
        return;
    }
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Pictavor"),
                                     tr("A conversion is running. Close anyway?"), {}, this);
    question->setInformativeText(
        tr("Closing cancels it: the file being converted is finished, no other "
           "is started."));
    QPushButton* close = question->addButton(tr("&Cancel and close"), QMessageBox::AcceptRole);
    QPushButton* keep = question->addButton(tr("&Keep converting"), QMessageBox::RejectRole);
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setAttribute(Qt::WA_DeleteOnClose);
    m_closeQuestion = question;
    connect(question, &QMessageBox::finished, this, [this, question, close] {
        if (question->clickedButton() == close) {
            CloseWithoutAsking();
        }
    });
    // open() returns at once, so closeEvent ends and the answer arrives through finished. If the
    // run is over by then, close() takes the ordinary path.
    question->open();
}

void CMainFrame::SaveSettingsToHive() {
    Registry registry(m_hive);
    SaveSettings(*m_store, registry, kProductPath);
}

}  // namespace pictavor
