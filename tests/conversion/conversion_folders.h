#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "settings/setting_values.h"

namespace pictavor::testing {

// A source and a destination folder in a fresh temporary folder, and settings
// that name them and keep each file's title, for tests of the per-file
// conversion.
class ConversionFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterCatalogue(settings_);
        std::filesystem::create_directories(source_);
        std::filesystem::create_directories(destination_);
        settings_.Text(setting::kSourcePath, FromUtf8(source_.string()));
        settings_.Text(setting::kDestPath, FromUtf8(destination_.string()));
        settings_.Text(setting::kRenameCommand, u"{title}.{ext}");
    }

    TestFolder folder_;
    std::filesystem::path source_ = folder_.path() / "in";
    std::filesystem::path destination_ = folder_.path() / "out";
    SettingValues settings_;
};

}  // namespace pictavor::testing
