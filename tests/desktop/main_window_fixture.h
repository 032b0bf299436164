#pragma once
// A real main window over a temporary settings file, an empty USB device
// folder and no network search; message boxes and the save dialog are
// answered by the test and recorded.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "desktop/exception_window.h"
#include "desktop/main_window.h"
#include "desktop/progress_window.h"
#include "settings/app_settings.h"
#include "settings/settings_edit.h"
#include "support/temp_dir.h"

class MainWindowFixture : public ::testing::Test {
 protected:
  MainWindowFixture()
      : exceptions_(""),
        usb_(dir_.File("dev"), kUsbDevicePattern),
        settingsFile_(dir_.File("OrvexPrintMac.ini")) {
    std::filesystem::create_directory(dir_.File("dev"));
    SetExceptionReportForm(&exceptions_);
    exceptions_.NoRedisplayCheckBox()->setChecked(true);
  }
  ~MainWindowFixture() override {
    window_.reset();
    SetExceptionReportForm(nullptr);
  }

  // Builds the window on vertexFile (and the settings file as it is now).
  void Open(const std::string& vertexFile, const std::string& pictureDir = ORVEX_MATERIAL_FLOW_DIR) {
    window_.reset();  // one main window at a time: it installs the host
    settings_ = std::make_unique<AppSettings>(settingsFile_);
    settings_->Load();
    settings_->vertexFileName = vertexFile;
    list_ = std::make_unique<PortListModel>(usb_, nullptr, settings_->manualports);
    list_->searchOnUpdate = false;
    window_ = std::make_unique<MainWindow>(MainFrmParts{*settings_, *list_, pictureDir, &progress_});
    window_->SetFlowDuration(1);
    window_->Host().messageDialog = [this](const std::string& text, MsgButtons buttons) {
      messages_.push_back(text);
      return buttons == MsgButtons::MbYesNo ? yesNoAnswer_ : MsgResult::MrOk;
    };
    window_->Host().saveDialog = [this](const std::string&) { return saveAnswer_; };
    window_->resize(947, 535);
    window_->show();
    WaitIdle();
  }

  // Writes the settings file with the cutter settings changed as named
  // ("DMF_ROTATE90=0") and the origin corner.
  void StoreSettings(const std::vector<std::string>& assignments, OriginCorner origin) {
    AppSettings stored(settingsFile_);
    stored.Load();
    stored.SetOriginLocation(origin);
    ASSERT_TRUE(ApplySettingAssignments(stored.userDevMode, assignments).empty());
    stored.SetDevPresent(true);
    ASSERT_TRUE(stored.Save().IsOk());
  }

  // Waits until no job runs and no material-flow picture is up.
  void WaitIdle(int timeoutMs = 30000) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, timeoutMs));
    QCoreApplication::processEvents();
    ASSERT_FALSE(window_->Busy());
  }

  void SelectPort(const std::string& text) {
    const int index = window_->PrinterCB()->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    window_->PrinterCB()->setCurrentIndex(index);
  }

  std::string Label1() const { return window_->Label1()->text().toStdString(); }

  TempDir dir_;
  ExceptionReportWindow exceptions_;
  ProgressWindow progress_;
  UsbList usb_;
  std::string settingsFile_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<PortListModel> list_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> messages_;
  MsgResult yesNoAnswer_ = MsgResult::MrYes;  // the answer to a yes/no question
  std::optional<std::string> saveAnswer_;
};
