/*
 * Lets the user pick a folder for a text box setting, and opens the folder that such a setting
 * names. CFolderDlg holds the title, the start folder and the result, while a replaceable function
 * does the asking.
 */
#include "ui/folder_chooser.h"

#include <QCoreApplication>
#include <QFileDialog>

#include <filesystem>
#include <system_error>

#include "jobs/convert_jobs.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "ui/ui_setting.h"

namespace pictavor {

namespace {

QString DesktopFolderDialog(QWidget* owner, const QString& title, const QString& initialFolder) {
    return QFileDialog::getExistingDirectory(owner, title, initialFolder,
                                             QFileDialog::ShowDirsOnly);
}

std::u16string CurrentFolder() {
    std::error_code error;
    // With an error code the call does not throw; a failure gives an empty text.
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::u16string() : FromUtf8(current.native());
}

}  // namespace

std::u16string CFolderDlg::s_strInitialFolder;

FolderDialogFunction& CFolderDlg::DialogFunction() {
    static FolderDialogFunction function = DesktopFolderDialog;
    return function;
}

void CFolderDlg::SetDialogFunction(FolderDialogFunction function) {
    // An empty function brings the desktop's dialog back.
    DialogFunction() = function ? std::move(function) : FolderDialogFunction(DesktopFolderDialog);
}

CFolderDlg::CFolderDlg(QWidget* owner, const std::u16string& initialFolder) : m_phWndOwner(owner) {
    // The start folder is static, so the dialog constructed last decides where the next DoModal of
    // any of them begins.
    s_strInitialFolder = initialFolder.empty() ? CurrentFolder() : initialFolder;
}

int CFolderDlg::DoModal() {
    m_strFolderPath.clear();
    const QString chosen =
        DialogFunction()(m_phWndOwner.data(), QString::fromStdU16String(m_strTitle),
                         QString::fromStdU16String(s_strInitialFolder));
    m_strFolderPath = chosen.toStdU16String();
    // A cancelled dialog returns an empty text, which gives 2; a chosen folder gives 1.
    return m_strFolderPath.empty() ? 2 : 1;
}

void BrowseFolderInto(QWidget* panel, TextBoxSetting& setting) {
    CFolderDlg dialog(panel, setting.ControlText());
    dialog.m_strTitle =
        QCoreApplication::translate("pictavor::CFolderDlg", "Please, choose folder.")
            .toStdU16String();
    if (dialog.DoModal() != 1) {
        return;
    }
    setting.SetControlText(dialog.GetFolderPath());
    // The box is filled first because FromControl takes the setting's value from there.
    setting.FromControl();
}

void NavigateToFolder(const TextBoxSetting& setting) {
    const std::u16string text = setting.ControlText();
    if (text.empty()) {
        return;
    }
    // The folder a run would use: "~" and relative texts from the home folder.
    const std::filesystem::path path(ToUtf8(FolderFromHome(text)));
    std::error_code error;
    // A path that cannot be examined counts as missing, and nothing is opened.
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    OpenFolder(path);
}

}  // namespace pictavor
