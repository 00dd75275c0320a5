#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <filesystem>
#include <string>

#include "jobs/job_processor.h"
#include "settings/setting_values.h"

namespace pictavor {

class CView;
class ControlPanelDlg;

// Where the frame keeps its settings: the store and the user's settings file.
struct SettingsPlace {
    SettingValues* store = nullptr;  // null: the program's store
    std::filesystem::path hive;      // empty: the user's default settings file
};

// The main window: the settings panels above, the control panel in a strip
// of fixed height below. 700 pixels wide, 320 to 375 high. It owns the one
// job processor of the program, which it stops only after its windows are
// gone, so the file being converted finishes and no other starts.
class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kWidth = 700;
    static constexpr int kMinHeight = 320;
    static constexpr int kMaxHeight = 375;

    CMainFrame(std::u16string title, bool fullFeatureSet = false, SettingsPlace place = {});
    ~CMainFrame() override;

    // Starts the worker, enters and loads the settings (putting back the
    // forced ones in the reduced edition) and builds the windows.
    void OnCreate();
    // Stores the panels, saves the settings and the placement.
    void OnClose();
    // Closes without asking, even during a run (the session is ending): the
    // run is cancelled, the file being converted finishes.
    void CloseWithoutAsking();
    // The question asked when the window is closed during a run, while it is
    // open.
    QMessageBox* CloseQuestion() const { return m_closeQuestion; }

    // Shows `folder` in the Source Folder box as if typed: it is stored with
    // the panels on Convert or close, not before (opening a folder with the
    // program from a file manager).
    void ShowSourceFolder(const std::u16string& folder);

    // Applies the stored placement and shows the window.
    void ShowWithPlacement(std::uint32_t showCommand = 1);

    CView& View() const { return *m_view; }
    ControlPanelDlg& ControlPanel() const { return *m_controlPanel; }
    JobProcessor& Processor() { return m_processor; }
    SettingValues& Store() const { return *m_store; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SaveSettingsToHive();
    void AskBeforeClosingARun();

    JobProcessor m_processor;
    std::u16string m_title;
    bool m_bFullFeatureSet;
    SettingValues* m_store;
    std::filesystem::path m_hive;
    CView* m_view = nullptr;                    // child window
    ControlPanelDlg* m_controlPanel = nullptr;  // child window
    QPointer<QMessageBox> m_closeQuestion;
    bool m_closeWithoutAsking = false;
};

}  // namespace pictavor
