/*
 * Exercises picking a folder for an edit box and opening the folder that the box shows. The
 * fixture binds control 1000 on a bare panel to the SourcePath entry of a store, and installs
 * recorders where the folder dialog and the file manager would be called. The browse and navigate
 * tests set the box text, call the function with the setting, then compare the box, the store and
 * what the recorders caught. The drop test instead sends drag events straight to the box.
 */
#include "ui/folder_chooser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

#include "jobs/test_folder.h"
#include "platform/shell.h"
#include "ui/dialog_template.h"
#include "ui/folder_edit.h"
#include "ui/ui_setting.h"

namespace pictavor {
namespace {

// A folder panel's edit box bound to a store, with the desktop's folder
// dialog and file manager replaced by recorders.
class FolderChooserTest : public testing::Test {
  protected:
    struct DialogCall {
        QString title;
        QString initial;
    };

    void SetUp() override {
        DialogBuilder(&panel_).FolderBox(1000, {7, 7, 299, 14});
        setting_.Attach(container_, 1000, u"SourcePath");
        CFolderDlg::SetDialogFunction(
            [this](QWidget*, const QString& title, const QString& initial) {
                calls_.push_back({title, initial});
                return answer_;
            });
        SetFolderOpener([this](const std::filesystem::path& path) { opened_.push_back(path); });
    }
    // Both recorders capture this and are installed outside the fixture, so they are taken out
    // here; left in place, a later call would run on a destroyed object.
    void TearDown() override {
        CFolderDlg::SetDialogFunction({});
        SetFolderOpener({});
    }

    QLineEdit* Box() { return FindControlAs<QLineEdit>(&panel_, 1000); }

    QWidget panel_;
    SettingValues store_;
    // Built from panel_ and store_, so it has to stay declared after them: members are initialised
    // in declaration order.
    SettingsContainer container_{&panel_, store_};
    TextBoxSetting setting_;
    // A null string until a test fills it, which the code under test takes as a cancelled dialog.
    QString answer_;
    std::vector<DialogCall> calls_;
    std::vector<std::filesystem::path> opened_;
};

TEST_F(FolderChooserTest, TheBrowserStartsAtTheTypedFolderAndAChoiceIsStoredAtOnce) {
    // The stored text differs from the typed one, so the recorded start folder shows which of the
    // two was read.
    store_.Text(u"SourcePath", u"/stored");
    Box()->setText(QStringLiteral("/home/ann/Photos/2007"));
    answer_ = QStringLiteral("/home/ann/Chosen");
    BrowseFolderInto(&panel_, setting_);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].title, QStringLiteral("Please, choose folder."));
    EXPECT_EQ(calls_[0].initial, QStringLiteral("/home/ann/Photos/2007"));
    EXPECT_EQ(Box()->text(), QStringLiteral("/home/ann/Chosen"));
    EXPECT_EQ(store_.Text(u"SourcePath"), u"/home/ann/Chosen");
}

TEST_F(FolderChooserTest, AnEmptyBoxStartsAtTheCurrentFolderAndCancelChangesNothing) {
    store_.Text(u"SourcePath", u"/stored");
    Box()->clear();
    BrowseFolderInto(&panel_, setting_);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].initial, QString::fromStdString(std::filesystem::current_path().string()));
    EXPECT_EQ(Box()->text(), QString());
    EXPECT_EQ(store_.Text(u"SourcePath"), u"/stored");

    // A shared start folder: the next browser starts where this one was told.
    Box()->setText(QStringLiteral("C:/Photos/2007"));
    BrowseFolderInto(&panel_, setting_);
    EXPECT_EQ(calls_.back().initial, QStringLiteral("C:/Photos/2007"));
    EXPECT_EQ(CFolderDlg::InitialFolder(), u"C:/Photos/2007");
    EXPECT_EQ(Box()->text(), QStringLiteral("C:/Photos/2007"));
}

TEST_F(FolderChooserTest, NavigateOpensWhatTheBoxShowsWhenItExists) {
    TestFolder folder;
    const auto file = folder.path() / "picture.png";
    WriteFile(file, "x");
    store_.Text(u"SourcePath", u"/stored");

    struct Case {
        std::filesystem::path typed;
        std::optional<std::filesystem::path> opened;
    };
    // An existing folder and an existing file are both opened exactly as typed. An empty box and a
    // missing path must not reach the opener at all.
    const Case cases[] = {
        {folder.path(), folder.path()},
        {file, file},
        {"", std::nullopt},
        {folder.path() / "missing", std::nullopt},
    };
    for (const Case& c : cases) {
        opened_.clear();
        Box()->setText(QString::fromStdString(c.typed.string()));
        NavigateToFolder(setting_);
        if (c.opened) {
            ASSERT_EQ(opened_.size(), 1u) << c.typed;
            EXPECT_EQ(opened_[0], *c.opened);
        } else {
            EXPECT_TRUE(opened_.empty()) << c.typed;
        }
    }
    // Navigating reads the box only: four different texts were shown, yet the stored one is
    // unchanged.
    EXPECT_EQ(store_.Text(u"SourcePath"), u"/stored");
}

TEST_F(FolderChooserTest, AFolderDroppedFromAFileManagerReplacesTheText) {
    Box()->setText(QStringLiteral("/old"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ann/Dropped"))});
    mime.setText(QStringLiteral("file:///home/ann/Dropped"));
    // The events of a drag that enters the box and is dropped there.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the event's accepted state can be read on the next line.
    QCoreApplication::sendEvent(Box(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Box(), &drop);
    EXPECT_EQ(Box()->text(), QStringLiteral("/home/ann/Dropped"));
    EXPECT_TRUE(drop.isAccepted());

    // A web address names no local folder, so the result is an empty path.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
    EXPECT_TRUE(FolderEdit::DroppedPath(&web).isEmpty());
}

}  // namespace
}  // namespace pictavor
