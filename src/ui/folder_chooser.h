#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace pictavor {

class TextBoxSetting;

// Shows a folder browser and returns the chosen folder, or an empty text on
// Cancel. Replaceable so that tests never open a real dialog.
using FolderDialogFunction =
    std::function<QString(QWidget* owner, const QString& title, const QString& initialFolder)>;

// The folder browser: the desktop's own folder dialog where there is one.
class CFolderDlg {
  public:
    // Sets the initial folder shared by every browser of the process: the
    // given one, or the process's current folder when it is empty.
    CFolderDlg(QWidget* owner, const std::u16string& initialFolder);
    virtual ~CFolderDlg() = default;

    // 1 when a folder was chosen, 2 otherwise.
    virtual int DoModal();
    std::u16string GetFolderPath() const { return m_strFolderPath; }

    std::u16string m_strTitle;

    static const std::u16string& InitialFolder() { return s_strInitialFolder; }

    // An empty function restores the desktop's dialog.
    static void SetDialogFunction(FolderDialogFunction function);

  private:
    static FolderDialogFunction& DialogFunction();

    QPointer<QWidget> m_phWndOwner;
    std::u16string m_strFolderPath;
    static std::u16string s_strInitialFolder;
};

// The "..." button of a folder panel: opens the browser at the folder the
// box shows and puts the chosen folder into the box and at once into the
// store. Cancel changes nothing.
void BrowseFolderInto(QWidget* panel, TextBoxSetting& setting);

// The "Navigate" button: opens what the box shows now (typed or stored) in
// the desktop's file manager, or a file with its program. An empty box or a
// path that does not exist does nothing.
void NavigateToFolder(const TextBoxSetting& setting);

}  // namespace pictavor
